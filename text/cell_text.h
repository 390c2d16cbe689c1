// SPDX-License-Identifier: MIT
// What a cell shows, as UTF-8: a byte cell's code page 437 glyph, a code
// point or cluster cell's own text (a cluster's from the image its address
// counts in), nothing for the second cell of a wide character.
#pragma once

#include <cstdint>
#include <string>

#include "console/cell_console.h"
#include "text/cp437.h"

namespace docview {

inline void append_cell_text(std::string& out,
                             const Cell& cell,
                             const std::uint8_t* image) {
  if ((cell.kind & kTailCell) != 0) {
    return;
  }
  switch (cell.kind & kKindMask) {
    case kCodePointCell:
      append_utf8(out, static_cast<char32_t>(cell.ch));
      return;
    case kClusterCell:
      out.append(reinterpret_cast<const char*>(image + cell.ch), cell.length);
      return;
    default:
      append_utf8(out, kCp437Glyphs[cell.ch & 0xFF]);
  }
}

}  // namespace docview
