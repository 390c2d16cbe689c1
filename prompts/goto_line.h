// SPDX-License-Identifier: MIT
// N: put a line, numbered from 1, on the first text row.
#pragma once

#include <stdint.h>

#include "display/display.h"
#include "prompts/field_editor.h"
#include "prompts/prompt.h"
#include "viewer/viewer.h"

namespace docview {

inline constexpr char kLineNumberPrompt[] =
    "Enter line number:"
    "                                                             ";
inline constexpr uint8_t kLineNumberFieldColumn = 19;
// The prompt covers the status row up to its last column.
static_assert(sizeof kLineNumberPrompt - 1 == kLastColumn);

// The line-number field's length: four digits as in the design, and with
// 32-bit words as many as the document's line count has.
inline uint8_t line_number_capacity(Number entry_count) {
  if constexpr (!kWideWords) {
    return 4;
  } else {
    int digits = digit_count(static_cast<uint32_t>(entry_count - 1));
    return static_cast<uint8_t>(digits > 4 ? digits : 4);
  }
}

struct LineNumber {
  bool valid;
  Number value;
};

inline LineNumber parse_line_number(const InputField& field) {
  int i = 0;
  while (i < field.capacity && field.text[i] == ' ') {
    ++i;
  }
  // Spaces may fill all but the last byte: three in the design's field.
  const int most_spaces = kWideWords ? field.capacity - 1 : 3;
  if (i > most_spaces || field.text[i] == 0) {
    return {false, 0};  // a fourth space, or no digit at all
  }
  int value = 0;
  int digits = 0;
  for (; i < field.capacity; ++i) {
    uint8_t c = field.text[i];
    if (c == ' ' || c == 0) {
      break;  // what follows a space is not looked at
    }
    if (c < '0' || c > '9') {
      return {false, 0};
    }
    value = value * 10 + (c - '0');
    ++digits;
  }
  if (digits == 0) {
    return {false, 0};
  }
  return {true, static_cast<Number>(value)};
}

template <ViewerContext V>
Next cmd_goto_line(V& v, uint8_t) {
  if (!ask_on_status_row(v, kLineNumberPrompt, kLineNumberFieldColumn,
                         v.line_number_field)) {
    return Next::redraw_all;
  }
  LineNumber n = parse_line_number(v.line_number_field);
  if (!n.valid || n.value > v.doc.entry_count()) {
    return Next::redraw_all;
  }
  // The sentinel line (n = entry_count) is allowed: all rows stay blank.
  v.view.top_line = static_cast<Number>(n.value == 0 ? 0 : n.value - 1);
  return Next::redraw_all;
}

}  // namespace docview
