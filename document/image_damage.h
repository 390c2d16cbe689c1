// SPDX-License-Identifier: MIT
// Whether a wide image holds together, checked once where it is loaded:
// the viewer reads its line table and text without bounds, so a damaged
// image must never reach it. Only the table is read in full, so a document
// of millions of lines costs one pass over their entries, not their text. The
// 64 KB image needs no check: its addresses are kept to 16 bits.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "document/document_image.h"

namespace docview {

namespace image_damage_detail {
inline uint32_t word32_at(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
}  // namespace image_damage_detail

// Whether line table entries [first, last) of a wide image each lie above
// the one before them: one flag over the range, so the loop has no branch
// to take and the compiler may widen it. A loader may split the table
// among threads; the ranges overlap by the entry before each.
inline bool wide_entries_climb(const uint8_t* bytes,
                               uint32_t first,
                               uint32_t last) {
  using image_damage_detail::word32_at;
  const uint8_t* entry = bytes + image_damage_detail::word32_at(
                                     bytes + kWideLineTableAddressAddress);
  bool falls = false;
  uint32_t before = word32_at(entry + 4 * static_cast<uint64_t>(first - 1));
  for (uint64_t i = first; i < last; ++i) {
    const uint32_t at = word32_at(entry + 4 * i);
    falls |= at <= before;
    before = at;
  }
  return !falls;
}

// What is wrong with the header words of the wide image of `size` bytes at
// `bytes`, or null when the text lies in the image and ends with CR LF,
// the line table follows it and fills the rest of the image, and its first
// and last entries are the text's first byte and its end. With its
// entries climbing in between (wide_entries_climb from entry 1 to
// entry_count), every read the viewer makes stays inside the image.
inline const char* wide_header_damage(const uint8_t* bytes, uint64_t size) {
  using image_damage_detail::word32_at;
  if (size < kWideTextAddress) {
    return "it is shorter than its header";
  }
  const uint64_t length = word32_at(bytes + kWideTextLengthAddress);
  const uint64_t entries = word32_at(bytes + kWideEntryCountAddress);
  const uint64_t table = word32_at(bytes + kWideLineTableAddressAddress);
  const uint64_t text_end = kWideTextAddress + length;
  if (length < 2 || length > kMostWideTextBytes || text_end > size) {
    return "its text length runs past the image";
  }
  if (bytes[text_end - 2] != kCR || bytes[text_end - 1] != kLF) {
    return "its text does not end with a line end";
  }
  if (table != ((text_end + 3) & ~uint64_t{3})) {
    return "its line table is not where the text ends";
  }
  if (entries < 2 || entries > kMostWideLines + 1 ||
      table + 4 * entries != size) {
    return "its line count does not match its size";
  }
  const uint8_t* entry = bytes + table;
  if (word32_at(entry) != kWideTextAddress ||
      word32_at(entry + 4 * (entries - 1)) != text_end) {
    return "its line table does not span the text";
  }
  return nullptr;
}

inline constexpr char kWideEntriesFall[] = "its line table is out of order";

// The whole check in one thread: what is wrong with the image, or null.
inline const char* wide_image_damage(const uint8_t* bytes, uint64_t size) {
  if (const char* damage = wide_header_damage(bytes, size)) {
    return damage;
  }
  const uint32_t entries =
      image_damage_detail::word32_at(bytes + kWideEntryCountAddress);
  return wide_entries_climb(bytes, 1, entries) ? nullptr : kWideEntriesFall;
}

}  // namespace docview
