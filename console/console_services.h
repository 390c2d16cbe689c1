// SPDX-License-Identifier: MIT
// The console services the viewer reaches the screen and keyboard through,
// as a PC's BIOS offers them. Each build picks a type that satisfies
// ConsoleServices at compile time: the terminal, the in-memory console of
// the tests, or the BIOS itself. The core stays freestanding, so the
// concept is written without the standard library.
#pragma once

#include <stdint.h>

#include "console/key.h"

namespace docview {

// The screen the viewer assumes and never checks.
inline constexpr uint8_t kScreenRows = 25;
inline constexpr uint8_t kScreenColumns = 80;
inline constexpr uint8_t kLastRow = kScreenRows - 1;
inline constexpr uint8_t kLastColumn = kScreenColumns - 1;

// The PC attributes the viewer itself uses (high nibble background).
inline constexpr uint8_t kGreyOnBlack = 0x07;
inline constexpr uint8_t kWhiteOnBlack = 0x0F;
inline constexpr uint8_t kBlackOnGrey = 0x70;

struct CursorPos {
  uint8_t row;
  uint8_t column;
};

template <class A, class B>
struct IsSameType {
  static constexpr bool value = false;
};
template <class A>
struct IsSameType<A, A> {
  static constexpr bool value = true;
};
template <class A, class B>
concept SameAs = IsSameType<A, B>::value;

// clang-format off
template <class C>
concept ConsoleServices = requires(C& console, uint8_t row, uint8_t column,
                                   uint8_t count, uint8_t fill, uint8_t ch,
                                   uint16_t copies) {
  // INT 10h 02h: set the cursor on page 0.
  console.set_cursor(row, column);
  // INT 10h 03h: read the cursor on page 0.
  { console.get_cursor() } -> SameAs<CursorPos>;
  // INT 10h 06h: scroll a window up (count, top, left, bottom, right, fill).
  console.scroll_window_up(count, row, column, row, column, fill);
  // INT 10h 07h: scroll a window down; count 0 blanks it.
  console.scroll_window_down(count, row, column, row, column, fill);
  // INT 10h 09h: copies of a character and attribute from the cursor on.
  console.write_cells(ch, fill, copies);
  // INT 10h 0Eh: teletype a character; the cell keeps its attribute.
  console.teletype_char(ch);
  // INT 16h 00h: wait for a key, scan code and character.
  { console.read_key() } -> SameAs<Key>;
};
// clang-format on

}  // namespace docview
