// SPDX-License-Identifier: MIT
// Finding bytes eight at a time, for the searches of a document that may
// be many megabytes long. Freestanding: no C library to lend memchr.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace docview {

// The first p in [p, end) holding a or b, or end.
inline const uint8_t* find_either(const uint8_t* p,
                                  const uint8_t* end,
                                  uint8_t a,
                                  uint8_t b) {
  while (p < end && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    if (*p == a || *p == b) {
      return p;
    }
    ++p;
  }
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const uint64_t with_a = kOnes * a;
  const uint64_t with_b = kOnes * b;
  // A word holds a zero byte where (w - ones) & ~w has a high bit set.
  for (; end - p >= 8; p += 8) {
    uint64_t w;
    __builtin_memcpy(&w, p, 8);
    const uint64_t x = w ^ with_a;
    const uint64_t y = w ^ with_b;
    if ((((x - kOnes) & ~x) | ((y - kOnes) & ~y)) & kHighs) {
      break;
    }
  }
  while (p < end && *p != a && *p != b) {
    ++p;
  }
  return p;
}

}  // namespace docview
