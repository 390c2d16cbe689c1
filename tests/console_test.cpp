// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "console/cell_console.h"
#include "memory_console.h"
#include "output/dos_services.h"

namespace docview::testing {
namespace {

// Rows 0-4 hold "A".."E" in attribute 0x1E; the rest is blank grey.
CellConsole lettered() {
  CellConsole console;
  for (uint8_t r = 0; r < 5; ++r) {
    console.set_cursor(r, 0);
    console.write_cells(static_cast<uint8_t>('A' + r), 0x1E, 3);
  }
  return console;
}

std::string column0(const CellConsole& console, int rows) {
  std::string s;
  for (int r = 0; r < rows; ++r) {
    s += static_cast<char>(console.cell(r, 0).ch);
  }
  return s;
}

TEST(Console, ScrollWindows) {
  struct Case {
    const char* name;
    bool up;
    uint8_t count;
    std::string column;  // column 1 of rows 0-5
    int blank_row;       // a freed row, blank in the fill attribute
  };
  const Case cases[] = {
      {"UpOne", true, 1, "ACD E ", 3},
      {"DownOne", false, 1, "A BCE ", 1},
      {"UpTwo", true, 2, "AD  E ", 2},
      {"ZeroBlanksWindow", false, 0, "A   E ", 1},
      {"BeyondHeightBlanks", true, 9, "A   E ", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellConsole console = lettered();
    // The window is rows 1-3, columns 1-2; column 0 is outside it.
    if (c.up) {
      console.scroll_window_up(c.count, 1, 1, 3, 2, 0x4F);
    } else {
      console.scroll_window_down(c.count, 1, 1, 3, 2, 0x4F);
    }
    std::string inside;
    for (int r = 0; r < 6; ++r) {
      inside += static_cast<char>(console.cell(r, 1).ch);
    }
    EXPECT_EQ(inside, c.column);
    EXPECT_EQ(column0(console, 6), "ABCDE ");  // untouched outside
    EXPECT_EQ(console.cell(c.blank_row, 1).attr, 0x4F);
    EXPECT_EQ(console.cell(c.blank_row, 2).attr, 0x4F);
    EXPECT_EQ(console.cell(c.blank_row, 3).attr, 0x07);
  }
}

TEST(Console, WriteCellsRunsOnAndKeepsTheCursor) {
  CellConsole console;
  console.set_cursor(0, 78);
  console.write_cells('x', 0x70, 4);
  EXPECT_EQ(row_text(console, 0).substr(78), "xx");
  EXPECT_EQ(row_text(console, 1).substr(0, 3), "xx ");
  EXPECT_EQ(console.get_cursor().column, 78);
  console.set_cursor(24, 79);
  console.write_cells('y', 0x70, 5);  // stops at the end of the screen
  EXPECT_EQ(console.cell(24, 79).ch, 'y');
}

TEST(Console, TeletypeAndMessage) {
  MemoryConsole console;
  console.set_cursor(2, 0);
  console.write_cells(' ', 0x4E, 80);
  teletype_message(console, "ab\r\ncd\r\n\nX$not shown");
  EXPECT_EQ(row_text(console, 2).substr(0, 3), "ab ");
  EXPECT_EQ(row_attrs(console, 2), "4E*80");  // cells keep their attribute
  EXPECT_EQ(row_text(console, 3).substr(0, 3), "cd ");
  EXPECT_EQ(row_text(console, 5).substr(0, 2), "X ");
  EXPECT_EQ(console.get_cursor().row, 5);
  EXPECT_EQ(console.get_cursor().column, 1);

  // Past the last column the cursor wraps; past the last row the screen
  // scrolls, the new row taking the attribute under the cursor.
  console.set_cursor(24, 0);
  console.write_cells(' ', 0x1F, 80);
  console.set_cursor(24, 79);
  console.teletype_char('z');
  EXPECT_EQ(console.cell(23, 79).ch, 'z');
  EXPECT_EQ(console.get_cursor().row, 24);
  EXPECT_EQ(console.get_cursor().column, 0);
  EXPECT_EQ(row_attrs(console, 24), "1F*80");
  EXPECT_EQ(row_text(console, 4).substr(0, 1), "X");  // moved up one
}

}  // namespace
}  // namespace docview::testing
