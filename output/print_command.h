// SPDX-License-Identifier: MIT
// T: write the document text, exactly as bound, to a file or printer.
#pragma once

#include <stdint.h>

#include "display/display.h"
#include "prompts/field_editor.h"
#include "viewer/viewer.h"

namespace docview {

inline constexpr char kPrintMessage[] =
    "                                                     "  // 53 spaces
    "\r\n"
    "  If you want to print the file enter LPT1 or LPT2"
    "\r\n\n"
    "  ENTER: "
    "$";
inline constexpr uint8_t kPrintMessageRow = 2;

// Where teletype output of a message started at (row, 0) leaves the cursor:
// CR returns to column 0, LF goes down a row.
constexpr CursorPos message_end(const char* message, uint8_t row) {
  CursorPos at{row, 0};
  for (const char* p = message; *p != '$'; ++p) {
    if (*p == '\r') {
      at.column = 0;
    } else if (*p == '\n') {
      ++at.row;
    } else {
      ++at.column;
    }
  }
  return at;
}
// The message leaves the cursor on the field's first cell, row 5 column 9.
static_assert(message_end(kPrintMessage, kPrintMessageRow).row == 5 &&
              message_end(kPrintMessage, kPrintMessageRow).column == 9);

template <ViewerContext V>
Next cmd_print(V& v, uint8_t) {
  draw_title(v);
  v.console.set_cursor(kPrintMessageRow, 0);
  v.files.write_message(kPrintMessage);
  if (edit_field(v, v.print_field) == chr::kEsc) {
    return Next::redraw_all;
  }
  const char* name = reinterpret_cast<const char*>(v.print_field.text);
  int16_t handle = v.files.create(name);
  if (handle < 0) {
    handle = v.files.open_read_write(name);
  }
  if (handle < 0) {
    return Next::redraw_all;
  }
  // One write of the whole text; like the rest of the viewer, the result
  // goes unreported.
  v.files.write(handle, v.doc.text(), v.doc.text_span());
  v.files.close(handle);
  return Next::redraw_all;
}

}  // namespace docview
