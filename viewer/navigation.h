// SPDX-License-Identifier: MIT
// The movement commands: they change the view and say where the loop
// continues; only the one-line scrolls draw anything themselves.
#pragma once

#include <stdint.h>

#include "display/display.h"
#include "viewer/viewer.h"

namespace docview {

inline constexpr Number kPageStep = kTextRows - 1;  // one line of overlap
inline constexpr Number kMaxSideOffset = 1020;
// What kSideStep and kMaxSideOffset count, in the one word every text
// that tells of them uses: --help and the tables written from it, and
// docbind's remarks; docs.shift_unit holds the manual, the man pages and
// the web page's help to it.
#define DOCVIEW_SIDE_STEP_UNIT "characters"

// The top line at which the last page shows the last 23 document lines.
template <ViewerContext V>
Number last_top_line(const V& v) {
  return static_cast<Number>(v.doc.entry_count() - (kTextRows + 1));
}

template <ViewerContext V>
void clamp_top_line(V& v) {
  if (v.view.top_line < 0) {
    v.view.top_line = 0;
  } else if (v.doc.entry_count() <= kTextRows) {
    v.view.top_line = 0;
  } else if (v.view.top_line > last_top_line(v)) {
    v.view.top_line = last_top_line(v);
  }
}

template <ViewerContext V>
Next cmd_left(V& v, uint8_t) {
  v.view.column_offset = static_cast<Number>(v.view.column_offset - kSideStep);
  if (v.view.column_offset < 0) {
    v.view.column_offset = 0;
  }
  return Next::redraw_all;
}

template <ViewerContext V>
Next cmd_right(V& v, uint8_t) {
  int offset = v.view.column_offset + kSideStep;
  v.view.column_offset =
      static_cast<Number>(offset >= kMaxSideOffset ? kMaxSideOffset : offset);
  return Next::redraw_all;
}

template <ViewerContext V>
Next cmd_home(V& v, uint8_t) {
  v.view.column_offset = 0;
  v.view.top_line = 0;
  return Next::apply_leading_colour;
}

template <ViewerContext V>
Next cmd_end(V& v, uint8_t) {
  v.view.column_offset = 0;
  v.view.top_line = last_top_line(v);
  clamp_top_line(v);
  return Next::redraw_all;
}

template <ViewerContext V>
Next cmd_page_up(V& v, uint8_t) {
  if (v.view.top_line == 0) {
    return Next::await_command;
  }
  v.view.top_line = static_cast<Number>(v.view.top_line - kPageStep);
  clamp_top_line(v);
  return Next::redraw_all;
}

template <ViewerContext V>
Next cmd_page_down(V& v, uint8_t) {
  v.view.top_line = static_cast<Number>(v.view.top_line + kPageStep);
  clamp_top_line(v);
  return Next::redraw_all;
}

// The new line is drawn from its first byte: only a full redraw applies
// column_offset.
template <ViewerContext V>
Next cmd_line_up(V& v, uint8_t) {
  if (v.view.top_line == 0) {
    return Next::await_command;
  }
  --v.view.top_line;
  scroll_text_down(v);
  v.view.draw_row = kFirstTextRow;
  draw_line(v, v.doc.line_address(v.view.top_line));
  return Next::redraw_status;
}

template <ViewerContext V>
Next cmd_line_down(V& v, uint8_t) {
  if (v.doc.entry_count() <= kTextRows || v.view.top_line >= last_top_line(v)) {
    return Next::redraw_status;
  }
  ++v.view.top_line;
  scroll_text_up(v);
  v.view.draw_row = kLastTextRow;
  draw_line(v, v.doc.line_address(
                   static_cast<Number>(v.view.top_line + kTextRows - 1)));
  return Next::redraw_status;
}

}  // namespace docview
