// SPDX-License-Identifier: MIT
#pragma once

#include <stdint.h>

#include "console/key.h"
#include "display/display.h"
#include "document/markup.h"
#include "prompts/field_editor.h"
#include "prompts/input_field.h"

namespace docview {

// Writes a status-row prompt with teletype output: the CR takes the cursor
// from the end of the status row back to its first column, and the cells
// keep the status row's attribute.
template <ViewerContext V>
void write_status_prompt(V& v, const char* text) {
  v.console.teletype_char(kCR);
  for (const char* p = text; *p != 0; ++p) {
    v.console.teletype_char(static_cast<uint8_t>(*p));
  }
}

// Asks on the status row with the field at `column`; true when Enter
// accepted a text that does not start with a zero byte.
template <ViewerContext V>
bool ask_on_status_row(V& v,
                       const char* prompt,
                       uint8_t column,
                       InputField& field) {
  write_status_prompt(v, prompt);
  v.console.set_cursor(kStatusRow, column);
  return edit_field(v, field) != chr::kEsc && field.text[0] != 0;
}

}  // namespace docview
