// SPDX-License-Identifier: MIT
// The cursor moves a terminal has, weighed in bytes: the shortest from the
// pen's place to a cell, and its bytes.
#pragma once

#include <cstddef>

#include "platform/terminal/frame_bytes.h"
#include "platform/terminal/screen_cells.h"
#include "platform/terminal/terminal_caps.h"

namespace docview::writer {

class CursorMoves {
 public:
  enum class Kind {
    none,
    cursor_to,
    home,
    column_to,
    right_by,
    forward,
    left_by,
    backward,
    carriage_return,
    return_right,
    row_to,
    down,
    return_down,
  };
  struct Move {
    Kind kind;
    size_t length;
  };

  explicit CursorMoves(const TermCaps& caps);
  void set_lines(int lines) { lines_ = lines; }

  // The shortest move from the pen's place to (row, column).
  Move best(const Pen& pen, int row, int column) const;
  void emit(const Move& m,
            const Pen& pen,
            int row,
            int column,
            ByteSink& out) const;
  // The shortest move, sent, and the pen there.
  void go(Pen& pen, int row, int column, ByteSink& out) const;
  // The scroll region set to the whole screen.
  void whole_region(ByteSink& out) const;
  // The fewest bytes any move to the right along a row takes.
  size_t least_right() const { return least_right_; }

 private:
  const TermCaps& caps_;
  int lines_ = 1;
  size_t least_right_ = 0;
};

}  // namespace docview::writer
