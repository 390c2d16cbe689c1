// SPDX-License-Identifier: MIT
#pragma once

#include <stdint.h>

#include "document/document_image.h"

namespace docview {

struct ViewState {
  Number top_line = 0;       // document line on row 1, from 0
  Number column_offset = 0;  // raw text bytes skipped before each drawn line
  Number draw_row = 0;       // the row draw_line writes to
};

// Where a viewer keeps its ViewState, chosen at compile time; either way
// the core reads and writes it as `v.view`.

// Inside the viewer object: each viewer, and each test, has its own.
struct ViewStateInside {
  ViewState view;
};

// At a place the build defines, for a program whose image has a fixed
// address for it; the DOS program keeps the live words there.
template <ViewState& placed>
struct ViewStateAt {
  static constexpr ViewState& view = placed;
};

}  // namespace docview
