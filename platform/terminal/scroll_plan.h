// SPDX-License-Identifier: MIT
// Rows that moved, found by comparing what the terminal shows with what it
// should: over the whole screen, the shift and band of rows that keep the
// most characters, or where none keeps any, a band of new rows to erase
// at once. Rows are matched by their hashes first, so that only the
// shifts some row points to are weighed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/terminal/colour_pen.h"
#include "platform/terminal/screen_cells.h"

namespace docview::writer {

struct Scroll {
  int top, bottom, count;  // terminal rows; count < 0 is down
  std::uint8_t fill;
};

// What finding moved rows needs of a row, kept by the writer from frame to
// frame so that a row that did not change is not read again.
std::uint64_t bytes_hash(const void* data, std::size_t n);
std::uint64_t row_hash(const Shown* row, int cols);
int row_characters(const Shown* row, int cols);  // cells that are no blank

// A screen of size.rows rows of size.cols cells, each row's hash beside it.
struct HashedRows {
  const Shown* cells;
  const std::uint64_t* hash;
};

class ScrollPlan {
 public:
  void resize(int rows);
  // `characters`: row_characters of each wanted row. Whether rows moved,
  // and how, in `found`.
  bool find(HashedRows shown,
            HashedRows wanted,
            const int* characters,
            const ScreenSize& size,
            const ColourPen& colours,
            Scroll& found);

 private:
  static constexpr int kSlots = 64;  // a power of two over twice the rows
  std::vector<int> row_weight_;      // a row's characters kept by moving it
  std::vector<int> row_stay_;        // those it shows in place already
  std::vector<int> kept_;            // sums of row_weight_ for one shift
  std::vector<int> stays_;           // and of row_stay_
  std::vector<int> shift_weight_;    // by shift + rows: the weight it may keep
  std::array<int, kSlots> slot_{};   // shown rows by hash: the first
  std::vector<int> next_same_;       // and the next in the same slot
};

}  // namespace docview::writer
