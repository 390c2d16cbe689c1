// SPDX-License-Identifier: MIT
// Rows that moved, found by comparing what the terminal shows with what it
// should: over the whole screen, the shift and band of rows that keep the
// most characters, or where none keeps any, a band of new rows to erase
// at once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/terminal/colour_pen.h"
#include "platform/terminal/screen_cells.h"

namespace docview::writer {

struct Scroll {
  int top, bottom, count;  // terminal rows; count < 0 is down
  std::uint8_t fill;
};

class ScrollPlan {
 public:
  void resize(int rows);
  // `shown` and `wanted`: size.rows rows of size.cols cells. Whether rows
  // moved, and how, in `found`.
  bool find(const Shown* shown,
            const Shown* wanted,
            const ScreenSize& size,
            const ColourPen& colours,
            Scroll& found);

 private:
  std::vector<std::uint64_t> shown_hash_;
  std::vector<std::uint64_t> target_hash_;
  std::vector<int> row_weight_;  // a row's characters kept by moving it
  std::vector<int> row_stay_;    // those it shows in place already
  std::vector<int> kept_;        // sums of row_weight_ for one shift
  std::vector<int> stays_;       // and of row_stay_
};

}  // namespace docview::writer
