// SPDX-License-Identifier: MIT
// Which keys the viewer acts on where it stands, so that the page can
// leave the others to the browser: Tab then moves the focus on and Ctrl+-
// zooms out, while in a prompt Ctrl+- still types its character. The
// command loop acts on its command keys; a prompt on the keys its field
// editor edits with. Print, Find and the line-number command each open one
// prompt, which Enter or Esc closes.
#pragma once

#include <stdint.h>

#include "console/key.h"
#include "prompts/field_editor.h"
#include "viewer/loop.h"

namespace docview {

class KeyUse {
 public:
  constexpr bool prompt_open() const { return prompt_open_; }

  constexpr bool viewer_uses(Key key) const {
    if (prompt_open_) {
      return field_key(key) != FieldKey::ignored;
    }
    return command_for(key.scan).number != kNoCommand;
  }

  // The viewer has read `key`.
  constexpr void read(Key key) {
    if (prompt_open_) {
      FieldKey k = field_key(key);
      prompt_open_ = k != FieldKey::escape && k != FieldKey::enter;
      return;
    }
    uint8_t s = key.scan;
    prompt_open_ = s == scan::kT || s == scan::kF || s == scan::kN;
  }

 private:
  bool prompt_open_ = false;
};

}  // namespace docview
