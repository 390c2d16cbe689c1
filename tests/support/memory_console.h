// SPDX-License-Identifier: MIT
// The in-memory console: scripted keys in, 80x25 cells and cursor out.
#pragma once

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/cell_console.h"
#include "console/key.h"
#include "text/cell_text.h"

namespace docview::testing {

// A row's character bytes as they are (compare with byte strings).
inline std::string row_text(const CellConsole& screen, int row) {
  std::string s;
  for (int c = 0; c < CellConsole::kColumns; ++c) {
    s += static_cast<char>(screen.cell(row, c).ch);
  }
  return s;
}

// The row as UTF-8, as a reader sees it (text/cell_text.h), trailing
// blanks dropped.
inline std::string row_utf8(const CellConsole& screen,
                            const uint8_t* image,
                            int row) {
  std::string s;
  for (int c = 0; c < CellConsole::kColumns; ++c) {
    append_cell_text(s, screen.cell(row, c), image);
  }
  while (!s.empty() && s.back() == ' ') {
    s.pop_back();
  }
  return s;
}

// The row's text without trailing blanks, for readable expectations.
inline std::string row_trimmed(const CellConsole& screen, int row) {
  std::string s = row_text(screen, row);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) {
    s.pop_back();
  }
  return s;
}

// A row's attributes as runs: "1F*5 4E*75" reads as five cells of 1F,
// then 75 of 4E.
inline std::string row_attrs(const CellConsole& screen, int row) {
  std::string s;
  int c = 0;
  while (c < CellConsole::kColumns) {
    int run = 1;
    while (c + run < CellConsole::kColumns &&
           screen.cell(row, c + run).attr == screen.cell(row, c).attr) {
      ++run;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s%02X*%d", s.empty() ? "" : " ",
                  screen.cell(row, c).attr, run);
    s += buffer;
    c += run;
  }
  return s;
}

// What the status row shows from column 63 to its end for a view with this
// top line and column offset. Signed, so an offset of -2 or less shows a
// minus and fails.
inline std::string row_col_text(int top_line, int column_offset) {
  // Row in full, four digits at least; Col the last three digits of the
  // offset + 1, in the room the row leaves of the status row's last 8
  // cells, without leading zeros where it is short and left out where even
  // that is too little. The status row from column 63 to its end.
  char row[16];
  std::snprintf(row, sizeof row, "%04d", top_line + 1);
  const int col = (column_offset + 1) % 1000;
  const int room = 8 - static_cast<int>(std::strlen(row));
  const int col_digits = room < 3 ? room : 3;
  char col_text[8];
  std::snprintf(col_text, sizeof col_text, "%d", col);
  std::string s = std::string("Row=") + row;
  if (col_digits >= static_cast<int>(std::strlen(col_text))) {
    std::snprintf(col_text, sizeof col_text, "%0*d", col_digits, col);
    s += std::string(",Col=") + col_text;
  }
  s.resize(17, ' ');
  return s;
}

// The cell grid with a scripted key queue: the grid's operations are the
// console services, read_key plays the script.
class MemoryConsole : public CellConsole {
 public:
  void push(Key key) { keys_.push_back(key); }
  void push(const std::vector<Key>& keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
  }

  // Once the script is used up, the input counts as closed. The screen as
  // each read found it is kept, to look at prompts mid-way.
  Key read_key() {
    ++reads_;
    if (keep_screens) {
      screens.push_back(*this);
    }
    if (keys_.empty()) {
      return kInputClosedKey;
    }
    Key key = keys_.front();
    keys_.pop_front();
    return key;
  }

  int reads() const { return reads_; }

  std::vector<CellConsole> screens;
  // Off for long sessions (fuzzing), which would keep one per key.
  bool keep_screens = true;

  std::string row_text(int row) const {
    return docview::testing::row_text(*this, row);
  }
  std::string row_trimmed(int row) const {
    return docview::testing::row_trimmed(*this, row);
  }
  std::string row_attrs(int row) const {
    return docview::testing::row_attrs(*this, row);
  }

 private:
  std::deque<Key> keys_;
  int reads_ = 0;
};
static_assert(ConsoleServices<MemoryConsole>);

}  // namespace docview::testing
