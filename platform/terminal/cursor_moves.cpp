// SPDX-License-Identifier: MIT
#include "platform/terminal/cursor_moves.h"

#include <algorithm>
#include <cstdint>

namespace docview::writer {

CursorMoves::CursorMoves(const TermCaps& caps) : caps_(caps) {
  using P = TermCaps::Param;
  // Stays at SIZE_MAX when the terminal has no move to the right. A length of 0 stands for a
  // missing capability and must not become the minimum.
  least_right_ = SIZE_MAX;
  auto least = [this](size_t n) {
    if (n != 0) {
      least_right_ = std::min(least_right_, n);
    }
  };
  least(caps_.least_length(P::cursor_to));
  least(caps_.least_length(P::column_to));
  least(caps_.least_length(P::right_by));
  least(caps_.forward().size());
  if (!caps_.carriage_return().empty() && caps_.has(P::right_by)) {
    least(caps_.carriage_return().size() + caps_.least_length(P::right_by));
  }
}

CursorMoves::Move CursorMoves::best(const Pen& pen, int row, int column) const {
  if (pen.row == row && pen.column == column) {
    return {Kind::none, 0};
  }
  using P = TermCaps::Param;
  // The fallback, taken without a check: it has to exist, since nothing is shorter than a length
  // of 0. Later candidates must be strictly shorter, so on a tie the one considered first stays.
  Move best{Kind::cursor_to, caps_.length(P::cursor_to, row, column)};
  auto consider = [&best](Kind kind, size_t length) {
    if (length != 0 && length < best.length) {
      best = {kind, length};
    }
  };
  if (row == 0 && column == 0) {
    consider(Kind::home, caps_.home().size());
  }
  const std::string& cr = caps_.carriage_return();
  if (pen.row == row && pen.column >= 0) {
    // Never 0 here, as the pen would already be in place. Three one-byte backspaces beat the four
    // bytes of "\033[3D", while four only tie with "\033[4D" and lose.
    int d = column - pen.column;
    consider(Kind::column_to, caps_.length(P::column_to, column));
    // Repeated one-column moves, for short distances.
    if (d > 0) {
      consider(Kind::right_by, caps_.length(P::right_by, d));
      if (d <= 8) {
        consider(Kind::forward,
                 caps_.forward().size() * static_cast<size_t>(d));
      }
    } else {
      consider(Kind::left_by, caps_.length(P::left_by, -d));
      if (-d <= 8) {
        consider(Kind::backward,
                 caps_.backward().size() * static_cast<size_t>(-d));
      }
    }
    if (!cr.empty()) {
      if (column == 0) {
        consider(Kind::carriage_return, cr.size());
      } else if (size_t right = caps_.length(P::right_by, column)) {
        // The test for 0 matters: without it a terminal lacking right_by would be offered a bare
        // carriage return for a column other than 0.
        consider(Kind::return_right, cr.size() + right);
      }
    }
  }
  if (pen.row == row && pen.column < 0) {
    // Waiting at the margin: only moves to a column of their own.
    consider(Kind::column_to, caps_.length(P::column_to, column));
    if (!cr.empty() && column == 0) {
      consider(Kind::carriage_return, cr.size());
    }
  }
  if (pen.column == column && pen.row >= 0) {
    consider(Kind::row_to, caps_.length(P::row_to, row));
  }
  // One row down: a line feed, where it cannot scroll (not on the scroll
  // region's last row, nor the screen's).
  const std::string& down = caps_.down();
  // A negative region_top means that the region is unknown, so a line feed might scroll. Until
  // set_lines is called lines_ is 1, which also rules this move out.
  if (row == pen.row + 1 && pen.row >= 0 && pen.region_top >= 0 &&
      pen.row != pen.region_bottom && row < lines_ && !down.empty()) {
    if (pen.column == column) {
      consider(Kind::down, down.size());
    } else if (column == 0 && !cr.empty()) {
      consider(Kind::return_down, cr.size() + down.size());
    }
  }
  return best;
}

// Needs the same pen and target that best() was given, since the distances are worked out again
// from them; m.length is not read. The pen itself is not moved.
void CursorMoves::emit(const Move& m,
                       const Pen& pen,
                       int row,
                       int column,
                       ByteSink& out) const {
  using P = TermCaps::Param;
  auto repeat = [&out](const std::string& one, int n) {
    for (int i = 0; i < n; ++i) {
      out.add(one);
    }
  };
  switch (m.kind) {
    case Kind::none:
      break;
    case Kind::cursor_to:
      out.cap(caps_, P::cursor_to, row, column);
      break;
    case Kind::home:
      out.add(caps_.home());
      break;
    case Kind::column_to:
      out.cap(caps_, P::column_to, column);
      break;
    case Kind::right_by:
      out.cap(caps_, P::right_by, column - pen.column);
      break;
    case Kind::forward:
      repeat(caps_.forward(), column - pen.column);
      break;
    case Kind::left_by:
      out.cap(caps_, P::left_by, pen.column - column);
      break;
    case Kind::backward:
      repeat(caps_.backward(), pen.column - column);
      break;
    case Kind::carriage_return:
      out.add(caps_.carriage_return());
      break;
    case Kind::return_right:
      out.add(caps_.carriage_return());
      out.cap(caps_, P::right_by, column);
      break;
    case Kind::row_to:
      out.cap(caps_, P::row_to, row);
      break;
    case Kind::down:
      out.add(caps_.down());
      break;
    case Kind::return_down:
      // The return goes first, but both orders end in column 0 of the next row, and the length was
      // counted as the sum of the two.
      out.add(caps_.carriage_return());
      out.add(caps_.down());
      break;
  }
}

// No pen is passed in, so the caller has to record the new region, and the cursor's place if the
// terminal moves it.
void CursorMoves::whole_region(ByteSink& out) const {
  if (caps_.ansi_scroll_region()) {
    out.add("\033[r", 3);  // ECMA-48's defaults: the whole screen
  } else {
    // Rows count from 0, so 24 lines give 0 and 23; set_lines has to come first.
    out.cap(caps_, TermCaps::Param::scroll_region, 0, lines_ - 1);
  }
}

void CursorMoves::go(Pen& pen, int row, int column, ByteSink& out) const {
  // Sent before the pen is updated, because relative moves are measured from its old place.
  emit(best(pen, row, column), pen, row, column, out);
  pen.row = row;
  pen.column = column;
}

}  // namespace docview::writer
