// SPDX-License-Identifier: MIT
// One UTF-8 decoder for everything host-side that reads text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace docview {

// Decodes the sequence at data[i]; returns its length, or 0 when it is not
// UTF-8 (a stray byte, a cut sequence, an overlong form, a surrogate or a
// value beyond Unicode).
size_t decode_utf8(const uint8_t* data, size_t size, size_t i, char32_t& out);

inline size_t decode_utf8(std::string_view text, size_t i, char32_t& out) {
  return decode_utf8(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                     i, out);
}

}  // namespace docview
