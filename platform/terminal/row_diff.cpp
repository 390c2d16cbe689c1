// SPDX-License-Identifier: MIT
#include "platform/terminal/row_diff.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace docview::writer {

RowDiff::RowDiff(const TermCaps& caps,
                 const CursorMoves& moves,
                 const ColourPen& colours,
                 const std::array<std::string, 256>& glyphs,
                 const std::string& codeset)
    : caps_(caps),
      moves_(moves),
      colours_(colours),
      glyphs_(glyphs, codeset),
      least_glyph_(glyphs_.least_byte_glyph()) {}

void RowDiff::resize(const ScreenSize& size) {
  size_ = size;
  auto cols = static_cast<size_t>(size_.cols);
  wanted_.assign(index(size_.rows, 0), Shown{kBlank, kKnown, 0});
  tail_start_.assign(static_cast<size_t>(size_.rows), -1);
  erased_row_.assign(cols, Shown{kBlank, kKnown, 0});
  counted_.clear();
  counted_.reserve(kCounted);
  counted_was_.assign(kCounted * cols, Shown{});
}

void RowDiff::looks_changed() {
  std::fill(tail_start_.begin(), tail_start_.end(), -1);
}

[[gnu::always_inline]] inline bool RowDiff::writable(int row,
                                                     int column) const {
  // Writing the bottom-right cell of a terminal that wraps at once would
  // scroll the whole screen.
  return !(row == size_.lines - 1 && column == size_.columns - 1 &&
           caps_.auto_margin() && !caps_.late_wrap());
}

[[gnu::always_inline]] inline void RowDiff::put(Pen& pen,
                                                Shown* shown,
                                                const Shown& t,
                                                ByteSink& out) const {
  // A blank needs only the background it shows.
  if (t.glyph != kBlank || !pen.style_known ||
      colours_.look(pen.attr) != colours_.look(t.attr)) {
    colours_.set_style(pen, t.attr, out);
  }
  int width = glyphs_.width(t.glyph);
  if (width == 0) {
    // A wide glyph's second cell, sent with its first.
    if (shown != nullptr) {
      *shown = t;
    }
    return;
  }
  out.add(glyphs_.text(t.glyph));
  if (shown != nullptr) {
    // A narrow glyph over the first half of a wide one blanks its second.
    if (pen.column + 1 < size_.cols && shown[1].glyph == GlyphTable::kTail) {
      shown[1].state = kUnknown;
    }
    *shown = t;
    if (width == 2 && pen.column + 1 < size_.cols) {
      shown[1] = Shown{GlyphTable::kTail, t.state, t.attr};
    }
  }
  if (glyphs_.disputed(t.glyph)) {
    // Terminals disagree on where this leaves the cursor: placed again.
    pen.row = -1;
    pen.column = -1;
    return;
  }
  pen.column += width;
  if (pen.column >= size_.columns) {
    // At the margin the terminals differ: wrapped, waiting or stuck. One
    // that waits for the next character (xenl) stays on the row.
    if (!(caps_.auto_margin() && caps_.late_wrap())) {
      pen.row = -1;
    }
    pen.column = -1;
  }
}

int RowDiff::next_change(const Shown* was,
                         const Shown* t,
                         int c,
                         int to,
                         Shown* now) const {
  constexpr size_t kSize = sizeof(Shown);
  // Most cells are as shown and their bytes equal: eight bytes at a time
  // to the first that differs, then the cell that holds it.
  const auto* a = reinterpret_cast<const unsigned char*>(was);
  const auto* b = reinterpret_cast<const unsigned char*>(t);
  size_t end = kSize * static_cast<size_t>(to);
  size_t i = kSize * static_cast<size_t>(c);
  while (i < end) {
    for (; i + 8 <= end; i += 8) {
      uint64_t x;
      uint64_t y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) {
        i += static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
        break;
      }
    }
    for (; i < end && a[i] == b[i]; ++i) {
    }
    if (i >= end) {
      break;
    }
    int cell = static_cast<int>(i / kSize);
    if (!colours_.same(was[cell], t[cell])) {
      return cell;
    }
    if (now != nullptr) {
      // Shown as the target, in the target's bytes from now on.
      now[cell] = t[cell];
    }
    i = kSize * static_cast<size_t>(cell + 1);
  }
  return to;
}

int RowDiff::tail_start(int row) const {
  int& start = tail_start_[static_cast<size_t>(row)];
  if (start < 0) {
    const Shown* t = wanted_row(row);
    int16_t look = colours_.look(t[size_.cols - 1].attr);
    start = size_.cols - 1;
    while (start > 0 && t[start - 1].glyph == kBlank &&
           colours_.look(t[start - 1].attr) == look) {
      --start;
    }
  }
  return start;
}

void RowDiff::reach(Pen& pen, Shown* now, int row, int c, ByteSink& out) const {
  if (pen.row == row && pen.column == c) {
    return;
  }
  const Shown* t = wanted_row(row);
  auto cell = [now](int k) { return now != nullptr ? now + k : nullptr; };
  if (pen.row == row && pen.column >= 0 && pen.column < c &&
      static_cast<size_t>(c - pen.column) < moves_.least_right()) {
    // A gap of a few cells: written again in fewer bytes than any move
    // would take, it needs no weighing.
    Pen over = pen;
    ByteSink rewrite;
    for (int k = pen.column; k < c; ++k) {
      put(over, nullptr, t[k], rewrite);
    }
    if (rewrite.size() < moves_.least_right()) {
      for (int k = pen.column; k < c; ++k) {
        put(pen, cell(k), t[k], out);
      }
      return;
    }
  }
  CursorMoves::Move jump = moves_.best(pen, row, c);
  // Or a shorter way to an earlier cell of the row (the start of the next
  // row is a CR LF away), then the cells in between written again.
  Pen over = pen;
  size_t again = 0;
  if (pen.row == row && pen.column >= 0 && pen.column < c) {
    // from here
  } else if (c > 0 && static_cast<size_t>(c) <= jump.length) {
    again = moves_.best(over, row, 0).length;
    over.row = row;
    over.column = 0;
  } else {
    over.row = -1;
  }
  if (over.row == row && over.column >= 0 && over.column < c &&
      static_cast<size_t>(c - over.column) + again < jump.length) {
    int start = over.column;
    ByteSink rewrite;
    for (int k = start; k < c; ++k) {
      put(over, nullptr, t[k], rewrite);
    }
    again += rewrite.size();
    if (again < jump.length && over.row == row && over.column == c) {
      moves_.go(pen, row, start, out);
      for (int k = start; k < c; ++k) {
        put(pen, cell(k), t[k], out);
      }
      return;
    }
  }
  moves_.emit(jump, pen, row, c, out);
  pen.row = row;
  pen.column = c;
}

void RowDiff::draw_row(Pen& pen,
                       const Shown* was,
                       Shown* now,
                       int row,
                       int from,
                       int to,
                       ByteSink& out) const {
  if (now != nullptr || !out.counting() || from >= to) {
    draw_cells(pen, was, now, row, from, to, out);
    return;
  }
  // Counted only: the ways of drawing weigh the same cells from the same
  // pen over again, which the counts of this frame answer.
  size_t segment = sizeof(Shown) * static_cast<size_t>(to - from);
  for (const Counted& c : counted_) {
    if (c.row == row && c.from == from && c.to == to && c.before == pen &&
        std::memcmp(&counted_was_[index(c.slot, from)], was + from, segment) ==
            0) {
      out.add_count(c.bytes);
      pen = c.after;
      return;
    }
  }
  Counted c{row, from, to, pen, pen, 0, 0};
  ByteSink bytes;
  draw_cells(pen, was, nullptr, row, from, to, bytes);
  out.add_count(bytes.size());
  if (counted_.size() == kCounted) {
    return;
  }
  c.after = pen;
  c.bytes = bytes.size();
  c.slot = static_cast<int>(counted_.size());
  std::memcpy(&counted_was_[index(c.slot, from)], was + from, segment);
  counted_.push_back(c);
}

void RowDiff::draw_cells(Pen& pen,
                         const Shown* was,
                         Shown* now,
                         int row,
                         int from,
                         int to,
                         ByteSink& out) const {
  const Shown* t = wanted_row(row);
  int unwritable = writable(row, size_.cols - 1) ? -1 : size_.cols - 1;
  // The next cell that changes: mostly the very next one.
  auto next = [&](int c) {
    if (c < to && std::memcmp(&was[c], &t[c], sizeof(Shown)) != 0 &&
        !colours_.same(was[c], t[c])) {
      return c;
    }
    return next_change(was, t, c, to, now);
  };
  for (int c = next(from); c < to; c = next(c + 1)) {
    if (c == unwritable) {
      continue;
    }
    if (t[c].glyph == GlyphTable::kTail && c > 0 &&
        glyphs_.width(t[c - 1].glyph) == 2) {
      // A wide glyph's second cell is drawn by drawing its first.
      --c;
    }
    if (pen.row == row && pen.column >= 0 && pen.column < c &&
        static_cast<size_t>(c - pen.column) < moves_.least_right() &&
        pen.style_known) {
      // Mostly a cell or two as shown, in the pen's colours: written again,
      // fewer bytes than any move (what reach() finds, found sooner).
      size_t again = 0;
      int k = pen.column;
      for (; k < c; ++k) {
        const Shown& g = t[k];
        if (g.attr != pen.attr &&
            !(g.glyph == kBlank &&
              colours_.look(g.attr) == colours_.look(pen.attr))) {
          break;
        }
        again += glyphs_.text(g.glyph).size();
      }
      if (k == c && again < moves_.least_right()) {
        for (k = pen.column; k < c; ++k) {
          put(pen, now != nullptr ? now + k : nullptr, t[k], out);
        }
      }
    }
    if (pen.row != row || pen.column != c) {
      reach(pen, now, row, c, out);
    }
    int run = repeat_ ? repeat_run(was, t, c, to) : 0;
    put(pen, now != nullptr ? now + c : nullptr, t[c], out);
    if (run > 0) {
      // The pen and the shown cells as if each had been written.
      std::string_view more = caps_.repeat_after(run);
      out.add(more.data(), more.size());
      ByteSink unsent;
      for (int k = c + 1; k <= c + run; ++k) {
        put(pen, now != nullptr ? now + k : nullptr, t[k], unsent);
      }
      c += run;
    }
    if (glyphs_.width(t[c].glyph) == 2) {
      ++c;
    }
  }
}

int RowDiff::repeat_run(const Shown* was, const Shown* t, int c, int to) const {
  const Shown& g = t[c];
  // One narrow ASCII character: xterm (patch 379) repeats a blank, which
  // the probe asks about, but leaves box lines it should repeat blank.
  if (g.glyph == GlyphTable::kTail || glyphs_.width(g.glyph) != 1 ||
      glyphs_.disputed(g.glyph)) {
    return 0;
  }
  std::string_view text = glyphs_.text(g.glyph);
  if (text.size() != 1 || text[0] < 0x20 || text[0] > 0x7E) {
    return 0;
  }
  // The cells right after it that change to the very same cell, ending
  // short of the last two columns: a terminal that repeats (libvterm
  // 0.1.4) wraps the next character once a repeat has left the cursor on
  // the last column.
  int end = std::min(to, size_.columns - 2);
  int k = c + 1;
  while (k < end && ColourPen::same_character(t[k], g) &&
         !colours_.same(was[k], t[k])) {
    ++k;
  }
  int run = k - c - 1;
  if (run < 1 || caps_.repeat_after(run).size() >=
                     text.size() * static_cast<size_t>(run)) {
    return 0;
  }
  return run;
}

int RowDiff::first_change(const Shown* was, int row, int& from) const {
  from = -1;
  const Shown* t = wanted_row(row);
  // Most rows are as shown: a known cell and its target are then the
  // same bytes.
  if (std::memcmp(was, t, sizeof(Shown) * static_cast<size_t>(size_.cols)) ==
      0) {
    return -1;
  }
  int first = next_change(was, t, 0, size_.cols);
  if (first < size_.cols && !writable(row, first)) {
    first = next_change(was, t, first + 1, size_.cols);
  }
  if (first >= size_.cols) {
    return -2;  // as the target shows, in other bytes
  }
  // Where the row ends in blanks that an erase to the end of the line can
  // draw: from the first of them that changes.
  const Shown& tail = t[size_.cols - 1];
  if (tail.glyph == kBlank && colours_.erase_draws(tail.attr)) {
    int c = next_change(was, t, std::max(tail_start(row), first), size_.cols);
    from = c < size_.cols ? c : -1;
  }
  return first;
}

void RowDiff::diff_row(Pen& pen,
                       const Shown* was,
                       Shown* now,
                       int row,
                       ByteSink& out) const {
  int from = -1;
  int first = first_change(was, row, from);
  const Shown* t = wanted_row(row);
  size_t width = sizeof(Shown) * static_cast<size_t>(size_.cols);
  if (first == -2 && now != nullptr) {
    std::memcpy(now, t, width);
  }
  if (first < 0) {
    return;
  }
  if (erase_first(row, first)) {
    // A row that starts with blanks to change (a centred heading over
    // text): erased from there, then its characters drawn, if fewer bytes.
    uint8_t tail_attr = t[size_.cols - 1].attr;
    Pen erase = pen;
    ByteSink erase_bytes;
    reach(erase, nullptr, row, first, erase_bytes);
    colours_.prepare_erase(erase, tail_attr, erase_bytes);
    erase_bytes.add(caps_.erase_line());
    Shown blank = colours_.erased(erase);
    std::fill(erased_row_.begin(), erased_row_.end(), blank);
    draw_row(erase, erased_row_.data(), nullptr, row, first, size_.cols,
             erase_bytes);
    Pen draw = pen;
    ByteSink draw_bytes;
    finish_row(draw, was, nullptr, row, first, from, draw_bytes);
    if (erase_bytes.size() < draw_bytes.size()) {
      reach(pen, now, row, first, out);
      colours_.prepare_erase(pen, tail_attr, out);
      out.add(caps_.erase_line());
      if (now != nullptr) {
        std::fill(now + first, now + size_.cols, blank);
      }
      draw_row(pen, now != nullptr ? now : erased_row_.data(), now, row, first,
               size_.cols, out);
      return;
    }
  }
  finish_row(pen, was, now, row, first, from, out);
}

size_t RowDiff::glyph_floor(const Shown* was, int row, size_t enough) const {
  const Shown* t = wanted_row(row);
  if (std::memcmp(was, t, sizeof(Shown) * static_cast<size_t>(size_.cols)) ==
      0) {
    return 0;
  }
  int unwritable = writable(row, size_.cols - 1) ? -1 : size_.cols - 1;
  size_t n = 0;
  for (int c = 0; c < size_.cols && n < enough; ++c) {
    if (t[c].glyph != kBlank && c != unwritable &&
        !ColourPen::same_character(was[c], t[c])) {
      n += glyphs_.text(t[c].glyph).size();
    }
  }
  return n;
}

bool RowDiff::erase_first(int row, int first) const {
  const Shown* t = wanted_row(row);
  const Shown& tail = t[size_.cols - 1];
  return t[first].glyph == kBlank && tail.glyph == kBlank &&
         colours_.erase_draws(tail.attr);
}

void RowDiff::finish_row(Pen& pen,
                         const Shown* was,
                         Shown* now,
                         int row,
                         int first,
                         int from,
                         ByteSink& out) const {
  if (from < 0) {
    draw_row(pen, was, now, row, first, size_.cols, out);
    return;
  }
  draw_row(pen, was, now, row, first, from, out);
  // The rest drawn, or erased, whichever is fewer bytes.
  const Shown* t = wanted_row(row);
  uint8_t tail_attr = t[size_.cols - 1].attr;
  Pen erase = pen;
  ByteSink erase_bytes;
  reach(erase, nullptr, row, from, erase_bytes);
  colours_.prepare_erase(erase, tail_attr, erase_bytes);
  erase_bytes.add(caps_.erase_line());
  // Drawing takes a glyph at least for each cell that changes.
  size_t changed = 0;
  int unwritable = writable(row, size_.cols - 1) ? -1 : size_.cols - 1;
  for (int c = from; c < size_.cols && changed <= erase_bytes.size();
       c = next_change(was, t, c + 1, size_.cols)) {
    changed += c != unwritable ? least_glyph_ : 0;
  }
  // On the cursor's row the move to it counts too: drawing to the margin
  // leaves the pen where a move back costs more.
  bool cursor_row = row == cursor_row_;
  bool erase_wins = !cursor_row && changed > erase_bytes.size();
  if (!erase_wins) {
    Pen draw = pen;
    ByteSink draw_bytes;
    draw_row(draw, was, nullptr, row, from, size_.cols, draw_bytes);
    size_t erase_total = erase_bytes.size();
    size_t draw_total = draw_bytes.size();
    if (cursor_row) {
      erase.column = from;
      erase_total += moves_.best(erase, cursor_row_, cursor_column_).length;
      draw_total += moves_.best(draw, cursor_row_, cursor_column_).length;
    }
    erase_wins = erase_total < draw_total;
  }
  if (erase_wins) {
    reach(pen, now, row, from, out);
    colours_.prepare_erase(pen, tail_attr, out);
    out.add(caps_.erase_line());
    if (now != nullptr) {
      Shown blank = colours_.erased(pen);
      for (int c = from; c < size_.cols; ++c) {
        now[c] = colours_.same(blank, t[c]) ? t[c] : blank;
      }
    }
  } else {
    draw_row(pen, was, now, row, from, size_.cols, out);
  }
}

void RowDiff::place_cursor(Pen& pen, ByteSink& out) const {
  if (cursor_row_ >= 0) {
    moves_.go(pen, cursor_row_, cursor_column_, out);
  }
}

}  // namespace docview::writer
