// SPDX-License-Identifier: MIT
// Finding bytes a block at a time, for the searches of a document that may
// be many megabytes long. Freestanding: no C library to lend memchr, so
// the compiler's vector types stand in (SSE or AVX on a PC).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace docview {

inline constexpr size_t kScanBlock = 16;  // one SSE2 register
typedef uint8_t ScanBlock __attribute__((vector_size(kScanBlock)));

inline ScanBlock scan_block_of(uint8_t c) {
  ScanBlock block;
  for (size_t i = 0; i < kScanBlock; ++i) {
    block[i] = c;
  }
  return block;
}

inline bool any_lane(const ScanBlock& hits) {
  uint64_t lanes[kScanBlock / 8];
  __builtin_memcpy(lanes, &hits, sizeof lanes);
  return (lanes[0] | lanes[1]) != 0;
}

// Looks for places where one byte is either of two values, or where two
// neighbouring bytes each are: a pattern's first byte in both cases, or
// two of its bytes at once, so that few places that merely share one byte
// with it need a closer look. Set up once per search.
class ByteScanner {
 public:
  // first[0..1] for the byte at p; with `pair`, second[0..1] for p + 1.
  ByteScanner(const uint8_t first[2], const uint8_t second[2], bool pair)
      : pair_(pair),
        first_{first[0], first[1]},
        second_{second[0], second[1]},
        a0_(scan_block_of(first[0])),
        b0_(scan_block_of(first[1])),
        a1_(scan_block_of(second[0])),
        b1_(scan_block_of(second[1])) {}

  // The first such p in [p, end), the pair wholly inside; or end.
  const uint8_t* find(const uint8_t* p, const uint8_t* end) const {
    const ptrdiff_t reach =
        static_cast<ptrdiff_t>(kScanBlock) + (pair_ ? 1 : 0);
    for (; end - p >= reach; p += kScanBlock) {
      ScanBlock w0;
      __builtin_memcpy(&w0, p, kScanBlock);
      ScanBlock hits = (w0 == a0_) | (w0 == b0_);
      if (pair_) {
        ScanBlock w1;
        __builtin_memcpy(&w1, p + 1, kScanBlock);
        hits &= (w1 == a1_) | (w1 == b1_);
      }
      if (any_lane(hits)) {
        break;
      }
    }
    for (; end - p >= (pair_ ? 2 : 1); ++p) {
      if ((p[0] == first_[0] || p[0] == first_[1]) &&
          (!pair_ || p[1] == second_[0] || p[1] == second_[1])) {
        return p;
      }
    }
    return end;
  }

 private:
  bool pair_;
  uint8_t first_[2];
  uint8_t second_[2];
  ScanBlock a0_;
  ScanBlock b0_;
  ScanBlock a1_;
  ScanBlock b1_;
};

// The first p in [p, end) holding a or b, or end.
inline const uint8_t* find_either(const uint8_t* p,
                                  const uint8_t* end,
                                  uint8_t a,
                                  uint8_t b) {
  const uint8_t both[2] = {a, b};
  return ByteScanner(both, both, false).find(p, end);
}

// How often a byte starts a match in ordinary text, roughly: the scan
// looks for the pattern's rarest byte, so that few candidates need
// checking. Letters by their English frequency, either case.
inline int byte_commonness(uint8_t c) {
  constexpr uint8_t kLetters[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70,
                                    2,  8,  40, 24, 67,  75, 19, 1,  60,
                                    63, 91, 28, 10, 24,  2,  20, 1};
  if (c >= 'a' && c <= 'z') {
    return kLetters[c - 'a'];
  }
  if (c >= 'A' && c <= 'Z') {
    return kLetters[c - 'A'];
  }
  if (c == ' ') {
    return 150;
  }
  return c >= '0' && c <= '9' ? 30 : 5;
}

}  // namespace docview
