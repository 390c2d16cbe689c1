// The title row, the 23 text rows with their tilde markup, the status row
// and the one-line scrolls of the text rows.
#pragma once

#include <stdint.h>

#include "document/document_image.h"

namespace docview {

inline constexpr uint8_t kTitleRow = 0;
inline constexpr uint8_t kFirstTextRow = 1;
inline constexpr uint8_t kLastTextRow = 23;
inline constexpr uint8_t kStatusRow = 24;
inline constexpr int kTextRows = 23;
inline constexpr uint8_t kScreenAttribute = 0x0F;  // title and status rows

inline constexpr int kStatusRowDigits = 67;  // four digits of Row
inline constexpr int kStatusColDigits = 76;  // three digits of Col

// The status row as it stands before the first drawing.
inline constexpr uint8_t kStatusLineTemplate[81] =
    "Esc=Quit,T=Print,F=Find,C=Cont,Keys=\x18,\x19,\x1A,\x1B"
    ",PgUp,PgDn,Home,End,Row=0000,Col=000 ";

template <class V>
void reset_status_line(V& v) {
  for (int i = 0; i < 80; ++i) {
    v.status_line[i] = kStatusLineTemplate[i];
  }
}

inline bool is_hex_digit(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
         (c >= 'a' && c <= 'f');
}

inline uint8_t hex_value(uint8_t c) {
  return c <= '9' ? static_cast<uint8_t>(c - 0x30)
                  : static_cast<uint8_t>((c - 7) & 0x0F);
}

// Sets text_attribute from two hex digits at q; returns the bytes used.
template <class V>
int apply_colour_code(V& v, uint16_t q) {
  uint8_t high = v.doc.at(q);
  uint8_t low = v.doc.at(static_cast<uint16_t>(q + 1));
  if (!is_hex_digit(high) || !is_hex_digit(low)) {
    return 0;
  }
  v.text_attribute =
      static_cast<uint8_t>(hex_value(high) * 16 + hex_value(low));
  return 2;
}

template <class V>
void draw_title(V& v) {
  v.console.scroll_window_down(0, kFirstTextRow, 0, kLastTextRow, 79,
                               v.text_attribute);
  for (uint8_t column = 0; column < 80; ++column) {
    v.console.set_cursor(kTitleRow, column);
    v.console.write_cells(v.doc.title(column), kScreenAttribute, 1);
  }
}

// Renders one line from address p on draw_row: at most 80 cells; markup
// takes none, and what lies beyond the 80th cell is not read at all.
template <class V>
void draw_line(V& v, uint16_t p) {
  uint8_t row = static_cast<uint8_t>(v.view.draw_row);
  uint8_t column = 0;
  for (;;) {
    v.console.set_cursor(row, column);
    uint8_t b = v.doc.at(p++);
    if (b == kCR || b == kLF) {
      return;
    }
    uint8_t cell = b;
    if (b == kTilde) {
      uint8_t n = v.doc.at(p);
      if (n == kTilde) {
        ++p;
      } else if (n == '#') {
        p = static_cast<uint16_t>(p + 2);
        continue;
      } else if (is_hex_digit(n)) {
        // A lone hex digit uses nothing: the tilde vanishes, n is text.
        p = static_cast<uint16_t>(p + apply_colour_code(v, p));
        continue;
      }
    }
    v.console.write_cells(cell, v.text_attribute, 1);
    if (++column == 80) {
      return;
    }
  }
}

template <class V>
void draw_page(V& v) {
  v.view.draw_row = kFirstTextRow;
  for (int k = 0; k < kTextRows; ++k, ++v.view.draw_row) {
    int line = v.view.top_line + k;
    if (line + 1 >= v.doc.entry_count()) {
      return;  // the end sentinel and beyond are never drawn
    }
    uint16_t p = v.doc.line_address(static_cast<int16_t>(line));
    bool too_short = false;
    // Skipped bytes are not interpreted, so a colour code among them has
    // no effect.
    for (int16_t i = 0; i < v.view.column_offset; ++i) {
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

// The last `width` decimal digits of n, most significant first.
inline void put_digits(uint8_t* out, int width, int n) {
  unsigned value = static_cast<unsigned>(n) & 0xFFFF;
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(value % 10 + 0x30);
    value /= 10;
  }
}

template <class V>
void draw_status(V& v) {
  put_digits(v.status_line + kStatusRowDigits, 4,
             static_cast<int16_t>(v.view.top_line + 1));
  put_digits(v.status_line + kStatusColDigits, 3,
             static_cast<int16_t>(v.view.column_offset + 1));
  for (uint8_t column = 0; column < 80; ++column) {
    v.console.set_cursor(kStatusRow, column);
    v.console.write_cells(v.status_line[column], kScreenAttribute, 1);
  }
}

template <class V>
void scroll_text_up(V& v) {
  v.console.scroll_window_up(1, kFirstTextRow, 0, kLastTextRow, 79,
                             v.text_attribute);
}

template <class V>
void scroll_text_down(V& v) {
  v.console.scroll_window_down(1, kFirstTextRow, 0, kLastTextRow, 79,
                               v.text_attribute);
}

}  // namespace docview
