// SPDX-License-Identifier: MIT
// The console operations over an 80x25 grid of {character, attribute}
// cells and a cursor. Front ends (a terminal, a scripted test console)
// derive from this and add read_key; the effects are implemented once here.
#pragma once

#include <stdint.h>

#include "console/console_services.h"
#include "console/key.h"

namespace docview {

#if defined(DOCVIEW_WORD_16) || defined(DOCVIEW_CELLS_8)
struct Cell {
  uint8_t ch;
  uint8_t attr;
};
#else
// What `ch` holds. A byte is code page 437, drawn as it always was; a code
// point or a cluster is UTF-8 document text, the cluster by the image
// address of its `length` bytes. The flags above say how it sits.
enum CellKind : uint8_t {
  kByteCell = 0,
  kCodePointCell = 1,
  kClusterCell = 2,
  kKindMask = 0x03,
  kWideCell = 0x10,      // the first of two cells
  kTailCell = 0x20,      // the second cell of a wide one: nothing of its own
  kDisputedCell = 0x40,  // terminals disagree on its width
};

struct Cell {
  uint32_t ch;
  uint8_t attr;
  uint8_t kind = kByteCell;
  uint16_t length = 0;
  bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 8);
#endif

class CellConsole {
 public:
  static constexpr int kRows = kScreenRows;
  static constexpr int kColumns = kScreenColumns;

  CellConsole() { clear(); }

  // Blank screen in grey on black, cursor home: a freshly set text mode.
  void clear() {
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        cells_[r][c] = Cell{0x20, kGreyOnBlack};
      }
    }
    cursor_ = CursorPos{0, 0};
  }

  void set_cursor(uint8_t row, uint8_t column) {
    cursor_.row = row < kRows ? row : kRows - 1;
    cursor_.column = column < kColumns ? column : kColumns - 1;
  }
  CursorPos get_cursor() const { return cursor_; }

  // Window rows move up by count; count 0 (or count beyond the window's
  // height) blanks the whole window in the fill attribute.
  void scroll_window_up(uint8_t count,
                        uint8_t top,
                        uint8_t left,
                        uint8_t bottom,
                        uint8_t right,
                        uint8_t fill) {
    scroll_window(count, top, left, bottom, right, fill, 1);
  }

  // Window rows move down by count; count 0 blanks the whole window.
  void scroll_window_down(uint8_t count,
                          uint8_t top,
                          uint8_t left,
                          uint8_t bottom,
                          uint8_t right,
                          uint8_t fill) {
    scroll_window(count, top, left, bottom, right, fill, -1);
  }

  // Count copies from the cursor on, continuing on the following rows as
  // the PC does; the cursor does not move.
  void write_cells(uint8_t ch, uint8_t attr, uint16_t count) {
    int index = cursor_.row * kColumns + cursor_.column;
    for (uint16_t i = 0; i < count && index < kRows * kColumns; ++i, ++index) {
      cells_[index / kColumns][index % kColumns] = Cell{ch, attr};
    }
  }

  // Teletype output: the cell keeps its attribute; CR, LF, BS and BEL act
  // as controls; the screen scrolls when the cursor leaves the last row.
  void teletype_char(uint8_t ch) {
    switch (ch) {
      case 0x07:
        return;
      case 0x08:
        if (cursor_.column > 0) {
          --cursor_.column;
        }
        return;
      case 0x0D:
        cursor_.column = 0;
        return;
      case 0x0A:
        line_feed();
        return;
      default:
        set_byte(cells_[cursor_.row][cursor_.column], ch);
        if (++cursor_.column == kColumns) {
          cursor_.column = 0;
          line_feed();
        }
        return;
    }
  }

  const Cell& cell(int row, int column) const { return cells_[row][column]; }

#if !defined(DOCVIEW_WORD_16) && !defined(DOCVIEW_CELLS_8)
  // A cell of UTF-8 text at the cursor, with its tail cell when it is wide;
  // the cursor does not move. The caller leaves room for the tail.
  void put_cell(const Cell& cell) {
    int row = cursor_.row;
    int column = cursor_.column;
    cells_[row][column] = cell;
    if ((cell.kind & kWideCell) != 0 && column + 1 < kColumns) {
      Cell tail = cell;
      tail.kind = static_cast<uint8_t>((cell.kind & kKindMask) | kTailCell);
      cells_[row][column + 1] = tail;
    }
  }
#endif

 protected:
  Cell cells_[kRows][kColumns];
  CursorPos cursor_;

 private:
  static bool clip_window(uint8_t& top,
                          uint8_t& left,
                          uint8_t& bottom,
                          uint8_t& right) {
    if (bottom >= kRows) {
      bottom = kRows - 1;
    }
    if (right >= kColumns) {
      right = kColumns - 1;
    }
    return top <= bottom && left <= right;
  }

  // Rows move by count towards the top (direction 1) or the bottom (-1),
  // copied in an order that never overwrites a row before it is read.
  void scroll_window(uint8_t count,
                     uint8_t top,
                     uint8_t left,
                     uint8_t bottom,
                     uint8_t right,
                     uint8_t fill,
                     int direction) {
    if (!clip_window(top, left, bottom, right)) {
      return;
    }
    int height = bottom - top + 1;
    int shift = count == 0 || count >= height ? height : count;
    for (int i = 0; i < height; ++i) {
      int r = direction > 0 ? top + i : bottom - i;
      int from = r + direction * shift;
      // A whole row at a time: a frame's scroll is thousands of cells.
      if (from >= top && from <= bottom) {
        __builtin_memcpy(
            &cells_[r][left], &cells_[from][left],
            sizeof(Cell) * static_cast<unsigned>(right - left + 1));
      } else {
        for (int c = left; c <= right; ++c) {
          cells_[r][c] = Cell{0x20, fill};
        }
      }
    }
  }

  static void set_byte(Cell& cell, uint8_t ch) {
    cell.ch = ch;
#if !defined(DOCVIEW_WORD_16) && !defined(DOCVIEW_CELLS_8)
    cell.kind = kByteCell;
    cell.length = 0;
#endif
  }

  void line_feed() {
    if (cursor_.row + 1 < kRows) {
      ++cursor_.row;
      return;
    }
    // The new bottom row takes the attribute of the cell under the cursor.
    uint8_t fill = cells_[cursor_.row][cursor_.column].attr;
    scroll_window_up(1, 0, 0, kRows - 1, kColumns - 1, fill);
  }
};

}  // namespace docview
