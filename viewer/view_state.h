#pragma once

#include <stdint.h>

namespace docview {

struct ViewState {
  int16_t top_line = 0;       // document line on row 1, from 0
  int16_t column_offset = 0;  // raw text bytes skipped before each drawn line
  int16_t draw_row = 0;       // the row draw_line writes to
};

}  // namespace docview
