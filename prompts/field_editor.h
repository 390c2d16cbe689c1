// SPDX-License-Identifier: MIT
// The single-line field editor shared by every prompt: black on grey,
// overwrite or insert, ended by Enter (text kept) or Esc (text cleared).
#pragma once

#include <stdint.h>

#include "console/console_services.h"
#include "console/key.h"
#include "document/markup.h"
#include "prompts/input_field.h"
#include "viewer/viewer.h"

namespace docview {

inline constexpr uint8_t kFieldAttribute = kBlackOnGrey;

inline void clear_field(InputField& field) {
  for (int i = 0; i < field.capacity; ++i) {
    field.text[i] = 0;
  }
}

// Paints the whole field from the cursor and puts the cursor back.
template <ViewerContext V>
void show_field(V& v, const InputField& field) {
  CursorPos at = v.console.get_cursor();
  v.console.write_cells(' ', kFieldAttribute, field.capacity);
  for (int i = 0; i < field.capacity; ++i) {
    uint8_t b = field.text[i];
    if (b == 0 || b == kCR) {
      break;
    }
    v.console.set_cursor(at.row, static_cast<uint8_t>(at.column + i));
    v.console.write_cells(b, kFieldAttribute, 1);
  }
  v.console.set_cursor(at.row, at.column);
}

template <ViewerContext V>
void repaint_field(V& v, const InputField& field, CursorPos start, int index) {
  v.console.set_cursor(start.row, start.column);
  show_field(v, field);
  v.console.set_cursor(start.row, static_cast<uint8_t>(start.column + index));
}

template <ViewerContext V>
void close_gap(V& v, InputField& field, CursorPos start, int index) {
  if (index < field.capacity) {
    for (int i = index; i + 1 < field.capacity; ++i) {
      field.text[i] = field.text[i + 1];
    }
    field.text[field.capacity - 1] = 0;
  }
  repaint_field(v, field, start, index);
}

// Makes room at index; a full field loses its last byte.
template <ViewerContext V>
void open_gap(V& v, InputField& field, CursorPos start, int index) {
  for (int i = field.capacity - 1; i > index; --i) {
    field.text[i] = field.text[i - 1];
  }
  repaint_field(v, field, start, index);
}

// Returns the character of the key that ended editing: Enter or Esc.
template <ViewerContext V>
uint8_t edit_field(V& v, InputField& field) {
  const CursorPos start = v.console.get_cursor();
  show_field(v, field);
  int index = 0;
  auto place_cursor = [&] {
    v.console.set_cursor(start.row, static_cast<uint8_t>(start.column + index));
  };
  for (;;) {
    Key key = v.console.read_key();
    if (key.ch == chr::kEsc) {
      clear_field(field);
      return chr::kEsc;
    }
    if (key.ch == chr::kEnter) {
      return chr::kEnter;
    }
    // Keys recognised by scan code come first, so the keypad's editing
    // keys work whatever NumLock makes them type.
    if (key.scan == scan::kDel) {
      close_gap(v, field, start, index);
      continue;
    }
    if (key.scan == scan::kLeft) {
      if (index == 0) {
        continue;
      }
      bool here_empty = index == field.capacity || field.text[index] == 0;
      if (here_empty && field.text[index - 1] == ' ') {
        field.text[index - 1] = 0;  // a trailing space goes away again
      }
      --index;
      place_cursor();
      continue;
    }
    if (key.scan == scan::kRight) {
      if (index == field.capacity) {
        continue;
      }
      if (field.text[index] == 0) {
        field.text[index] = ' ';  // moving past the end pads with spaces
      }
      ++index;
      place_cursor();
      continue;
    }
    if (key.scan == scan::kIns) {
      v.insert_mode = v.insert_mode ? 0 : 1;
      continue;
    }
    if (key.scan == scan::kHome || key.scan == scan::kEnd) {
      // The emptied field is repainted from its first cell, where the
      // cursor then stands, as at the start of an edit.
      clear_field(field);
      index = 0;
      repaint_field(v, field, start, index);
      continue;
    }
    if (key.ch == chr::kBackspace) {
      if (index == 0) {
        continue;
      }
      --index;
      place_cursor();
      close_gap(v, field, start, index);
      continue;
    }
    if (index == field.capacity || key.ch <= 0x1B || key.ch >= 0x80) {
      continue;
    }
    if (v.insert_mode) {
      open_gap(v, field, start, index);
    }
    field.text[index] = key.ch;
    v.console.write_cells(key.ch, kFieldAttribute, 1);
    ++index;
    place_cursor();
  }
}

}  // namespace docview
