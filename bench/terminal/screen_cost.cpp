// SPDX-License-Identifier: MIT
// The fewest bytes an ANSI (xterm-like) terminal needs for each change of
// screen a program made, for the terminal benchmark. Reads the program's
// output in pieces on standard input ("ROWS COLUMNS\n", then for each
// piece "LENGTH\n" and that many bytes), plays them into a terminal
// emulator (libvterm) and writes, one line a piece, the bytes that a
// writer of the model below would need from the screen before the piece to
// the screen after it. The first piece starts from a screen that is not
// known, as a program's first screen does.
//
// The model: cells are compared by what shows (a blank by its background
// alone); changed cells are written with their glyph's UTF-8 bytes, each
// change of colours by one SGR sequence of the parameters that change (or a
// reset and those that are not the default); the cursor takes the shortest
// of CUP, CHA, VPA, CUF, CUB, BS, CR, LF and CR LF, or writing the cells in
// between again; a row's blank tail may be erased with EL in its
// background; the text window (rows 2-24) may first scroll by any count,
// for LF/RI or SU/SD (the scroll region taken as set, the cursor as
// already where it goes); the first screen starts with ED in the best
// background. Not used: REP, ECH, ICH/DCH, EL to the start. It is a near
// bound, not an exact one: each row is drawn greedily, left to right.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tests/vterm_emulator.h"

namespace {

struct Look {
  uint32_t ch;
  int fg;  // colour index, -1 the terminal's default
  int bg;
  bool bold;
  bool reverse;
};

struct Pen {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool known = true;
};

struct Cursor {
  int row = 0;
  int column = 0;
  bool known = false;
};

bool blank(const Look& l) {
  return l.ch == 0 || l.ch == ' ';
}

int shown_bg(int fg, int bg, bool reverse) {
  return reverse ? fg : bg;
}

bool same_look(const Look& a, const Look& b) {
  if (blank(a) && blank(b)) {
    return shown_bg(a.fg, a.bg, a.reverse) == shown_bg(b.fg, b.bg, b.reverse);
  }
  return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
         a.reverse == b.reverse;
}

size_t digits(int n) {
  size_t d = 1;
  for (; n >= 10; n /= 10) {
    ++d;
  }
  return d;
}

size_t glyph_bytes(uint32_t ch) {
  if (ch < 0x80) {
    return 1;
  }
  return ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
}

// "39", "31", "91", "38;5;200"; backgrounds alike.
size_t colour_param(int c, bool background) {
  if (c < 8) {
    return 2;
  }
  if (c < 16) {
    return background ? 3 : 2;
  }
  return 5 + digits(c);
}

size_t sgr(size_t params, size_t count) {
  return count == 0 ? 0 : 3 + params + count - 1;
}

// The bytes to make the pen draw `want`, and the pen after. A blank shows
// only its background: the same sequence may set the colours of `ahead`,
// the next character to be written, when that is fewer bytes.
size_t set_look(Pen& pen, const Look& want, const Look* ahead = nullptr) {
  if (blank(want)) {
    int bg = shown_bg(want.fg, want.bg, want.reverse);
    if (pen.known && shown_bg(pen.fg, pen.bg, pen.reverse) == bg) {
      return 0;
    }
    Pen to = pen;
    size_t params = colour_param(bg, true);
    size_t count = 1;
    if (pen.reverse || !pen.known) {
      params += 2;  // 27
      ++count;
    }
    to = {pen.known ? pen.fg : -1, bg, pen.known && pen.bold, false, true};
    size_t bytes = sgr(params, count);
    if (ahead != nullptr && !blank(*ahead) && ahead->bg == bg &&
        !ahead->reverse) {
      // Its foreground too, if that saves the sequence it would need.
      Pen with = to;
      size_t later = set_look(with, *ahead);
      size_t extra = 0;
      size_t more = 0;
      if (to.fg != ahead->fg || !pen.known) {
        extra += colour_param(ahead->fg, false);
        ++more;
      }
      if (to.bold != ahead->bold) {
        extra += ahead->bold ? 1 : 2;
        ++more;
      }
      if (more > 0 && extra + more < later) {
        to.fg = ahead->fg;
        to.bold = ahead->bold;
        bytes += extra + more;
      }
    }
    pen = to;
    return bytes;
  }
  size_t params = 0;
  size_t count = 0;
  auto add = [&](size_t n) {
    params += n;
    ++count;
  };
  if (!pen.known || pen.fg != want.fg) {
    add(colour_param(want.fg, false));
  }
  if (!pen.known || pen.bg != want.bg) {
    add(colour_param(want.bg, true));
  }
  if (!pen.known || pen.bold != want.bold) {
    add(want.bold ? 1 : 2);
  }
  if (!pen.known || pen.reverse != want.reverse) {
    add(want.reverse ? 1 : 2);
  }
  size_t change = sgr(params, count);
  // Or a reset, then what is not the default.
  size_t reset_params = 1;
  size_t reset_count = 1;
  if (want.fg >= 0) {
    reset_params += colour_param(want.fg, false);
    ++reset_count;
  }
  if (want.bg >= 0) {
    reset_params += colour_param(want.bg, true);
    ++reset_count;
  }
  size_t flags = (want.bold ? 1U : 0U) + (want.reverse ? 1U : 0U);
  reset_count += flags;
  reset_params += flags;
  size_t reset = sgr(reset_params, reset_count);
  pen = {want.fg, want.bg, want.bold, want.reverse, true};
  return std::min(change, reset);
}

// The next character (no blank) to be written from cell c on, if any.
const Look* next_character(const Look* was, const Look* want, int c, int to) {
  for (; c < to; ++c) {
    if (!same_look(was[c], want[c]) && !blank(want[c])) {
      return &want[c];
    }
  }
  return nullptr;
}

class Model {
 public:
  Model(int rows, int columns) : rows_(rows), columns_(columns) {}

  size_t move(const Cursor& from, int row, int column) const {
    if (from.known && from.row == row && from.column == column) {
      return 0;
    }
    size_t best = column == 0 ? 3 + digits(row + 1)
                              : 4 + digits(row + 1) + digits(column + 1);
    if (row == 0 && column == 0) {
      best = 3;
    }
    if (!from.known) {
      return best;
    }
    // At the right margin the cursor waits on the last column.
    int at = std::min(from.column, columns_ - 1);
    if (from.row == row) {
      best = std::min(best, 3 + digits(column + 1));
      int d = column - at;
      if (d > 0) {
        best = std::min(best, d == 1 ? size_t{3} : 3 + digits(d));
      } else if (d < 0) {
        best = std::min({best, static_cast<size_t>(-d), 3 + digits(-d)});
      }
      best = std::min(best, column == 0   ? size_t{1}
                            : column == 1 ? size_t{4}
                                          : 4 + digits(column));
    }
    if (from.row + 1 == row) {
      if (column == 0) {
        best = std::min(best, size_t{2});
      }
      if (column == from.column) {
        best = std::min(best, size_t{1});
      }
    }
    if (from.column == column) {
      best = std::min(best, 3 + digits(row + 1));
    }
    return best;
  }

  // Writes the changed cells of row `row` from `from` to `to` (exclusive).
  size_t write_cells(const Look* was,
                     const Look* want,
                     int row,
                     int from,
                     int to,
                     Pen& pen,
                     Cursor& cursor) const {
    size_t bytes = 0;
    auto rewrite = [&](Pen& p, int start, int end, size_t limit) {
      size_t again = 0;
      for (int k = start; k < end && again < limit; ++k) {
        again += set_look(p, want[k], next_character(was, want, k + 1, to)) +
                 glyph_bytes(want[k].ch);
      }
      return again;
    };
    for (int c = from; c < to; ++c) {
      if (same_look(was[c], want[c])) {
        continue;
      }
      size_t jump = move(cursor, row, c);
      if (jump > 0) {
        // Or the cells before it written again, from here or from the
        // start of the row.
        Pen p = pen;
        if (cursor.known && cursor.row == row && cursor.column < c) {
          size_t again = rewrite(p, cursor.column, c, jump);
          if (again < jump) {
            jump = again;
            pen = p;
          }
        } else if (c > 0) {
          size_t to_start = move(cursor, row, 0);
          size_t again =
              to_start + rewrite(p, 0, c, jump - std::min(jump, to_start));
          if (again < jump) {
            jump = again;
            pen = p;
          }
        }
      }
      bytes += jump +
               set_look(pen, want[c], next_character(was, want, c + 1, to)) +
               glyph_bytes(want[c].ch);
      cursor = {row, c + 1, true};
    }
    return bytes;
  }

  size_t draw_row(const Look* was,
                  const Look* want,
                  int row,
                  Pen& pen,
                  Cursor& cursor) const {
    int first = -1;
    for (int c = 0; c < columns_ && first < 0; ++c) {
      if (!same_look(was[c], want[c])) {
        first = c;
      }
    }
    if (first < 0) {
      return 0;
    }
    Pen pen_a = pen;
    Cursor cursor_a = cursor;
    size_t a = write_cells(was, want, row, 0, columns_, pen_a, cursor_a);
    // Or the blank tail erased from its first changed cell.
    const Look& last = want[columns_ - 1];
    if (blank(last)) {
      int tail_bg = shown_bg(last.fg, last.bg, last.reverse);
      int start = columns_ - 1;
      while (start > 0 && blank(want[start - 1]) &&
             shown_bg(want[start - 1].fg, want[start - 1].bg,
                      want[start - 1].reverse) == tail_bg) {
        --start;
      }
      int erase_at = -1;
      for (int c = std::max(start, first); c < columns_ && erase_at < 0; ++c) {
        if (!same_look(was[c], want[c])) {
          erase_at = c;
        }
      }
      if (erase_at >= 0) {
        Pen pen_b = pen;
        Cursor cursor_b = cursor;
        size_t b = write_cells(was, want, row, 0, erase_at, pen_b, cursor_b);
        b += move(cursor_b, row, erase_at);
        b += set_look(pen_b, last) + 3;
        if (b < a) {
          pen = pen_b;
          cursor = {row, erase_at, true};
          return b;
        }
      }
    }
    pen = pen_a;
    cursor = cursor_a;
    return a;
  }

  size_t draw(const std::vector<Look>& was,
              const std::vector<Look>& want,
              Pen pen,
              Cursor cursor,
              const Cursor& end) const {
    size_t bytes = 0;
    for (int r = 0; r < rows_; ++r) {
      bytes += draw_row(&was[index(r, 0)], &want[index(r, 0)], r, pen, cursor);
    }
    return bytes + move(cursor, end.row, end.column);
  }

  size_t change(const std::vector<Look>& was,
                const std::vector<Look>& want,
                const Pen& pen,
                const Cursor& cursor,
                const Cursor& end) const {
    size_t best = draw(was, want, pen, cursor, end);
    // The text window, rows 2-24, scrolled first by any count.
    int top = 1;
    int bottom = std::min(23, rows_ - 1);
    for (int k = -(bottom - top); k <= bottom - top; ++k) {
      if (k == 0) {
        continue;
      }
      int n = std::abs(k);
      int freed = k > 0 ? bottom : top;
      const Look* freed_row = &want[index(freed, 0)];
      const Look& fill_look = freed_row[columns_ - 1];
      Look fill{' ', fill_look.fg, fill_look.bg, false, fill_look.reverse};
      const Look* first_character = nullptr;
      for (int c = 0; c < columns_ && first_character == nullptr; ++c) {
        if (!blank(freed_row[c])) {
          first_character = &freed_row[c];
        }
      }
      Pen p = pen;
      size_t colours = set_look(p, fill, first_character);
      std::vector<Look> moved = was;
      for (int r = top; r <= bottom; ++r) {
        int from = r + k;
        for (int c = 0; c < columns_; ++c) {
          moved[index(r, c)] = from >= top && from <= bottom
                                   ? was[index(from, c)]
                                   : Look{' ', p.fg, p.bg, false, false};
        }
      }
      // SU/SD where the cursor is, or LF/RI n times at the window's edge.
      size_t parm = n == 1 ? 3 : 3 + digits(n);
      size_t one = k > 0 ? 1 : 2;
      Cursor edge{freed, 0, true};
      size_t at_edge = move(cursor, freed, 0) + one * static_cast<size_t>(n);
      if (colours + std::min(parm, at_edge) >= best) {
        continue;
      }
      best = std::min({best, colours + parm + draw(moved, want, p, cursor, end),
                       colours + at_edge + draw(moved, want, p, edge, end)});
    }
    return best;
  }

  size_t first_screen(const std::vector<Look>& want, const Cursor& end) const {
    std::vector<int> backgrounds{-1};
    for (const Look& l : want) {
      int bg = shown_bg(l.fg, l.bg, l.reverse);
      if (std::find(backgrounds.begin(), backgrounds.end(), bg) ==
          backgrounds.end()) {
        backgrounds.push_back(bg);
      }
    }
    size_t best = SIZE_MAX;
    for (int bg : backgrounds) {
      Pen pen;
      pen.known = false;
      size_t bytes = set_look(pen, Look{' ', -1, bg, false, false}) + 4;  // ED
      std::vector<Look> cleared(want.size(), Look{' ', -1, bg, false, false});
      best = std::min(best, bytes + draw(cleared, want, pen, Cursor{}, end));
    }
    return best;
  }

  size_t index(int r, int c) const {
    return static_cast<size_t>(r * columns_ + c);
  }

 private:
  int rows_;
  int columns_;
};

using docview::testing::colour_index;

}  // namespace

int main() {
  int rows = 0;
  int columns = 0;
  if (!(std::cin >> rows >> columns) || rows <= 0 || columns <= 0) {
    std::fprintf(stderr, "usage: screen_cost < pieces\n");
    return 2;
  }
  docview::testing::Emulator emu(rows, columns);
  Model model(rows, columns);
  auto screen = [&] {
    std::vector<Look> s;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        VTermScreenCell cell = emu.cell(r, c);
        s.push_back({cell.chars[0], colour_index(cell.fg, false),
                     colour_index(cell.bg, true), cell.attrs.bold != 0,
                     cell.attrs.reverse != 0});
      }
    }
    return s;
  };
  auto pen = [&] {
    VTermState* state = vterm_obtain_state(emu.vterm());
    VTermValue v{};
    Pen p;
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
    p.fg = colour_index(v.color, false);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
    p.bg = colour_index(v.color, true);
    vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v);
    p.bold = v.boolean != 0;
    vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &v);
    p.reverse = v.boolean != 0;
    return p;
  };
  auto cursor = [&] {
    VTermPos at = emu.cursor();
    return Cursor{at.row, at.col, true};
  };
  bool first = true;
  size_t length = 0;
  while (std::cin >> length) {
    std::cin.get();  // the new line after the length
    std::string bytes(length, '\0');
    std::cin.read(bytes.data(), static_cast<std::streamsize>(length));
    std::vector<Look> before = screen();
    Pen pen_before = pen();
    Cursor cursor_before = cursor();
    emu.feed(bytes);
    std::vector<Look> after = screen();
    Cursor end = cursor();
    size_t least =
        first ? model.first_screen(after, end)
              : model.change(before, after, pen_before, cursor_before, end);
    std::printf("%zu\n", least);
    first = false;
  }
  return 0;
}
