// SPDX-License-Identifier: MIT
// Keys as a US PC keyboard reports them: scan code plus character.
#pragma once

#include <stdint.h>

namespace docview {

struct Key {
  uint8_t scan;
  uint8_t ch;  // 0 for keys without a character
#if !defined(DOCVIEW_WORD_16) && !defined(DOCVIEW_CELLS_8)
  // A typed character beyond ASCII, for the field of a UTF-8 document;
  // `ch` is its code page 437 byte, or 0 where it has none.
  uint32_t character = 0;
#endif

  friend constexpr bool operator==(Key, Key) = default;
};

namespace scan {
inline constexpr uint8_t kEsc = 0x01;
inline constexpr uint8_t kEquals = 0x0D;
inline constexpr uint8_t kBackspace = 0x0E;
inline constexpr uint8_t kTab = 0x0F;
inline constexpr uint8_t kT = 0x14;
inline constexpr uint8_t kEnter = 0x1C;
inline constexpr uint8_t kF = 0x21;
inline constexpr uint8_t kC = 0x2E;
inline constexpr uint8_t kN = 0x31;
inline constexpr uint8_t kComma = 0x33;
inline constexpr uint8_t kSlash = 0x35;
inline constexpr uint8_t kKeypadStar = 0x37;
inline constexpr uint8_t kF1 = 0x3B;
inline constexpr uint8_t kF2 = 0x3C;
inline constexpr uint8_t kF3 = 0x3D;
inline constexpr uint8_t kF4 = 0x3E;
inline constexpr uint8_t kF5 = 0x3F;
inline constexpr uint8_t kF6 = 0x40;
inline constexpr uint8_t kF7 = 0x41;
inline constexpr uint8_t kF8 = 0x42;
inline constexpr uint8_t kF9 = 0x43;
inline constexpr uint8_t kF10 = 0x44;
inline constexpr uint8_t kHome = 0x47;
inline constexpr uint8_t kUp = 0x48;
inline constexpr uint8_t kPgUp = 0x49;
inline constexpr uint8_t kKeypadMinus = 0x4A;
inline constexpr uint8_t kLeft = 0x4B;
inline constexpr uint8_t kKeypad5 = 0x4C;
inline constexpr uint8_t kRight = 0x4D;
inline constexpr uint8_t kKeypadPlus = 0x4E;
inline constexpr uint8_t kEnd = 0x4F;
inline constexpr uint8_t kDown = 0x50;
inline constexpr uint8_t kPgDn = 0x51;
inline constexpr uint8_t kIns = 0x52;
inline constexpr uint8_t kDel = 0x53;
inline constexpr uint8_t kF11 = 0x57;
inline constexpr uint8_t kF12 = 0x58;
// Not a PC key: a console whose input has ended reports this, with an Esc
// character, so a prompt ends as cancelled and the loop ends the program
// instead of waiting on a closed input forever.
inline constexpr uint8_t kInputClosed = 0xFF;
}  // namespace scan

namespace chr {
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kEnter = 0x0D;
inline constexpr uint8_t kEsc = 0x1B;
}  // namespace chr

inline constexpr Key kInputClosedKey{scan::kInputClosed, chr::kEsc};

}  // namespace docview
