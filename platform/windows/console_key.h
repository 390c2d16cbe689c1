// SPDX-License-Identifier: MIT
// A Windows console key event as the key a PC keyboard reports for it,
// through the keyboard's one key table. The event's scan code names the key
// (Windows keeps the PC's own set), its modifier bits pick the table's
// column and ENHANCED_KEY tells the grey cursor block from the keypad; the
// typed character only decides text. Freestanding and free of <windows.h>,
// so native tests check it; windows_console.cpp checks the flag values
// against the system's.
#pragma once

#include <stdint.h>

#include "console/key.h"
#include "console/key_table.h"

namespace docview {

// dwControlKeyState bits.
namespace key_state {
inline constexpr uint32_t kRightAlt = 0x0001;
inline constexpr uint32_t kLeftAlt = 0x0002;
inline constexpr uint32_t kRightCtrl = 0x0004;
inline constexpr uint32_t kLeftCtrl = 0x0008;
inline constexpr uint32_t kShift = 0x0010;
inline constexpr uint32_t kNumLock = 0x0020;
inline constexpr uint32_t kEnhanced = 0x0100;
}  // namespace key_state

// The virtual-key code of Alt, whose release brings a character entered
// as its code on the keypad.
inline constexpr uint16_t kVirtualKeyAlt = 0x12;

// What a key event typed: its character in code page 437, kTypedNothing,
// or kTypedNotCp437 for a character code page 437 lacks (ě, д).
inline constexpr int16_t kTypedNothing = -1;
inline constexpr int16_t kTypedNotCp437 = -2;

struct ConsoleKeyEvent {
  bool down;
  uint16_t virtual_key;
  uint8_t scan;    // wVirtualScanCode
  uint32_t state;  // dwControlKeyState
  int16_t typed;   // uChar in code page 437, or one of the kTyped values
};

// kNoKey for events the viewer has no key for.
constexpr Key console_key(const ConsoleKeyEvent& event) {
  using namespace key_state;
  if (!event.down) {
    // Alt+digits on the keypad: the character comes with Alt's release,
    // and the PC reports it without a scan code.
    return event.virtual_key == kVirtualKeyAlt && event.typed > 0
               ? Key{0, static_cast<uint8_t>(event.typed)}
               : kNoKey;
  }
  Modifiers m;
  m.shift = (event.state & kShift) != 0;
  m.ctrl = (event.state & (kLeftCtrl | kRightCtrl)) != 0;
  m.alt = (event.state & (kLeftAlt | kRightAlt)) != 0;
  // AltGr comes as right Alt with left Ctrl; what it types is a character.
  const bool alt_gr = (event.state & kRightAlt) != 0 &&
                      (event.state & kLeftCtrl) != 0 &&
                      (event.typed >= 0x20 || event.typed == kTypedNotCp437);
  if (alt_gr) {
    m.ctrl = m.alt = false;
  }
  const KeyRow* row = event.scan != 0 ? key_row(event.scan) : nullptr;
  // The keypad gives its digits and signs with its own scan codes; the
  // grey keys beside it (ENHANCED_KEY) are the cursor block's.
  if (row != nullptr && on_keypad(*row) && (event.state & kEnhanced) == 0) {
    return row->numlock != kNoKey && row->numlock.ch == event.typed
               ? row->numlock
               : key_with(*row, m);
  }
  // A character the document's code page lacks is none of its text: the
  // key gives its scan code alone, as on the terminal, so a prompt takes
  // nothing from it, rather than the US character of the key (2 for the
  // Czech ě).
  if (event.typed == kTypedNotCp437 && !m.ctrl && !m.alt) {
    return row != nullptr ? Key{key_with(*row, m).scan, 0} : kNoKey;
  }
  // Control characters are never looked up: Esc, Enter and the rest are
  // known by their scan code alone.
  if (event.typed >= 0x20 && !m.ctrl && !m.alt) {
    if (row != nullptr && key_with(*row, m).ch == event.typed) {
      return key_with(*row, m);
    }
    // Elsewhere the key that types it on a US keyboard, so letters keep
    // their commands whatever the layout.
    uint8_t c = static_cast<uint8_t>(event.typed);
    Key us = c < 0x80 ? key_for_char(c) : kNoKey;
    if (us != kNoKey) {
      return us;
    }
    if (c >= 0x80) {
      return Key{0, c};  // as the PC's Alt+keypad entry gives it
    }
  }
  // With Ctrl or Alt a letter is the key of that letter in the layout,
  // which the virtual-key code names.
  if ((m.ctrl || m.alt) && event.virtual_key >= 'A' &&
      event.virtual_key <= 'Z') {
    row = key_row(
        key_for_char(static_cast<uint8_t>(event.virtual_key - 'A' + 'a')).scan);
  }
  return row != nullptr ? key_with(*row, m) : kNoKey;
}

}  // namespace docview
