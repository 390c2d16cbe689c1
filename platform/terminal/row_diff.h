// SPDX-License-Identifier: MIT
// The rows the terminal should show, and the fewest bytes that draw one
// over what the terminal shows: cells that changed, the ones between
// written again where that beats a move, a blank tail erased where that
// beats drawing it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/terminal/colour_pen.h"
#include "platform/terminal/cursor_moves.h"
#include "platform/terminal/frame_bytes.h"
#include "platform/terminal/glyph_table.h"
#include "platform/terminal/screen_cells.h"
#include "platform/terminal/terminal_caps.h"

namespace docview::writer {

class RowDiff {
 public:
  RowDiff(const TermCaps& caps,
          const CursorMoves& moves,
          const ColourPen& colours,
          const std::array<std::string, 256>& glyphs,
          const std::string& codeset = "UTF-8");

  void resize(const ScreenSize& size);
  GlyphTable& glyphs() { return glyphs_; }
  const ScreenSize& size() const { return size_; }

  // The rows wanted. A row changed through wanted_row() must be told of.
  Shown* wanted_row(int row) { return &wanted_[index(row, 0)]; }
  const Shown* wanted_row(int row) const { return &wanted_[index(row, 0)]; }
  const Shown* wanted() const { return wanted_.data(); }
  // A new frame: the counts of drawing kept for the last one no longer hold.
  void new_frame() const { counted_.clear(); }
  void row_changed(int row) { tail_start_[static_cast<size_t>(row)] = -1; }
  // The wanted rows exchanged for others of the same size, whose rows are
  // then all set (and those that changed told of).
  void swap_wanted(std::vector<Shown>& rows) { wanted_.swap(rows); }
  void looks_changed();
  // The cursor's place when the frame is drawn (row -1: hidden).
  void set_cursor(int row, int column) {
    cursor_row_ = row;
    cursor_column_ = column;
  }
  int cursor_row() const { return cursor_row_; }
  // Runs of one character sent as the terminal's repeat (rep) where that
  // is fewer bytes: only once the terminal has shown it repeats.
  void set_repeat(bool on) { repeat_ = on && caps_.has_repeat(); }
  bool repeat() const { return repeat_; }

  // These add to `out`, keep `pen` true to the terminal and, given the
  // shown cells, leave them as the terminal then shows them.
  //
  // `was`: the row as the terminal shows it; `now`, when not null, is
  // updated as drawn (it may be `was`).
  void diff_row(Pen& pen,
                const Shown* was,
                Shown* now,
                int row,
                ByteSink& out) const;
  void draw_row(Pen& pen,
                const Shown* was,
                Shown* now,
                int row,
                int from,
                int to,
                ByteSink& out) const;
  // The first cell of the row to draw (-1: none; -2: none, though the
  // row's bytes differ), and in `from` the first changed cell of its blank
  // tail that an erase could draw (-1: none).
  int first_change(const Shown* was, int row, int& from) const;
  // diff_row from cell `first` on.
  void finish_row(Pen& pen,
                  const Shown* was,
                  Shown* now,
                  int row,
                  int first,
                  int from,
                  ByteSink& out) const;
  // A floor under the bytes of drawing the row over `was` without moving
  // it: the glyphs of the characters it must show that it does not, which
  // only writing them shows. Counting stops once at `enough`.
  size_t glyph_floor(const Shown* was, int row, size_t enough) const;
  // Whether the row may be erased from its first change before drawing.
  bool erase_first(int row, int first) const;
  void place_cursor(Pen& pen, ByteSink& out) const;

 private:
  size_t index(int row, int column) const {
    return static_cast<size_t>(row) * static_cast<size_t>(size_.cols) +
           static_cast<size_t>(column);
  }
  bool writable(int row, int column) const;
  void draw_cells(Pen& pen,
                  const Shown* was,
                  Shown* now,
                  int row,
                  int from,
                  int to,
                  ByteSink& out) const;
  void put(Pen& pen, Shown* shown, const Shown& t, ByteSink& out) const;
  // The pen to cell c of the row: moved there, or the cells before it
  // written again where that is fewer bytes.
  void reach(Pen& pen, Shown* now, int row, int c, ByteSink& out) const;
  // The first cell from c (before `to`) that is not as the target, or `to`.
  // Cells passed over that show as the target in other bytes take the
  // target's bytes in `now`, when given.
  int next_change(const Shown* was,
                  const Shown* t,
                  int c,
                  int to,
                  Shown* now = nullptr) const;
  // How many cells after c that draw_cells would draw next show t[c]'s
  // character again, when sending them as a repeat is fewer bytes (else 0).
  int repeat_run(const Shown* was, const Shown* t, int c, int to) const;
  // Where the row's run of like blanks at its end starts.
  int tail_start(int row) const;

  const TermCaps& caps_;
  const CursorMoves& moves_;
  const ColourPen& colours_;
  GlyphTable glyphs_;
  size_t least_glyph_ = 0;  // the fewest bytes of any glyph
  ScreenSize size_;
  std::vector<Shown> wanted_;
  // Where each wanted row's blank tail starts (-1: not known yet).
  mutable std::vector<int> tail_start_;
  mutable std::vector<Shown> erased_row_;
  // draw_row's counts within a frame: the cells from..to of a row drawn
  // from pen `before` over the shown cells kept in counted_was_ (row
  // `slot`) take `bytes` and leave the pen `after`.
  struct Counted {
    int row, from, to;
    Pen before, after;
    size_t bytes;
    int slot;
  };
  static constexpr size_t kCounted = 16;
  mutable std::vector<Counted> counted_;
  mutable std::vector<Shown> counted_was_;
  int cursor_row_ = -1;
  int cursor_column_ = 0;
  bool repeat_ = false;
};

}  // namespace docview::writer
