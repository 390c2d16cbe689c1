// SPDX-License-Identifier: MIT
// libvterm's screen, for tests that play a terminal's bytes into it.
#pragma once

extern "C" {
#include <vterm.h>
}

#include <string>
#include <vector>

namespace docview::testing {

// A cell's colour as an index: -1 for the terminal's default, -100 for a
// colour given as RGB.
inline int colour_index(const VTermColor& c, bool background) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c)
                 : VTERM_COLOR_IS_DEFAULT_FG(&c)) {
    return -1;
  }
  return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -100;
}

class Emulator {
 public:
  Emulator(int lines, int columns) : vt_(vterm_new(lines, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
    return c;
  }
  VTerm* vterm() const { return vt_; }
  // The row's characters, ASCII as it is and '?' for the rest, without
  // the blanks at its end.
  std::string text(int row) const {
    std::string line;
    int columns = 0;
    int rows = 0;
    vterm_get_size(vt_, &rows, &columns);
    for (int c = 0; c < columns; ++c) {
      line += shown(cell(row, c).chars[0]);
    }
    return line.erase(line.find_last_not_of(' ') + 1);
  }
  // Switches to the alternate screen as terminals do (1049), and keeps the
  // lines that scroll off the top of the normal screen, as a terminal's
  // history, oldest first.
  void keep_history() {
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.sb_pushline = push_line;
      return c;
    }();
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_callbacks(screen_, &callbacks, this);
  }
  const std::vector<std::string>& history() const { return history_; }
  VTermPos cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }

 private:
  static char shown(uint32_t c) {
    return c == 0 ? ' ' : c < 0x80 ? static_cast<char>(c) : '?';
  }
  static int push_line(int columns, const VTermScreenCell* cells, void* me) {
    std::string line;
    for (int c = 0; c < columns; ++c) {
      line += shown(cells[c].chars[0]);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    static_cast<Emulator*>(me)->history_.push_back(line);
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  std::vector<std::string> history_;
};

}  // namespace docview::testing
