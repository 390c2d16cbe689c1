// SPDX-License-Identifier: MIT
#include "binding/image_check.h"

#include <cstring>

#include "binding/image_builder.h"
#include "document/document_image.h"

namespace docview {
namespace {

uint32_t word_at(const uint8_t* image, uint32_t address) {
  return image[address] | static_cast<uint32_t>(image[address + 1]) << 8;
}

// The first non-zero byte in [begin, end), or end.
uint32_t first_non_zero(const uint8_t* image, uint32_t begin, uint32_t end) {
  while (begin < end && image[begin] == 0) {
    ++begin;
  }
  return begin;
}

}  // namespace

std::string image_problem(const uint8_t* image, size_t size) {
  if (size != kImageSize) {
    return "the image is " + std::to_string(size) + " bytes, not " +
           std::to_string(kImageSize);
  }
  if (std::memcmp(image, kImageMagic, 16) != 0) {
    return "the image does not start with its marker";
  }
  if (uint32_t at = first_non_zero(image, 16, kTitleRowAddress);
      at != kTitleRowAddress) {
    return "byte " + hex_address(at) + " below the title row is not zero";
  }
  if (uint32_t at =
          first_non_zero(image, kViewStateAddress, kTextLengthAddress);
      at != kTextLengthAddress) {
    return "view state byte " + hex_address(at) + " is not zero";
  }
  const uint32_t length = word_at(image, kTextLengthAddress);
  const uint32_t entries = word_at(image, kEntryCountAddress);
  const uint32_t table = word_at(image, kLineTableAddressAddress);
  const uint32_t text_end = kTextAddress + length;
  if (length < 2) {
    return "text_length " + std::to_string(length) +
           ": there is no line ending in CR LF";
  }
  if (text_end > kImageLimit) {
    return "text_length " + std::to_string(length) + " runs past the limit " +
           hex_address(kImageLimit);
  }
  if (image[text_end - 2] != kCR || image[text_end - 1] != kLF) {
    return "the text does not end with CR LF";
  }
  if (table != text_end) {
    return "line_table_address is " + hex_address(table) +
           ", not just after the text at " + hex_address(text_end);
  }
  if (entries > 0x7FFF) {
    return "entry_count " + std::to_string(entries) +
           " does not fit a signed 16-bit value";
  }
  // Checked before the entries are read, so they are read inside the limit.
  const uint32_t table_end = table + 2 * entries;
  if (table_end > kImageLimit) {
    return "the line table ends at " + hex_address(table_end) +
           ", beyond the limit " + hex_address(kImageLimit);
  }
  if (entries == 0 || word_at(image, table) != kTextAddress) {
    return "entry 0 is not " + hex_address(kTextAddress);
  }
  uint32_t entry = 1;
  for (uint32_t p = kTextAddress; p + 1 < text_end; ++p) {
    if (image[p] != kCR || image[p + 1] != kLF) {
      continue;
    }
    if (entry >= entries) {
      return "entry_count " + std::to_string(entries) +
             " leaves out the line after the CR LF at " + hex_address(p);
    }
    const uint32_t got = word_at(image, table + 2 * entry);
    if (got != p + 2) {
      return "entry " + std::to_string(entry) + " is " + hex_address(got) +
             ", not " + hex_address(p + 2) + ", the byte after CR LF number " +
             std::to_string(entry);
    }
    ++entry;
  }
  if (entry != entries) {
    return "entry_count is " + std::to_string(entries) + ", but the text has " +
           std::to_string(entry - 1) + " CR LF pairs";
  }
  // The loop's last entry followed the final CR LF: it is the sentinel.
  if (uint32_t at = first_non_zero(image, table_end, kImageSize);
      at != kImageSize) {
    return "byte " + hex_address(at) + " after the line table is not zero";
  }
  return "";
}

std::string image_problem(const std::vector<uint8_t>& image) {
  return image_problem(image.data(), image.size());
}

}  // namespace docview
