#pragma once

#include <stdint.h>

namespace docview {

// Writes a status-row prompt with teletype output: the CR takes the cursor
// from the end of the status row back to its first column, and the cells
// keep the status row's attribute.
template <class V>
void write_status_prompt(V& v, const char* text) {
  v.console.teletype_char(0x0D);
  for (const char* p = text; *p != 0; ++p) {
    v.console.teletype_char(static_cast<uint8_t>(*p));
  }
}

}  // namespace docview
