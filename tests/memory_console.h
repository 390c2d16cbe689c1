// The in-memory console: scripted keys in, 80x25 cells and cursor out.
#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "console/cell_console.h"
#include "console/key.h"

namespace docview::testing {

// A row's character bytes as they are (compare with byte strings).
inline std::string row_text(const CellConsole& screen, int row) {
  std::string s;
  for (int c = 0; c < CellConsole::kColumns; ++c) {
    s += static_cast<char>(screen.cell(row, c).ch);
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

  long reads() const { return reads_; }

  // Drawing operations are counted, to tell "no redraw" from "redraw that
  // happens to look the same".
  void write_cells(uint8_t ch, uint8_t attr, uint16_t count) {
    ++draws_;
    CellConsole::write_cells(ch, attr, count);
  }
  void scroll_window_up(uint8_t n,
                        uint8_t t,
                        uint8_t l,
                        uint8_t b,
                        uint8_t r,
                        uint8_t fill) {
    ++draws_;
    CellConsole::scroll_window_up(n, t, l, b, r, fill);
  }
  void scroll_window_down(uint8_t n,
                          uint8_t t,
                          uint8_t l,
                          uint8_t b,
                          uint8_t r,
                          uint8_t fill) {
    ++draws_;
    CellConsole::scroll_window_down(n, t, l, b, r, fill);
  }
  long draws() const { return draws_; }

  std::vector<CellConsole> screens;
  // Off for long sessions (soak, fuzzing), which would keep one per key.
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
  // long: a soak's draws outnumber an int.
  long reads_ = 0;
  long draws_ = 0;
};

}  // namespace docview::testing
