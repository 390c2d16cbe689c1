// SPDX-License-Identifier: MIT
// The Find field of a UTF-8 document: typed characters, a code point to a
// cell (two for a wide one), edited with the keys of every field.
#pragma once

#include <stdint.h>

#if !defined(DOCVIEW_WORD_16) && !defined(DOCVIEW_CELLS_8)
#include "console/cell_console.h"
#include "console/key.h"
#include "document/unicode.h"
#include "prompts/field_editor.h"
#include "viewer/viewer.h"

namespace docview {

inline constexpr uint32_t kFieldTail = 0xFFFFFFFF;

struct PointField {
  uint32_t* cells;
  int capacity;

  bool wide_at(int i) const {
    return i + 1 < capacity && cells[i + 1] == kFieldTail;
  }
  int width_at(int i) const { return wide_at(i) ? 2 : 1; }
  int length() const {
    int n = 0;
    while (n < capacity && cells[n] != 0) {
      ++n;
    }
    return n;
  }
  // The cells from `at` move left by n; the end fills with nothing.
  void remove(int at, int n) {
    for (int i = at; i < capacity; ++i) {
      cells[i] = i + n < capacity ? cells[i + n] : 0;
    }
  }
  // n empty cells at `at`, pushing the rest right; a wide character cut
  // at the end goes whole.
  void open(int at, int n) {
    for (int i = capacity - 1; i >= at + n; --i) {
      cells[i] = cells[i - n];
    }
    for (int i = at; i < at + n && i < capacity; ++i) {
      cells[i] = 0;
    }
    uint32_t last = cells[capacity - 1];
    if (last != kFieldTail && unicode::code_point_width(last) == 2) {
      cells[capacity - 1] = 0;
    }
  }
};

// The character a key types into a UTF-8 field, or 0.
inline uint32_t typed_character(Key key) {
  if (key.character != 0) {
    uint32_t c = key.character;
    return unicode::grapheme_class(c) == unicode::Grapheme::control ||
                   unicode::code_point_width(c) == 0
               ? 0
               : c;
  }
  return key.ch >= 0x20 && key.ch < 0x7F ? key.ch : 0;
}

template <ViewerContext V>
void show_point_field(V& v, const PointField& field, CursorPos start) {
  v.console.set_cursor(start.row, start.column);
  v.console.write_cells(' ', kFieldAttribute,
                        static_cast<uint16_t>(field.capacity));
  for (int i = 0; i < field.capacity && field.cells[i] != 0; ++i) {
    uint32_t c = field.cells[i];
    if (c == kFieldTail) {
      continue;
    }
    v.console.set_cursor(start.row, static_cast<uint8_t>(start.column + i));
    if (c < 0x80) {
      v.console.write_cells(static_cast<uint8_t>(c), kFieldAttribute, 1);
    } else {
      Cell cell{c, kFieldAttribute};
      cell.kind = kCodePointCell;
      if (field.wide_at(i)) {
        cell.kind |= kWideCell;
      }
      v.console.put_cell(cell);
    }
  }
}

// edit_field for a UTF-8 document's field: the same keys, a cell at a
// time, a wide character two cells that move and go together.
template <ViewerContext V>
uint8_t edit_point_field(V& v, PointField field) {
  const CursorPos start = v.console.get_cursor();
  int index = 0;
  auto repaint = [&] {
    show_point_field(v, field, start);
    v.console.set_cursor(start.row, static_cast<uint8_t>(start.column + index));
  };
  repaint();
  for (;;) {
    Key key = v.console.read_key();
    switch (field_key(key)) {
      case FieldKey::escape:
        field.remove(0, field.capacity);
        return chr::kEsc;
      case FieldKey::enter:
        return chr::kEnter;
      case FieldKey::erase:
        if (index < field.capacity && field.cells[index] != 0) {
          field.remove(index, field.width_at(index));
        }
        break;
      case FieldKey::left:
        if (index > 0) {
          bool here_empty = index == field.capacity || field.cells[index] == 0;
          if (here_empty && field.cells[index - 1] == ' ') {
            field.cells[index - 1] = 0;  // a trailing space goes away again
          }
          index -= field.cells[index - 1] == kFieldTail ? 2 : 1;
        }
        break;
      case FieldKey::right:
        if (index < field.capacity) {
          if (field.cells[index] == 0) {
            field.cells[index] = ' ';  // moving past the end pads with spaces
          }
          index += field.width_at(index);
        }
        break;
      case FieldKey::insert:
        v.insert_mode = v.insert_mode ? 0 : 1;
        break;
      case FieldKey::clear:
        field.remove(0, field.capacity);
        index = 0;
        break;
      case FieldKey::backspace:
        if (index > 0) {
          index -= field.cells[index - 1] == kFieldTail ? 2 : 1;
          field.remove(index, field.width_at(index));
        }
        break;
      case FieldKey::character:
      case FieldKey::ignored: {
        uint32_t c = typed_character(key);
        int width = c == 0 ? 0 : unicode::code_point_width(c);
        if (width == 0 || index + width > field.capacity) {
          break;
        }
        if (v.insert_mode) {
          field.open(index, width);
        } else {
          // What the new character covers goes whole.
          for (int covered = 0; covered < width && field.cells[index] != 0;) {
            int w = field.width_at(index);
            field.remove(index, w);
            covered += w;
          }
          field.open(index, width);
        }
        field.cells[index] = c;
        if (width == 2) {
          field.cells[index + 1] = kFieldTail;
        }
        index += width;
        break;
      }
    }
    repaint();
  }
}

}  // namespace docview
#endif
