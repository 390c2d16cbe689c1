// SPDX-License-Identifier: MIT
#include "text/utf8.h"

namespace docview {

// Takes the length from the lead byte, gathers the continuation bits, then rejects values that
// length may not encode; i must be below size, and `out` is untouched on failure.
size_t decode_utf8(const uint8_t* data, size_t size, size_t i, char32_t& out) {
  uint8_t b = data[i];
  size_t length = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 0;
  if (length == 0 || i + length > size) {
    return 0;
  }
  // The mask drops the length bits: two bytes keep 0x1F, three keep 0x0F.
  char32_t c = length == 1 ? b : static_cast<char32_t>(b & (0x7F >> length));
  for (size_t k = 1; k < length; ++k) {
    if ((data[i + k] & 0xC0) != 0x80) {
      return 0;
    }
    c = (c << 6) | (data[i + k] & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, below the two-byte minimum 0x80, so it is refused as overlong.
  if (c < kMin[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  out = c;
  return length;
}

}  // namespace docview
