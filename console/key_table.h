// SPDX-License-Identifier: MIT
// The keys of a US PC keyboard as the BIOS keyboard service reads them
// (INT 16h function 00h): one row per key, named by its own scan code,
// giving the key (scan code and character) it reports plain, with Shift,
// with Ctrl, with Alt and, on the keypad, with NumLock on.
//
// This is the one table that turns characters into keys: the terminal's key
// parser, the tests' key helpers, the web page and a fuzzer's set of known
// keys all read it. Plain freestanding data, so it also builds for the PC.
#pragma once

#include <stdint.h>

#include "console/key.h"

namespace docview {

// A combination that reports nothing. Function 00h drops the keystrokes
// only the enhanced service (function 10h) knows, such as F11, Alt+Esc,
// Ctrl+Up or Alt+arrows, and the modifier keys report nothing by themselves
// (so they have no rows).
inline constexpr Key kNoKey{0, 0};

struct KeyRow {
  uint8_t scan;  // the key's own scan code
  Key plain;
  Key shift;
  Key ctrl;
  Key alt;  // Alt is looked at before Ctrl, Ctrl before Shift
  // Keypad keys with NumLock on: their scan code with the digit or sign.
  // For the cursor keys Shift is the separate cursor block's, which ignores
  // it; the keypad with Shift gives this column, as NumLock does.
  Key numlock;
};

inline constexpr KeyRow kKeyTable[] = {
    // clang-format off
    // scan  plain         shift         ctrl          alt           numlock
    {0x01, {0x01, 0x1B}, {0x01, 0x1B}, {0x01, 0x1B}, kNoKey,       kNoKey},  // Esc
    {0x02, {0x02, '1'},  {0x02, '!'},  kNoKey,       {0x78, 0},    kNoKey},  // 1 !
    {0x03, {0x03, '2'},  {0x03, '@'},  {0x03, 0x00}, {0x79, 0},    kNoKey},  // 2 @
    {0x04, {0x04, '3'},  {0x04, '#'},  kNoKey,       {0x7A, 0},    kNoKey},  // 3 #
    {0x05, {0x05, '4'},  {0x05, '$'},  kNoKey,       {0x7B, 0},    kNoKey},  // 4 $
    {0x06, {0x06, '5'},  {0x06, '%'},  kNoKey,       {0x7C, 0},    kNoKey},  // 5 %
    {0x07, {0x07, '6'},  {0x07, '^'},  {0x07, 0x1E}, {0x7D, 0},    kNoKey},  // 6 ^
    {0x08, {0x08, '7'},  {0x08, '&'},  kNoKey,       {0x7E, 0},    kNoKey},  // 7 &
    {0x09, {0x09, '8'},  {0x09, '*'},  kNoKey,       {0x7F, 0},    kNoKey},  // 8 *
    {0x0A, {0x0A, '9'},  {0x0A, '('},  kNoKey,       {0x80, 0},    kNoKey},  // 9 (
    {0x0B, {0x0B, '0'},  {0x0B, ')'},  kNoKey,       {0x81, 0},    kNoKey},  // 0 )
    {0x0C, {0x0C, '-'},  {0x0C, '_'},  {0x0C, 0x1F}, {0x82, 0},    kNoKey},  // - _
    {0x0D, {0x0D, '='},  {0x0D, '+'},  kNoKey,       {0x83, 0},    kNoKey},  // = +
    {0x0E, {0x0E, 0x08}, {0x0E, 0x08}, {0x0E, 0x7F}, kNoKey,       kNoKey},  // Backspace
    {0x0F, {0x0F, 0x09}, {0x0F, 0x00}, kNoKey,       kNoKey,       kNoKey},  // Tab
    {0x10, {0x10, 'q'},  {0x10, 'Q'},  {0x10, 0x11}, {0x10, 0},    kNoKey},  // Q
    {0x11, {0x11, 'w'},  {0x11, 'W'},  {0x11, 0x17}, {0x11, 0},    kNoKey},  // W
    {0x12, {0x12, 'e'},  {0x12, 'E'},  {0x12, 0x05}, {0x12, 0},    kNoKey},  // E
    {0x13, {0x13, 'r'},  {0x13, 'R'},  {0x13, 0x12}, {0x13, 0},    kNoKey},  // R
    {0x14, {0x14, 't'},  {0x14, 'T'},  {0x14, 0x14}, {0x14, 0},    kNoKey},  // T
    {0x15, {0x15, 'y'},  {0x15, 'Y'},  {0x15, 0x19}, {0x15, 0},    kNoKey},  // Y
    {0x16, {0x16, 'u'},  {0x16, 'U'},  {0x16, 0x15}, {0x16, 0},    kNoKey},  // U
    {0x17, {0x17, 'i'},  {0x17, 'I'},  {0x17, 0x09}, {0x17, 0},    kNoKey},  // I
    {0x18, {0x18, 'o'},  {0x18, 'O'},  {0x18, 0x0F}, {0x18, 0},    kNoKey},  // O
    {0x19, {0x19, 'p'},  {0x19, 'P'},  {0x19, 0x10}, {0x19, 0},    kNoKey},  // P
    {0x1A, {0x1A, '['},  {0x1A, '{'},  {0x1A, 0x1B}, kNoKey,       kNoKey},  // [ {
    {0x1B, {0x1B, ']'},  {0x1B, '}'},  {0x1B, 0x1D}, kNoKey,       kNoKey},  // ] }
    {0x1C, {0x1C, 0x0D}, {0x1C, 0x0D}, {0x1C, 0x0A}, kNoKey,       kNoKey},  // Enter
    {0x1E, {0x1E, 'a'},  {0x1E, 'A'},  {0x1E, 0x01}, {0x1E, 0},    kNoKey},  // A
    {0x1F, {0x1F, 's'},  {0x1F, 'S'},  {0x1F, 0x13}, {0x1F, 0},    kNoKey},  // S
    {0x20, {0x20, 'd'},  {0x20, 'D'},  {0x20, 0x04}, {0x20, 0},    kNoKey},  // D
    {0x21, {0x21, 'f'},  {0x21, 'F'},  {0x21, 0x06}, {0x21, 0},    kNoKey},  // F
    {0x22, {0x22, 'g'},  {0x22, 'G'},  {0x22, 0x07}, {0x22, 0},    kNoKey},  // G
    {0x23, {0x23, 'h'},  {0x23, 'H'},  {0x23, 0x08}, {0x23, 0},    kNoKey},  // H
    {0x24, {0x24, 'j'},  {0x24, 'J'},  {0x24, 0x0A}, {0x24, 0},    kNoKey},  // J
    {0x25, {0x25, 'k'},  {0x25, 'K'},  {0x25, 0x0B}, {0x25, 0},    kNoKey},  // K
    {0x26, {0x26, 'l'},  {0x26, 'L'},  {0x26, 0x0C}, {0x26, 0},    kNoKey},  // L
    {0x27, {0x27, ';'},  {0x27, ':'},  kNoKey,       kNoKey,       kNoKey},  // ; :
    {0x28, {0x28, '\''}, {0x28, '"'},  kNoKey,       kNoKey,       kNoKey},  // ' "
    {0x29, {0x29, '`'},  {0x29, '~'},  kNoKey,       kNoKey,       kNoKey},  // ` ~
    {0x2B, {0x2B, '\\'}, {0x2B, '|'},  {0x2B, 0x1C}, kNoKey,       kNoKey},  // \ |
    {0x2C, {0x2C, 'z'},  {0x2C, 'Z'},  {0x2C, 0x1A}, {0x2C, 0},    kNoKey},  // Z
    {0x2D, {0x2D, 'x'},  {0x2D, 'X'},  {0x2D, 0x18}, {0x2D, 0},    kNoKey},  // X
    {0x2E, {0x2E, 'c'},  {0x2E, 'C'},  {0x2E, 0x03}, {0x2E, 0},    kNoKey},  // C
    {0x2F, {0x2F, 'v'},  {0x2F, 'V'},  {0x2F, 0x16}, {0x2F, 0},    kNoKey},  // V
    {0x30, {0x30, 'b'},  {0x30, 'B'},  {0x30, 0x02}, {0x30, 0},    kNoKey},  // B
    {0x31, {0x31, 'n'},  {0x31, 'N'},  {0x31, 0x0E}, {0x31, 0},    kNoKey},  // N
    {0x32, {0x32, 'm'},  {0x32, 'M'},  {0x32, 0x0D}, {0x32, 0},    kNoKey},  // M
    {0x33, {0x33, ','},  {0x33, '<'},  kNoKey,       kNoKey,       kNoKey},  // , <
    {0x34, {0x34, '.'},  {0x34, '>'},  kNoKey,       kNoKey,       kNoKey},  // . >
    {0x35, {0x35, '/'},  {0x35, '?'},  kNoKey,       kNoKey,       kNoKey},  // / ?
    {0x37, {0x37, '*'},  {0x37, '*'},  kNoKey,       kNoKey,       {0x37, '*'}},  // keypad *
    {0x39, {0x39, ' '},  {0x39, ' '},  {0x39, ' '},  {0x39, ' '},  kNoKey},  // Space
    {0x3B, {0x3B, 0},    {0x54, 0},    {0x5E, 0},    {0x68, 0},    kNoKey},  // F1
    {0x3C, {0x3C, 0},    {0x55, 0},    {0x5F, 0},    {0x69, 0},    kNoKey},  // F2
    {0x3D, {0x3D, 0},    {0x56, 0},    {0x60, 0},    {0x6A, 0},    kNoKey},  // F3
    {0x3E, {0x3E, 0},    {0x57, 0},    {0x61, 0},    {0x6B, 0},    kNoKey},  // F4
    {0x3F, {0x3F, 0},    {0x58, 0},    {0x62, 0},    {0x6C, 0},    kNoKey},  // F5
    {0x40, {0x40, 0},    {0x59, 0},    {0x63, 0},    {0x6D, 0},    kNoKey},  // F6
    {0x41, {0x41, 0},    {0x5A, 0},    {0x64, 0},    {0x6E, 0},    kNoKey},  // F7
    {0x42, {0x42, 0},    {0x5B, 0},    {0x65, 0},    {0x6F, 0},    kNoKey},  // F8
    {0x43, {0x43, 0},    {0x5C, 0},    {0x66, 0},    {0x70, 0},    kNoKey},  // F9
    {0x44, {0x44, 0},    {0x5D, 0},    {0x67, 0},    {0x71, 0},    kNoKey},  // F10
    {0x47, {0x47, 0},    {0x47, 0},    {0x77, 0},    kNoKey,       {0x47, '7'}},  // Home, keypad 7
    {0x48, {0x48, 0},    {0x48, 0},    kNoKey,       kNoKey,       {0x48, '8'}},  // Up, keypad 8
    {0x49, {0x49, 0},    {0x49, 0},    {0x84, 0},    kNoKey,       {0x49, '9'}},  // PgUp, keypad 9
    {0x4A, {0x4A, '-'},  {0x4A, '-'},  kNoKey,       kNoKey,       {0x4A, '-'}},  // keypad -
    {0x4B, {0x4B, 0},    {0x4B, 0},    {0x73, 0},    kNoKey,       {0x4B, '4'}},  // Left, keypad 4
    {0x4C, kNoKey,       kNoKey,       kNoKey,       kNoKey,       {0x4C, '5'}},  // keypad 5
    {0x4D, {0x4D, 0},    {0x4D, 0},    {0x74, 0},    kNoKey,       {0x4D, '6'}},  // Right, keypad 6
    {0x4E, {0x4E, '+'},  {0x4E, '+'},  kNoKey,       kNoKey,       {0x4E, '+'}},  // keypad +
    {0x4F, {0x4F, 0},    {0x4F, 0},    {0x75, 0},    kNoKey,       {0x4F, '1'}},  // End, keypad 1
    {0x50, {0x50, 0},    {0x50, 0},    kNoKey,       kNoKey,       {0x50, '2'}},  // Down, keypad 2
    {0x51, {0x51, 0},    {0x51, 0},    {0x76, 0},    kNoKey,       {0x51, '3'}},  // PgDn, keypad 3
    {0x52, {0x52, 0},    {0x52, 0},    kNoKey,       kNoKey,       {0x52, '0'}},  // Ins, keypad 0
    {0x53, {0x53, 0},    {0x53, 0},    kNoKey,       kNoKey,       {0x53, '.'}},  // Del, keypad .
    {0x57, kNoKey,       kNoKey,       kNoKey,       kNoKey,       kNoKey},  // F11
    {0x58, kNoKey,       kNoKey,       kNoKey,       kNoKey,       kNoKey},  // F12
    // clang-format on
};

// Which modifiers a terminal reported with a key.
struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

constexpr const KeyRow* key_row(uint8_t scan) {
  for (const KeyRow& row : kKeyTable) {
    if (row.scan == scan) {
      return &row;
    }
  }
  return nullptr;
}

constexpr bool on_keypad(const KeyRow& row) {
  return row.numlock != kNoKey;
}

// The key a row gives with these modifiers, in the order the BIOS looks at
// them: Alt, then Ctrl, then Shift.
constexpr Key key_with(const KeyRow& row, Modifiers m) {
  if (m.alt) {
    return row.alt;
  }
  if (m.ctrl) {
    return row.ctrl;
  }
  return m.shift ? row.shift : row.plain;
}

// The key that types ASCII character c on the main keyboard (never the
// keypad): unshifted if a key gives it so, else shifted, else with Ctrl.
// kNoKey above 0x7F.
constexpr Key key_for_char(uint8_t c) {
  if (c == 0) {
    return key_row(0x03)->ctrl;  // Ctrl+2: keys without a character give 0 too
  }
  for (int column = 0; column < 3; ++column) {
    for (const KeyRow& row : kKeyTable) {
      if (on_keypad(row)) {
        continue;
      }
      Key k = column == 0 ? row.plain : column == 1 ? row.shift : row.ctrl;
      if (k.ch == c) {
        return k;
      }
    }
  }
  return kNoKey;
}

// The row that gives k in some state, or nullptr.
constexpr const KeyRow* row_of(Key k) {
  if (k == kNoKey) {
    return nullptr;
  }
  for (const KeyRow& row : kKeyTable) {
    if (row.plain == k || row.shift == k || row.ctrl == k || row.alt == k ||
        row.numlock == k) {
      return &row;
    }
  }
  return nullptr;
}

// k with Alt also held: the Alt form of k's key, kNoKey where it has none.
constexpr Key alt_form(Key k) {
  const KeyRow* row = row_of(k);
  return row ? row->alt : kNoKey;
}

// Every key this keyboard can report: a table entry, or scan code 0 with a
// character, which is how the PC reports a character entered as its code
// on the keypad with Alt held.
constexpr bool is_known_key(Key k) {
  if (k == kNoKey) {
    return false;
  }
  return k.scan == 0 || row_of(k) != nullptr;
}

}  // namespace docview
