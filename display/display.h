// SPDX-License-Identifier: MIT
// The title row, the 23 text rows with their tilde markup, the status row
// and the one-line scrolls of the text rows.
#pragma once

#include <stdint.h>

#include "console/console_services.h"
#include "document/document_image.h"
#include "document/markup.h"
#include "viewer/viewer.h"
#if !defined(DOCVIEW_WORD_16) && !defined(DOCVIEW_CELLS_8)
#include "console/cell_console.h"
#include "document/unicode.h"
#endif

namespace docview {

inline constexpr uint8_t kTitleRow = 0;
inline constexpr uint8_t kFirstTextRow = 1;
inline constexpr uint8_t kLastTextRow = 23;
inline constexpr uint8_t kStatusRow = kLastRow;
inline constexpr int kTextRows = kLastTextRow - kFirstTextRow + 1;
// The title and status rows' own attribute, never the text's; not the
// grey on black of a freshly cleared screen.
inline constexpr uint8_t kTitleStatusAttribute = kWhiteOnBlack;
static_assert(kTextRows == 23 && kStatusRow == 24);

inline constexpr int kStatusRowDigits = 67;  // four digits of Row
inline constexpr int kStatusColDigits = 76;  // three digits of Col

// The status row as it stands before the first drawing.
inline constexpr uint8_t kStatusLineTemplate[kScreenColumns + 1] =
    "Esc=Quit,T=Print,F=Find,C=Cont,Keys=\x18,\x19,\x1A,\x1B"
    ",PgUp,PgDn,Home,End,Row=0000,Col=000 ";
static_assert(kStatusLineTemplate[kStatusRowDigits - 1] == '=' &&
              kStatusLineTemplate[kStatusColDigits - 1] == '=');

template <ViewerContext V>
void reset_status_line(V& v) {
  for (int i = 0; i < kScreenColumns; ++i) {
    v.status_line[i] = kStatusLineTemplate[i];
  }
}

template <ViewerContext V>
void draw_title(V& v) {
  v.console.scroll_window_down(0, kFirstTextRow, 0, kLastTextRow, kLastColumn,
                               v.text_attribute);
  for (uint8_t column = 0; column < kScreenColumns; ++column) {
    v.console.set_cursor(kTitleRow, column);
    v.console.write_cells(v.doc.title(column), kTitleStatusAttribute, 1);
  }
}

#if !defined(DOCVIEW_WORD_16) && !defined(DOCVIEW_CELLS_8)
// The cell of a cluster that starts at `at` in a UTF-8 text.
inline Cell cluster_cell(const unicode::Cluster& c, Address at, uint8_t attr) {
  Cell cell{c.single ? c.first : at, attr};
  cell.kind = c.single ? kCodePointCell : kClusterCell;
  cell.length = c.single ? 0 : static_cast<uint16_t>(c.length);
  if (c.width == 2) {
    cell.kind |= kWideCell;
  }
  if (c.disputed) {
    cell.kind |= kDisputedCell;
  }
  return cell;
}

// draw_line for a UTF-8 text: a cell is a grapheme cluster, a wide one
// takes two, and one whose second cell would fall past the 80th shows as
// a blank in its colour. ASCII is drawn as bytes, as before.
template <ViewerContext V>
void draw_utf8_line(V& v, Address p) {
  uint8_t row = static_cast<uint8_t>(v.view.draw_row);
  int column = 0;
  for (;;) {
    v.console.set_cursor(row, static_cast<uint8_t>(column));
    MarkupItem item = read_markup(v.doc, p);
    switch (item.kind) {
      case Markup::line_end:
        return;
      case Markup::colour:
        v.text_attribute = item.value;
        p = static_cast<Address>(p + item.length);
        continue;
      case Markup::anchor:
      case Markup::dropped_tilde:
        p = static_cast<Address>(p + item.length);
        continue;
      case Markup::cell:
        break;
    }
    int width = 1;
    if (item.length != 1) {
      v.console.write_cells(item.value, v.text_attribute, 1);
      p = static_cast<Address>(p + item.length);
    } else {
      unicode::Cluster c = unicode::read_cluster(v.doc, p);
      if (c.single && c.first < 0x80) {
        v.console.write_cells(item.value, v.text_attribute, 1);
      } else if (c.width == 0) {
        width = 0;
      } else if (c.width == 2 && column + 1 >= kScreenColumns) {
        v.console.write_cells(' ', v.text_attribute, 1);
      } else {
        width = c.width;
        v.console.put_cell(cluster_cell(c, p, v.text_attribute));
      }
      p = static_cast<Address>(p + c.length);
    }
    column += width;
    if (column >= kScreenColumns) {
      return;
    }
  }
}

// The address `count` clusters on from p, or false when the line ends
// first; skipped text is not interpreted, as bytes are not.
template <class Doc>
bool skip_clusters(const Doc& doc, Address& p, Number count) {
  for (Number i = 0; i < count; ++i) {
    uint8_t b = doc.at(p);
    if (b == kCR || b == kLF) {
      return false;
    }
    p = static_cast<Address>(p + unicode::read_cluster(doc, p).length);
  }
  return true;
}
#endif

// Renders one line from address p on draw_row: at most 80 cells; markup
// takes none, and what lies beyond the 80th cell is not read at all.
template <ViewerContext V>
void draw_line(V& v, Address p) {
#if !defined(DOCVIEW_WORD_16) && !defined(DOCVIEW_CELLS_8)
  if (v.doc.utf8) {
    draw_utf8_line(v, p);
    return;
  }
#endif
  uint8_t row = static_cast<uint8_t>(v.view.draw_row);
  uint8_t column = 0;
  for (;;) {
    v.console.set_cursor(row, column);
    MarkupItem item = read_markup(v.doc, p);
    p = static_cast<Address>(p + item.length);
    switch (item.kind) {
      case Markup::line_end:
        return;
      case Markup::colour:
        v.text_attribute = item.value;
        continue;
      case Markup::anchor:
      case Markup::dropped_tilde:
        continue;
      case Markup::cell:
        break;
    }
    v.console.write_cells(item.value, v.text_attribute, 1);
    if (++column == kScreenColumns) {
      return;
    }
  }
}

template <ViewerContext V>
void draw_page(V& v) {
  v.view.draw_row = kFirstTextRow;
  for (int k = 0; k < kTextRows; ++k, ++v.view.draw_row) {
    int line = v.view.top_line + k;
    if (line + 1 >= v.doc.entry_count()) {
      return;  // the end sentinel and beyond are never drawn
    }
    Address p = v.doc.line_address(static_cast<Number>(line));
#if !defined(DOCVIEW_WORD_16) && !defined(DOCVIEW_CELLS_8)
    if (v.doc.utf8) {
      if (skip_clusters(v.doc, p, v.view.column_offset)) {
        draw_line(v, p);
      }
      continue;
    }
#endif
    bool too_short = false;
    // Skipped bytes are not interpreted, so a colour code among them has
    // no effect.
    for (Number i = 0; i < v.view.column_offset; ++i) {
      uint8_t b = v.doc.at(p++);
      if (b == kCR || b == kLF) {
        too_short = true;
        break;
      }
    }
    if (!too_short) {
      draw_line(v, p);
    }
  }
}

// The last `width` decimal digits of n, most significant first; a 16-bit
// core keeps n to its 16 bits, as the design's arithmetic does.
inline void put_digits(uint8_t* out, int width, int n) {
  unsigned value = static_cast<unsigned>(n);
  if constexpr (!kWideWords) {
    value &= 0xFFFF;
  }
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(value % 10 + 0x30);
    value /= 10;
  }
}

inline int digit_count(uint32_t n) {
  int digits = 1;
  for (; n >= 10; n /= 10) {
    ++digits;
  }
  return digits;
}

inline constexpr int kRowDigits = 4;  // the fewest Row shows
inline constexpr int kColDigits = 3;
inline constexpr uint8_t kColText[] = ",Col=";
inline constexpr int kColTextLength = sizeof kColText - 1;
static_assert(kStatusRowDigits + kRowDigits + kColTextLength ==
              kStatusColDigits);

// Row and Col into the status line. With 32-bit words Row shows every digit
// (four at least, so a design-sized document's row is as it was); Col's
// three digits move right to make room, give up leading zeros when the row
// runs short, and are left out rather than cut to a wrong number.
template <ViewerContext V>
void put_row_and_col(V& v) {
  if constexpr (!kWideWords) {
    put_digits(v.status_line + kStatusRowDigits, kRowDigits,
               static_cast<int16_t>(v.view.top_line + 1));
    put_digits(v.status_line + kStatusColDigits, kColDigits,
               static_cast<int16_t>(v.view.column_offset + 1));
  } else {
    uint8_t* line = v.status_line;
    const uint32_t row = static_cast<uint32_t>(v.view.top_line + 1);
    const int row_digits =
        digit_count(row) > kRowDigits ? digit_count(row) : kRowDigits;
    int at = kStatusRowDigits;
    put_digits(line + at, row_digits, static_cast<int>(row));
    at += row_digits;
    // The design's Col: the last three digits of column_offset + 1.
    const uint32_t col = static_cast<uint32_t>(v.view.column_offset + 1) % 1000;
    const int room = kScreenColumns - at - kColTextLength;
    const int col_digits = room < kColDigits ? room : kColDigits;
    if (col_digits >= digit_count(col)) {
      for (int i = 0; i < kColTextLength; ++i) {
        line[at++] = kColText[i];
      }
      put_digits(line + at, col_digits, static_cast<int>(col));
      at += col_digits;
    }
    while (at < kScreenColumns) {
      line[at++] = ' ';
    }
  }
}

template <ViewerContext V>
void draw_status(V& v) {
  put_row_and_col(v);
  for (uint8_t column = 0; column < kScreenColumns; ++column) {
    v.console.set_cursor(kStatusRow, column);
    v.console.write_cells(v.status_line[column], kTitleStatusAttribute, 1);
  }
}

template <ViewerContext V>
void scroll_text_up(V& v) {
  v.console.scroll_window_up(1, kFirstTextRow, 0, kLastTextRow, kLastColumn,
                             v.text_attribute);
}

template <ViewerContext V>
void scroll_text_down(V& v) {
  v.console.scroll_window_down(1, kFirstTextRow, 0, kLastTextRow, kLastColumn,
                               v.text_attribute);
}

}  // namespace docview
