// SPDX-License-Identifier: MIT
// libvterm's screen, for tests that play a terminal's bytes into it.
#pragma once

extern "C" {
#include <vterm.h>
}

#include <string>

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
  VTermPos cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace docview::testing
