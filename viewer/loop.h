// SPDX-License-Identifier: MIT
// Start-up, the command tables and the one loop: every handler returns the
// loop entry to continue at.
#pragma once

#include <stdint.h>

#include "console/key.h"
#include "display/display.h"
#include "output/print_command.h"
#include "prompts/goto_line.h"
#include "prompts/search.h"
#include "viewer/navigation.h"
#include "viewer/viewer.h"

namespace docview {

inline constexpr uint8_t kCommandKeys = 13;
inline constexpr uint8_t kCommandKeyTable[kCommandKeys] = {
    scan::kLeft, scan::kRight, scan::kHome, scan::kEnd, scan::kEsc,
    scan::kPgUp, scan::kPgDn,  scan::kDown, scan::kUp,  scan::kT,
    scan::kF,    scan::kC,     scan::kN,
};

inline constexpr uint8_t kAnchorCommand = kCommandKeys;  // F1-F10
static_assert(scan::kF10 - scan::kF1 + 1 == kSectionKeyCount);

struct Command {
  uint8_t number;  // index into CommandTable
  uint8_t anchor;  // the anchor character, for command 13
  bool input_closed;
};

template <ViewerContext V>
Next cmd_quit(V& v, uint8_t) {
  v.console.scroll_window_down(0, kStatusRow, 0, kStatusRow, kLastColumn,
                               kGreyOnBlack);
  v.console.set_cursor(kLastTextRow, 0);
  return Next::quit;
}

template <ViewerContext V>
using Handler = Next (*)(V&, uint8_t);

template <ViewerContext V>
inline constexpr Handler<V> CommandTable[kCommandKeys + 1] = {
    cmd_left<V>,      cmd_right<V>,   cmd_home<V>,      cmd_end<V>,
    cmd_quit<V>,      cmd_page_up<V>, cmd_page_down<V>, cmd_line_down<V>,
    cmd_line_up<V>,   cmd_print<V>,   cmd_find<V>,      cmd_continue<V>,
    cmd_goto_line<V>, cmd_anchor<V>,
};

// The command a scan code stands for; number kNoCommand for none. Only
// the scan code counts.
inline constexpr uint8_t kNoCommand = 0xFF;
constexpr Command command_for(uint8_t scan) {
  for (uint8_t i = 0; i < kCommandKeys; ++i) {
    if (kCommandKeyTable[i] == scan) {
      return {i, 0, false};
    }
  }
  if (scan >= scan::kF1 && scan <= scan::kF10) {
    return {kAnchorCommand,
            anchor_for_function_key(static_cast<uint8_t>(scan - scan::kF1 + 1)),
            false};
  }
  return {kNoCommand, 0, false};
}

// Reads keys until one is a command.
template <ViewerContext V>
Command read_command(V& v) {
  for (;;) {
    Key key = v.console.read_key();
    if (key.scan == scan::kInputClosed) {
      return {0, 0, true};
    }
    Command command = command_for(key.scan);
    if (command.number != kNoCommand) {
      return command;
    }
  }
}

// The document's default attribute: a colour code in its first three bytes.
template <ViewerContext V>
void apply_leading_colour(V& v) {
  LeadingColour leading = leading_colour(v.doc, v.doc.text_address());
  if (leading.present) {
    v.text_attribute = leading.attribute;
  }
}

template <ViewerContext V>
Exit run_viewer(V& v) {
  reset_status_line(v);
  if constexpr (kWideWords) {
    v.line_number_field.capacity = line_number_capacity(v.doc.entry_count());
  }
  v.view.top_line = 0;
  Next next = Next::apply_leading_colour;
  for (;;) {
    switch (next) {
      case Next::apply_leading_colour:
        apply_leading_colour(v);
        [[fallthrough]];
      case Next::redraw_all:
        draw_title(v);
        draw_page(v);
        [[fallthrough]];
      case Next::redraw_status:
        draw_status(v);
        [[fallthrough]];
      case Next::await_command: {
        Command command = read_command(v);
        if (command.input_closed) {
          return Exit::input_closed;
        }
        next = CommandTable<V>[command.number](v, command.anchor);
        break;
      }
      case Next::quit:
        return Exit::quit;
    }
  }
}

}  // namespace docview
