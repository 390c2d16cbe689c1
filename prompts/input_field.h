// SPDX-License-Identifier: MIT
#pragma once

#include <stdint.h>

namespace docview {

inline constexpr uint8_t kFieldMaxCapacity = 64;

// A capacity and its text bytes. The text is what stands before the first
// zero byte; a full field has none, so one more zero byte always follows.
struct InputField {
  uint8_t capacity;
  uint8_t text[kFieldMaxCapacity + 1];
};

constexpr InputField make_field(uint8_t capacity) {
  InputField field{capacity, {}};
  return field;
}

// The first zero byte within the capacity, or the capacity when full.
inline int field_length(const InputField& field) {
  int n = 0;
  while (n < field.capacity && field.text[n] != 0) {
    ++n;
  }
  return n;
}

}  // namespace docview
