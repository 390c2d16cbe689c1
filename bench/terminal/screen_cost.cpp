// SPDX-License-Identifier: MIT
// The fewest bytes an ANSI (xterm-like) terminal needs for each change of
// screen a program made, for the terminal benchmark. Reads the program's
// output in pieces on standard input ("ROWS COLUMNS\n", then for each
// piece "LENGTH\n" and that many bytes), plays them into a terminal
// emulator (libvterm) and writes, one line a piece, a floor under the
// bytes any writer needs from the screen before the piece to the screen
// after it. The first piece starts from a screen that is not known, as a
// program's first screen does.
//
// A floor, not an estimate: each part is counted at the least any writer
// could pay for it, so no program comes in under it. Cells are compared by
// what shows (a blank by its background alone).
// - A cell that must change costs its glyph's UTF-8 bytes (a blank at
//   least one).
// - Each run of such cells, and each erase, is reached by the cheapest
//   move there from any place the cursor could be: where it was, or where
//   any run or erase could end (moves: CUP, CHA, VPA, CUF, CUB, CUD, CUU,
//   CR, BS, HT, LF, RI, NEL, cells written again, the wrap at the margin);
//   and so is the cursor's last place.
// - Each look that characters are written in costs the shortest SGR
//   sequence into it from the pen or from another of those looks.
// - A row may first be erased from any column (EL, three bytes), in the
//   background of the blanks there; any band of rows may first scroll by
//   any count, each freed row blank in whatever background suits it (LF or
//   RI for each row, or SU, SD, IL or DL once, the scroll region taken as
//   set); the first screen starts with ED (three bytes) in any background.
// - With --rep (a terminal that repeats the last character, REP), a run of
//   k like cells that change costs the least of its glyphs' bytes and REP
//   of the character sent last (CSI k b, though that character were sent
//   elsewhere).
//
// usage: screen_cost [--rep] < pieces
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

int shown_bg(const Look& l) {
  return l.reverse ? l.fg : l.bg;
}

bool same_look(const Look& a, const Look& b) {
  if (blank(a) && blank(b)) {
    return shown_bg(a) == shown_bg(b);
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

Look blank_in(int bg) {
  return Look{' ', -1, bg, false, false};
}

size_t csi(int n) {  // "\e[" n "X", n left out where it is 1
  return 3 + (n > 1 ? digits(n) : 0);
}

// "39", "31", "91", "38;5;200"; backgrounds alike.
size_t colour_param(int c, bool background) {
  if (c < 16) {
    return background && c >= 8 ? 3 : 2;
  }
  return 5 + digits(c);
}

// The shortest SGR sequence that turns pen `from` into look `to`: the
// attributes that differ, or a reset (its 0 may go unsaid) and those that
// are not the default.
size_t sgr_to(const Pen& from, const Look& to) {
  size_t params = 0;
  size_t count = 0;
  auto add = [&](size_t n) {
    params += n;
    ++count;
  };
  if (from.known) {
    if (from.fg != to.fg) {
      add(colour_param(to.fg, false));
    }
    if (from.bg != to.bg) {
      add(colour_param(to.bg, true));
    }
    if (from.bold != to.bold) {
      add(to.bold ? 1 : 2);
    }
    if (from.reverse != to.reverse) {
      add(to.reverse ? 1 : 2);
    }
  }
  size_t change = from.known && count > 0 ? 3 + params + count - 1 : SIZE_MAX;
  if (from.known && count == 0) {
    return 0;
  }
  size_t reset_params = 0;
  size_t reset_count = 1;
  if (to.fg >= 0) {
    reset_params += colour_param(to.fg, false);
    ++reset_count;
  }
  if (to.bg >= 0) {
    reset_params += colour_param(to.bg, true);
    ++reset_count;
  }
  size_t flags = (to.bold ? 1U : 0U) + (to.reverse ? 1U : 0U);
  reset_params += flags;
  reset_count += flags;
  return std::min(change, 3 + reset_params + reset_count - 1);
}

struct Pos {
  int row;
  int column;
};

class Floor {
 public:
  Floor(int rows, int columns, bool repeat)
      : rows_(rows), columns_(columns), repeat_(repeat) {}

  size_t first_screen(const std::vector<Look>& want, const Cursor& end) {
    looks_of(want);
    Pen unknown{-1, -1, false, false, false};
    size_t best = SIZE_MAX;
    for (int bg : backgrounds_) {
      std::vector<Look> cleared(want.size(), blank_in(bg));
      best = std::min(best,
                      3 + solve(cleared, want, unknown, Cursor{}, end, false));
    }
    return best;
  }

  size_t change(const std::vector<Look>& was,
                const std::vector<Look>& want,
                const Pen& pen,
                const Cursor& cursor,
                const Cursor& end) {
    looks_of(want);
    return solve(was, want, pen, cursor, end, true);
  }

 private:
  // One way to draw a row: its cells' bytes, where its runs and erase
  // start and end, and the looks its characters need (a bit each).
  struct Way {
    size_t bytes = 0;
    uint64_t looks = 0;
    std::vector<Pos> starts;
    std::vector<Pos> ends;
  };
  // A row drawn from a row it could come from: the ways, and the least.
  struct Row {
    std::vector<Way> ways;
    size_t bytes = 0;  // the least way, its moves counted
    uint64_t looks = 0;
    bool changed = false;
  };

  size_t solve(const std::vector<Look>& was,
               const std::vector<Look>& want,
               const Pen& pen,
               const Cursor& cursor,
               const Cursor& end,
               bool scrolls) {
    auto n = static_cast<size_t>(rows_);
    // Each row from each row it could come from, and from blanks.
    std::vector<Row> from(scrolls ? n * n : n);
    std::vector<Row> freed(scrolls ? n : 0);
    for (int r = 0; r < rows_; ++r) {
      const Look* target = &want[index(r, 0)];
      for (int i = 0; i < rows_; ++i) {
        if (scrolls || i == r) {
          ways_of(&was[index(i, 0)], target, r, from[slot(i, r, scrolls)]);
        }
      }
      if (scrolls) {
        Row& row = freed[static_cast<size_t>(r)];
        for (int bg : backgrounds_) {
          std::vector<Look> blanks(static_cast<size_t>(columns_), blank_in(bg));
          ways_of(blanks.data(), target, r, row);
        }
      }
    }
    // Where the cursor could be: where it was, and where any way of any
    // row ends (more places than any one writer has, so fewer bytes).
    places_.assign(static_cast<size_t>((rows_ + 1) * (columns_ + 1)), 0);
    reached_.assign(places_.size(), SIZE_MAX);
    if (cursor.known) {
      mark(Pos{cursor.row, cursor.column});
    }
    auto mark_ends = [this](const Row& row) {
      for (const Way& w : row.ways) {
        for (const Pos& e : w.ends) {
          mark(e);
        }
      }
    };
    for (const Row& row : from) {
      mark_ends(row);
    }
    for (const Row& row : freed) {
      mark_ends(row);
    }
    for (Row& row : from) {
      weigh(row);
    }
    for (Row& row : freed) {
      weigh(row);
    }
    // Each choice (no scroll, or a band scrolled by a count; a count of
    // its height erases it) first by that bound, which is lower still;
    // then, in that order, with the cursor's places only those the
    // choice's own rows can leave it at, until the bound passes the best.
    struct Choice {
      size_t bound;
      int top, bottom, k;
    };
    std::vector<Choice> choices;
    std::vector<const Row*> chosen(n);
    size_t ending = reach(Pos{end.row, end.column}, cursor.known);
    auto choose = [&](const Choice& c) {
      for (int r = 0; r < rows_; ++r) {
        int source = r + c.k;
        const Row* row = &from[slot(r, r, scrolls)];
        if (c.k != 0 && r >= c.top && r <= c.bottom) {
          row = source >= c.top && source <= c.bottom
                    ? &from[slot(source, r, true)]
                    : &freed[static_cast<size_t>(r)];
        }
        chosen[static_cast<size_t>(r)] = row;
      }
      int count = std::abs(c.k);
      return c.k == 0 ? size_t{0}
                      : std::min(csi(count), static_cast<size_t>(count) *
                                                 (c.k > 0 ? 1U : 2U));
    };
    auto consider = [&](Choice c) {
      size_t scroll = choose(c);
      c.bound = sum(chosen, pen, end, cursor, ending, scroll);
      choices.push_back(c);
    };
    consider(Choice{0, 0, 0, 0});
    for (int top = 0; scrolls && top < rows_; ++top) {
      for (int bottom = top + 1; bottom < rows_; ++bottom) {
        int height = bottom - top + 1;
        for (int k = -height; k <= height; ++k) {
          if (k != 0) {
            consider(Choice{0, top, bottom, k});
          }
        }
      }
    }
    std::stable_sort(
        choices.begin(), choices.end(),
        [](const Choice& a, const Choice& b) { return a.bound < b.bound; });
    size_t best = SIZE_MAX;
    for (const Choice& c : choices) {
      if (c.bound >= best) {
        break;
      }
      size_t scroll = choose(c);
      size_t e = exact(chosen, pen, cursor, end, scroll);
      best = std::min(best, e);
    }
    return best;
  }

  // The floor of one choice, the cursor's places only where it was and
  // where the chosen rows' ways end.
  size_t exact(const std::vector<const Row*>& rows,
               const Pen& pen,
               const Cursor& cursor,
               const Cursor& end,
               size_t scroll) {
    std::fill(places_.begin(), places_.end(), 0);
    list_.clear();
    auto put = [this](Pos p) {
      if (marks(p.row, p.column)++ == 0) {
        list_.push_back(p);
      }
    };
    if (cursor.known) {
      put(Pos{cursor.row, cursor.column});
    }
    for (const Row* row : rows) {
      for (const Way& w : row->ways) {
        for (const Pos& e : w.ends) {
          put(e);
        }
      }
    }
    std::fill(reached_.begin(), reached_.end(), SIZE_MAX);
    auto reach_here = [this](Pos s, int own) {
      if (marks(s.row, s.column) > own) {
        return size_t{0};
      }
      // Each place once: many ways of a row start their runs alike.
      size_t& known =
          reached_[static_cast<size_t>(s.row * (columns_ + 1) + s.column)];
      if (known != SIZE_MAX) {
        return known;
      }
      size_t best = 3 + (s.row > 0 ? digits(s.row + 1) : 0) +
                    (s.column > 0 ? 1 + digits(s.column + 1) : 0);
      for (const Pos& p : list_) {
        if (p.row == s.row && p.column == s.column) {
          continue;  // only the way's own end is here
        }
        best = std::min(best, move(p, s));
      }
      known = best;
      return best;
    };
    size_t bytes = scroll;
    uint64_t looks = 0;
    bool changed = scroll > 0;
    for (const Row* row : rows) {
      looks |= row->looks;
      if (!row->changed) {
        continue;
      }
      changed = true;
      size_t least = SIZE_MAX;
      for (const Way& way : row->ways) {
        size_t b = way.bytes;
        for (const Pos& s : way.starts) {
          int own = 0;
          for (const Pos& e : way.ends) {
            own += e.row == s.row && e.column == s.column ? 1 : 0;
          }
          b += reach_here(s, own);
        }
        least = std::min(least, b);
      }
      bytes += least;
    }
    bool stays =
        cursor.known && cursor.row == end.row && cursor.column == end.column;
    if (changed || !stays) {
      bytes += reach_here(Pos{end.row, end.column}, 0);
    }
    return bytes + colours(looks, pen);
  }

  // The distinct looks that characters are written in, and backgrounds.
  void looks_of(const std::vector<Look>& want) {
    looks_.clear();
    backgrounds_.assign(1, -1);
    for (const Look& l : want) {
      if (std::find(backgrounds_.begin(), backgrounds_.end(), shown_bg(l)) ==
          backgrounds_.end()) {
        backgrounds_.push_back(shown_bg(l));
      }
      if (!blank(l) && looks_.size() < 64 && look_id(l) < 0) {
        looks_.push_back(l);
      }
    }
  }

  // -1 when not among the first 64 (a floor may count fewer looks).
  int look_id(const Look& l) const {
    for (size_t i = 0; i < looks_.size(); ++i) {
      const Look& k = looks_[i];
      if (k.fg == l.fg && k.bg == l.bg && k.bold == l.bold &&
          k.reverse == l.reverse) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // The cells of `want` that differ from `base`, and their runs.
  Way cells(const Look* base, const Look* want, int row) const {
    Way way;
    bool in_run = false;
    // The run of like changed cells that the last one began.
    size_t like = 0;
    size_t like_bytes = 0;
    auto end_like = [&] {
      size_t digits = like >= 100 ? 3 : like >= 10 ? 2 : 1;
      way.bytes += repeat_ ? std::min(like_bytes, 3 + digits) : like_bytes;
      like = 0;
      like_bytes = 0;
    };
    for (int c = 0; c < columns_; ++c) {
      bool change = !same_look(base[c], want[c]);
      if (like > 0 && !(change && same_look(want[c - 1], want[c]))) {
        end_like();
      }
      if (change) {
        ++like;
        like_bytes += blank(want[c]) ? 1 : glyph_bytes(want[c].ch);
        int id = blank(want[c]) ? -1 : look_id(want[c]);
        if (id >= 0) {
          way.looks |= uint64_t{1} << id;
        }
        if (!in_run) {
          way.starts.push_back(Pos{row, c});
        }
      } else if (in_run) {
        way.ends.push_back(Pos{row, c});
      }
      in_run = change;
    }
    if (like > 0) {
      end_like();
    }
    if (in_run) {
      way.ends.push_back(Pos{row, columns_});  // at the margin
    }
    return way;
  }

  // The ways to draw row `row` of `want` over `base`, added to `out`:
  // as it is, or erased first from the start of a run of blanks (an erase
  // from elsewhere does no better: a cell before such a start is written
  // again, one within it is blank already).
  void ways_of(const Look* base, const Look* want, int row, Row& out) const {
    if (!out.ways.empty() && !out.changed) {
      return;  // as it should be already, from another background
    }
    Way plain = cells(base, want, row);
    if (plain.starts.empty()) {
      out.ways.assign(1, plain);
      out.changed = false;
      return;
    }
    out.changed = true;
    out.ways.push_back(plain);
    std::vector<Look> erased(base, base + columns_);
    for (int e = 0; e < columns_; ++e) {
      const Look& w = want[e];
      if (!blank(w) || (e > 0 && blank(want[e - 1]) &&
                        shown_bg(want[e - 1]) == shown_bg(w))) {
        continue;
      }
      std::copy(base, base + columns_, erased.begin());
      std::fill(erased.begin() + e, erased.end(), blank_in(shown_bg(w)));
      Way way = cells(erased.data(), want, row);
      way.bytes += 3;
      way.starts.push_back(Pos{row, e});
      way.ends.push_back(Pos{row, e});
      out.ways.push_back(way);
    }
  }

  void mark(Pos p) {
    ++places_[static_cast<size_t>(p.row * (columns_ + 1) + p.column)];
  }
  int marks(int row, int column) const {
    if (row < 0 || row >= rows_ || column < 0 || column > columns_) {
      return 0;
    }
    return places_[static_cast<size_t>(row * (columns_ + 1) + column)];
  }
  int& marks(int row, int column) {
    return places_[static_cast<size_t>(row * (columns_ + 1) + column)];
  }

  // The fewest bytes of any move within a row, from column a to b.
  size_t across(int a, int b) const {
    if (a == b) {
      return 0;
    }
    size_t cha = csi(b + 1);
    // From the start of the row: CR, then tabs and cells written again.
    size_t tabs_from_0 = 1 + static_cast<size_t>(b / 8 + b % 8);
    size_t best = std::min(cha, b == 0 ? size_t{1} : tabs_from_0);
    if (b > a) {
      best = std::min({best, static_cast<size_t>(b - a), csi(b - a)});
      int stop = b - b % 8;
      if (stop > a) {
        best = std::min(best, static_cast<size_t>(stop / 8 - a / 8 + b % 8));
      }
    } else {
      best = std::min({best, static_cast<size_t>(a - b), csi(a - b)});
    }
    return best;
  }

  // The fewest bytes of any move from p to s.
  size_t move(Pos p, Pos s) const {
    if (p.column == columns_) {
      // At the margin, the next character wraps to the next row.
      if (s.row == p.row + 1 && s.column == 0) {
        return 0;
      }
      p.column = columns_ - 1;
    }
    if (p.row == s.row && p.column == s.column) {
      return 0;
    }
    size_t cup = 3 + (s.row > 0 ? digits(s.row + 1) : 0) +
                 (s.column > 0 ? 1 + digits(s.column + 1) : 0);
    int dr = s.row - p.row;
    size_t rows = 0;
    if (dr > 0) {
      rows = std::min({static_cast<size_t>(dr), csi(dr), csi(s.row + 1)});
    } else if (dr < 0) {
      rows = std::min({2 * static_cast<size_t>(-dr), csi(-dr), csi(s.row + 1)});
    }
    size_t best = std::min(cup, rows + across(p.column, s.column));
    if (dr == 1) {
      // Cells written through the margin.
      best =
          std::min(best, static_cast<size_t>(columns_ - p.column + s.column));
    }
    return best;
  }

  // The fewest bytes to bring the cursor to s from any place it could be;
  // `own` places are s's own way's end, which cannot lead to it.
  size_t reach(Pos s, bool anywhere, int own = 0) const {
    if (marks(s.row, s.column) > own) {
      return 0;
    }
    size_t at = static_cast<size_t>(s.row * (columns_ + 1) + s.column);
    if (own == 0 && anywhere && reached_[at] != SIZE_MAX) {
      return reached_[at];
    }
    size_t best = reach_anew(s, anywhere, own);
    if (own == 0 && anywhere) {
      reached_[at] = best;
    }
    return best;
  }

  size_t reach_anew(Pos s, bool anywhere, int own) const {
    size_t cup = 3 + (s.row > 0 ? digits(s.row + 1) : 0) +
                 (s.column > 0 ? 1 + digits(s.column + 1) : 0);
    size_t best = cup;
    if (!anywhere) {
      return best;
    }
    // Places more than three rows away need a CSI sequence of four bytes
    // or more (or CUP); nearer ones are each weighed.
    best = std::min({best, size_t{4}, csi(s.row + 1)});
    for (int r = std::max(0, s.row - 3); r <= std::min(rows_ - 1, s.row + 1);
         ++r) {
      for (int c = 0; c <= columns_; ++c) {
        int here = marks(r, c) - (r == s.row && c == s.column ? own : 0);
        if (here > 0) {
          best = std::min(best, move(Pos{r, c}, s));
        }
      }
    }
    return best;
  }

  // Each way's bytes with its moves, and the least.
  void weigh(Row& row) {
    row.bytes = SIZE_MAX;
    for (Way& way : row.ways) {
      size_t bytes = way.bytes;
      for (const Pos& s : way.starts) {
        // An erase starts and ends at one place: not its own way there.
        int own = 0;
        for (const Pos& e : way.ends) {
          own += e.row == s.row && e.column == s.column ? 1 : 0;
        }
        bytes += reach(s, true, own);
      }
      if (bytes < row.bytes) {
        row.bytes = bytes;
        row.looks = way.looks;
      }
    }
    // The looks every way needs: the characters a plain draw writes are
    // written by any way.
    row.looks = row.ways.front().looks;
  }

  size_t sum(const std::vector<const Row*>& rows,
             const Pen& pen,
             const Cursor& end,
             const Cursor& cursor,
             size_t ending,
             size_t scroll) const {
    size_t bytes = scroll;
    uint64_t looks = 0;
    bool changed = scroll > 0;
    for (const Row* row : rows) {
      bytes += row->bytes;
      looks |= row->looks;
      changed = changed || row->changed;
    }
    bool stays =
        cursor.known && cursor.row == end.row && cursor.column == end.column;
    bytes += changed || !stays ? ending : 0;
    return bytes + colours(looks, pen);
  }

  // Each look entered once, from the pen or from another look.
  size_t colours(uint64_t looks, const Pen& pen) const {
    size_t bytes = 0;
    for (size_t i = 0; i < looks_.size(); ++i) {
      if ((looks >> i & 1) == 0) {
        continue;
      }
      size_t best = sgr_to(pen, looks_[i]);
      for (size_t j = 0; j < looks_.size() && best > 0; ++j) {
        if (j != i && (looks >> j & 1) != 0) {
          const Look& l = looks_[j];
          best = std::min(best, sgr_to(Pen{l.fg, l.bg, l.bold, l.reverse, true},
                                       looks_[i]));
        }
      }
      bytes += best;
    }
    return bytes;
  }

  size_t index(int r, int c) const {
    return static_cast<size_t>(r * columns_ + c);
  }
  size_t slot(int i, int r, bool scrolls) const {
    return static_cast<size_t>(scrolls ? i * rows_ + r : r);
  }

  int rows_;
  int columns_;
  bool repeat_;
  std::vector<Look> looks_;
  std::vector<int> backgrounds_;
  std::vector<int> places_;
  std::vector<Pos> list_;
  mutable std::vector<size_t> reached_;
};

using docview::testing::colour_index;

}  // namespace

int main(int argc, char** argv) {
  bool repeat = argc == 2 && std::string(argv[1]) == "--rep";
  if (argc > 2 || (argc == 2 && !repeat)) {
    std::fprintf(stderr, "usage: screen_cost [--rep] < pieces\n");
    return 2;
  }
  int rows = 0;
  int columns = 0;
  if (!(std::cin >> rows >> columns) || rows <= 0 || columns <= 0) {
    std::fprintf(stderr, "usage: screen_cost [--rep] < pieces\n");
    return 2;
  }
  docview::testing::Emulator emu(rows, columns);
  Floor model(rows, columns, repeat);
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
