// SPDX-License-Identifier: MIT
// A browser's keydown as the key a PC keyboard reports for it, through
// the keyboard's one key table. The page's script finds the PC key at the
// event's place on the keyboard (KeyboardEvent.code) and the character the
// reader's layout typed (KeyboardEvent.key); this decides what the viewer
// gets. Freestanding, so the module runs it and native tests check it.
#pragma once

#include <stdint.h>

#include "console/key.h"
#include "console/key_table.h"

namespace docview {

struct BrowserKey {
  uint8_t scan;  // the PC key at the event's place; 0 for none
  Modifiers modifiers;
  bool keypad;    // the event came from the numeric keypad
  int16_t typed;  // the typed character in code page 437, or -1
};

constexpr bool gives_char(Key key, int16_t typed) {
  return key != kNoKey && key.ch == typed;
}

// kNoKey for events the viewer has no key for.
constexpr Key browser_key(const BrowserKey& event) {
  const KeyRow* row = event.scan != 0 ? key_row(event.scan) : nullptr;
  const Modifiers& m = event.modifiers;
  // The keypad gives its digits and signs with its own scan codes.
  if (row != nullptr && event.keypad && on_keypad(*row)) {
    return gives_char(row->numlock, event.typed) ? row->numlock
                                                 : key_with(*row, m);
  }
  if (event.typed >= 0 && !m.ctrl && !m.alt) {
    // Where the layout types what a US keyboard types there, that key.
    if (row != nullptr && gives_char(key_with(*row, m), event.typed)) {
      return key_with(*row, m);
    }
    // Elsewhere the key that types it on a US keyboard, so letters keep
    // their commands whatever the layout.
    uint8_t c = static_cast<uint8_t>(event.typed);
    Key us = c < 0x80 ? key_for_char(c) : kNoKey;
    if (us != kNoKey) {
      return us;
    }
    // Code page 437 beyond ASCII comes as the PC's Alt+keypad entry does:
    // no scan code, the byte as character.
    if (c >= 0x80) {
      return Key{0, c};
    }
  }
  // With Ctrl or Alt a letter is the key of that letter in the layout.
  if ((m.ctrl || m.alt) && event.typed >= 0) {
    uint8_t c = static_cast<uint8_t>(event.typed);
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<uint8_t>(c - 'A' + 'a');
    }
    if (c >= 'a' && c <= 'z') {
      row = key_row(key_for_char(c).scan);
    }
  }
  return row != nullptr ? key_with(*row, m) : kNoKey;
}

}  // namespace docview
