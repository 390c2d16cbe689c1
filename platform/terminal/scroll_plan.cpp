// SPDX-License-Identifier: MIT
#include "platform/terminal/scroll_plan.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "console/cell_console.h"

namespace docview::writer {

static_assert(2 * CellConsole::kRows <= 64, "the slots hold every row");

uint64_t bytes_hash(const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t h = 0x9E3779B97F4A7C15ULL;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3ULL;
    h ^= h >> 29;
  }
  for (; i < n; ++i) {
    h = (h ^ p[i]) * 0x100000001B3ULL;
  }
  return h;
}

uint64_t row_hash(const Shown* row, int cols) {
  return bytes_hash(row, sizeof(Shown) * static_cast<size_t>(cols));
}

int row_characters(const Shown* row, int cols) {
  int n = 0;
  for (int c = 0; c < cols; ++c) {
    n += row[c].glyph != kBlank ? 1 : 0;
  }
  return n;
}

void ScrollPlan::resize(int rows) {
  auto n = static_cast<size_t>(rows);
  row_weight_.assign(n, 0);
  row_stay_.assign(n, 0);
  kept_.assign(n + 1, 0);
  stays_.assign(n + 1, 0);
  shift_weight_.assign(2 * n + 1, 0);
  next_same_.assign(n, -1);
}

bool ScrollPlan::find(HashedRows shown,
                      HashedRows wanted,
                      const int* characters,
                      const ScreenSize& size,
                      const ColourPen& colours,
                      Scroll& found) {
  size_t width = sizeof(Shown) * static_cast<size_t>(size.cols);
  auto row_of = [&size](const Shown* screen, int r) {
    return screen + static_cast<size_t>(r) * static_cast<size_t>(size.cols);
  };
  auto shown_row = [&](int r) { return row_of(shown.cells, r); };
  auto target_row = [&](int r) { return row_of(wanted.cells, r); };
  auto at = [](int r) { return static_cast<size_t>(r); };
  auto same_row = [&](int from, int to) {
    return shown.hash[at(from)] == wanted.hash[at(to)] &&
           std::memcmp(shown_row(from), target_row(to), width) == 0;
  };
  // Counted first: most frames change only a row or two, and one row that
  // changed is drawn where it stands.
  int changed = 0;
  for (int r = 0; r < size.rows; ++r) {
    changed += same_row(r, r) ? 0 : 1;
  }
  if (changed < 2) {
    return false;
  }
  for (int r = 0; r < size.rows; ++r) {
    // What a row shows already where it stands, which a scroll through it
    // would lose: all of it, or the characters of a row that mostly shows
    // them (a few that match by chance save nothing).
    int glyphs = characters[at(r)];
    row_weight_[at(r)] = 3 + glyphs;
    int stay = 0;
    if (same_row(r, r)) {
      stay = row_weight_[at(r)];
    } else if (glyphs > 0) {
      // Counting stops once more than half the characters differ.
      const Shown* was = shown_row(r);
      const Shown* t = target_row(r);
      int misses_left = glyphs / 2;
      for (int c = 0; c < size.cols; ++c) {
        if (t[c].glyph == kBlank) {
          continue;
        }
        if (ColourPen::same_character(was[c], t[c])) {
          ++stay;
        } else if (--misses_left < 0) {
          break;
        }
      }
      stay = misses_left >= 0 && stay * 2 >= glyphs ? stay : 0;
    }
    row_stay_[at(r)] = stay;
  }
  stays_[0] = 0;
  for (int r = 0; r < size.rows; ++r) {
    stays_[at(r + 1)] = stays_[at(r)] + row_stay_[at(r)];
  }
  // The shifts the rows' hashes point to, each with the most it could
  // keep; a shift no row points to keeps nothing.
  std::fill(shift_weight_.begin(), shift_weight_.end(), 0);
  slot_.fill(-1);
  auto slot_of = [](uint64_t h) {
    return static_cast<size_t>(h >> 58) & (kSlots - 1);
  };
  for (int r = size.rows - 1; r >= 0; --r) {
    int& first = slot_[slot_of(shown.hash[at(r)])];
    next_same_[at(r)] = first;
    first = r;
  }
  bool any = false;
  for (int r = 0; r < size.rows; ++r) {
    uint64_t h = wanted.hash[at(r)];
    for (int f = slot_[slot_of(h)]; f >= 0; f = next_same_[at(f)]) {
      if (f != r && shown.hash[at(f)] == h) {
        shift_weight_[at(f - r + size.rows)] += row_weight_[at(r)];
        any = true;
      }
    }
  }
  // Over the whole screen: the shift, and the band of rows it scrolls,
  // that keeps the most characters, less those the band loses where they
  // stand. Nearer shifts and smaller bands first, so that of equals the
  // one that disturbs least wins.
  Scroll best{};
  int gain_best = 0;
  for (int n = 1; any && n < size.rows; ++n) {
    for (int shift : {n, -n}) {
      if (shift_weight_[at(shift + size.rows)] <= gain_best) {
        continue;
      }
      // kept_[r + 1]: the weight of the rows up to r that the shift keeps.
      kept_[0] = 0;
      for (int r = 0; r < size.rows; ++r) {
        int from = r + shift;
        bool kept = from >= 0 && from < size.rows && same_row(from, r);
        kept_[at(r + 1)] = kept_[at(r)] + (kept ? row_weight_[at(r)] : 0);
      }
      if (kept_[at(size.rows)] <= gain_best) {
        continue;
      }
      for (int height = n + 1; height <= size.rows; ++height) {
        for (int top = 0; top + height <= size.rows; ++top) {
          int bottom = top + height - 1;
          // Rows top..bottom-n come up from below, or top+n..bottom down.
          int first = shift > 0 ? top : top + n;
          int last = shift > 0 ? bottom - n : bottom;
          int gain = kept_[at(last + 1)] - kept_[at(first)] -
                     (stays_[at(bottom + 1)] - stays_[at(top)]);
          if (gain > gain_best) {
            gain_best = gain;
            int freed = shift > 0 ? bottom : top;
            best = {top, bottom, shift, target_row(freed)[size.cols - 1].attr};
          }
        }
      }
    }
  }
  if (gain_best > 0) {
    found = best;
    return true;
  }
  // Where no rows can be kept: the longest run of rows that show little of
  // what they should, all erased at once, so that no row needs erasing of
  // its own (a page moved sideways).
  int run_top = -1;
  int run_rows = 0;
  for (int r = 0, start = 0; r <= size.rows; ++r) {
    if (r < size.rows && !same_row(r, r) && row_stay_[at(r)] == 0) {
      continue;
    }
    if (r - start > run_rows) {
      run_rows = r - start;
      run_top = start;
    }
    start = r + 1;
  }
  if (run_rows < 2) {
    return false;
  }
  int run_bottom = run_top + run_rows - 1;
  found = {run_top, run_bottom, run_rows,
           colours.erase_attr(target_row(run_top), target_row(run_bottom + 1))};
  return true;
}

}  // namespace docview::writer
