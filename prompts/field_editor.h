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

// What the field editor does with a key. Keys recognised by scan code
// come before characters, so the keypad's editing keys work whatever
// NumLock makes them type.
enum class FieldKey : uint8_t {
  escape,  // ends editing, text cleared
  enter,   // ends editing, text kept
  erase,   // Del: the character at the cursor goes
  left,
  right,
  insert,     // Ins: insert mode on or off
  clear,      // Home, End: the field emptied
  backspace,  // the character before the cursor goes
  character,  // typed into the field
  ignored,
};

constexpr FieldKey field_key(Key key) {
  if (key.ch == chr::kEsc) {
    return FieldKey::escape;
  }
  if (key.ch == chr::kEnter) {
    return FieldKey::enter;
  }
  switch (key.scan) {
    case scan::kDel:
      return FieldKey::erase;
    case scan::kLeft:
      return FieldKey::left;
    case scan::kRight:
      return FieldKey::right;
    case scan::kIns:
      return FieldKey::insert;
    case scan::kHome:
    case scan::kEnd:
      return FieldKey::clear;
    default:
      break;
  }
  if (key.ch == chr::kBackspace) {
    return FieldKey::backspace;
  }
  return key.ch <= 0x1B || key.ch >= 0x80 ? FieldKey::ignored
                                          : FieldKey::character;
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
    switch (field_key(key)) {
      case FieldKey::escape:
        clear_field(field);
        return chr::kEsc;
      case FieldKey::enter:
        return chr::kEnter;
      case FieldKey::erase:
        close_gap(v, field, start, index);
        break;
      case FieldKey::left: {
        if (index == 0) {
          break;
        }
        bool here_empty = index == field.capacity || field.text[index] == 0;
        if (here_empty && field.text[index - 1] == ' ') {
          field.text[index - 1] = 0;  // a trailing space goes away again
        }
        --index;
        place_cursor();
        break;
      }
      case FieldKey::right:
        if (index == field.capacity) {
          break;
        }
        if (field.text[index] == 0) {
          field.text[index] = ' ';  // moving past the end pads with spaces
        }
        ++index;
        place_cursor();
        break;
      case FieldKey::insert:
        v.insert_mode = v.insert_mode ? 0 : 1;
        break;
      case FieldKey::clear:
        // The emptied field is repainted from its first cell, where the
        // cursor then stands, as at the start of an edit.
        clear_field(field);
        index = 0;
        repaint_field(v, field, start, index);
        break;
      case FieldKey::backspace:
        if (index == 0) {
          break;
        }
        --index;
        place_cursor();
        close_gap(v, field, start, index);
        break;
      case FieldKey::character:
        if (index == field.capacity) {
          break;
        }
        if (v.insert_mode) {
          open_gap(v, field, start, index);
        }
        field.text[index] = key.ch;
        v.console.write_cells(key.ch, kFieldAttribute, 1);
        ++index;
        place_cursor();
        break;
      case FieldKey::ignored:
        break;
    }
  }
}

}  // namespace docview
