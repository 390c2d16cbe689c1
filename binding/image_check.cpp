// SPDX-License-Identifier: MIT
#include "binding/image_check.h"

#include <cstring>

#include "binding/image_builder.h"
#include "document/document_image.h"

namespace docview {
namespace {

// Checks a finished document image rule by rule and returns a sentence about the first rule found
// broken, or an empty string when all hold. The first 16 bytes choose between two layouts: a
// fixed-size image with 16-bit little-endian words, or an image with 32-bit words that ends with
// its line table. Both paths share the check of the bytes below the title row and finish by
// matching the text's CR LF pairs against the line table. The order of checks matters, since later
// ones index the image with lengths and addresses that earlier ones have bounded.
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

// Little-endian, built from the highest byte down: 78 56 34 12 gives 0x12345678. Nothing is
// bounded here, so the caller must know that all four bytes lie inside the image.
uint32_t word32_at(const uint8_t* image, size_t address) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | image[address + static_cast<size_t>(i)];
  }
  return value;
}

// Below the title row: zeros but for the text's form.
std::string below_title_problem(const uint8_t* image) {
  // Starts at 16 because the callers have already compared the marker's 16 bytes.
  uint32_t at = first_non_zero(image, 16, kTitleRowAddress);
  // A form byte of 0 is passed over by the search, so only a non-zero one stops here; if it is
  // valid, the search goes on from the byte after it.
  if (at == kTextFormAddress) {
    if (image[at] != kTextFormUtf8) {
      return "the text form byte is " + std::to_string(image[at]) +
             ", neither 0 (code page 437) nor 1 (UTF-8)";
    }
    at = first_non_zero(image, kTextFormAddress + 1, kTitleRowAddress);
  }
  if (at != kTitleRowAddress) {
    return "byte " + hex_address(at) + " below the title row is not zero";
  }
  return "";
}

// The wide image: the same rules with 32-bit words, the table on the first
// 4-byte boundary after the text, and the image ending with the table.
std::string wide_image_problem(const uint8_t* image, size_t size) {
  // Must come first: the header fields are read below without further size checks.
  if (size < kWideTextAddress) {
    return "the wide image is " + std::to_string(size) +
           " bytes, shorter than its header";
  }
  if (std::string problem = below_title_problem(image); !problem.empty()) {
    return problem;
  }
  if (uint32_t at =
          first_non_zero(image, kViewStateAddress, kWideTextLengthAddress);
      at != kWideTextLengthAddress) {
    return "view state byte " + hex_address(at) + " is not zero";
  }
  const size_t length = word32_at(image, kWideTextLengthAddress);
  const size_t entries = word32_at(image, kWideEntryCountAddress);
  const size_t table = word32_at(image, kWideLineTableAddressAddress);
  const size_t text_end = kWideTextAddress + length;
  // Until these tests pass, text_end must not be used as an index; the lower bound of 2 keeps
  // text_end - 2 inside the text.
  if (length < 2 || length > kMostWideTextBytes || text_end > size) {
    return "text_length " + std::to_string(length) +
           " is under 2, over the limit or past the image";
  }
  if (image[text_end - 2] != kCR || image[text_end - 1] != kLF) {
    return "the text does not end with CR LF";
  }
  // Rounds up to a multiple of 4: 0x1001 becomes 0x1004, while 0x1004 stays as it is.
  if (table != ((text_end + 3) & ~size_t{3})) {
    return "line_table_address is " +
           hex_address(static_cast<uint32_t>(table)) +
           ", not the first word after the text";
  }
  // One line already needs two entries, its start and the end sentinel. The exact size keeps the
  // table reads below inside the image and leaves no bytes after the table to check.
  if (entries < 2 || entries > kMostWideLines + 1 ||
      size != table + 4 * entries) {
    return "entry_count " + std::to_string(entries) +
           " does not match the image's size " + std::to_string(size);
  }
  if (first_non_zero(image, static_cast<uint32_t>(text_end),
                     static_cast<uint32_t>(table)) != table) {
    return "a byte between the text and the line table is not zero";
  }
  if (word32_at(image, table) != kWideTextAddress) {
    return "entry 0 is not " + hex_address(kWideTextAddress);
  }
  size_t entry = 1;
  const uint8_t* text = image + kWideTextAddress;
  // Jumps from CR to CR. Resuming one byte on, not two, lets CR CR LF still match at its second
  // CR.
  for (const uint8_t* p = text;
       (p = static_cast<const uint8_t*>(std::memchr(
            p, kCR, static_cast<size_t>(image + text_end - p)))) != nullptr;
       ++p) {
    if (p + 1 >= image + text_end || p[1] != kLF) {
      continue;
    }
    const size_t want = static_cast<size_t>(p + 2 - image);
    // The count is tested first, so no entry past the table is read.
    if (entry >= entries ||
        word32_at(image, table + 4 * entry) != static_cast<uint32_t>(want)) {
      return "entry " + std::to_string(entry) + " is not " +
             hex_address(static_cast<uint32_t>(want)) +
             ", the byte after CR LF number " + std::to_string(entry);
    }
    ++entry;
  }
  if (entry != entries) {
    return "entry_count is " + std::to_string(entries) + ", but the text has " +
           std::to_string(entry - 1) + " CR LF pairs";
  }
  return "";
}

}  // namespace

// An image without the wide marker, or too short to hold one, is judged by the fixed-size rules.
std::string image_problem(const uint8_t* image, size_t size) {
  if (size >= 16 && std::memcmp(image, kWideImageMagic, 16) == 0) {
    return wide_image_problem(image, size);
  }
  if (size != kImageSize) {
    return "the image is " + std::to_string(size) + " bytes, not " +
           std::to_string(kImageSize);
  }
  if (std::memcmp(image, kImageMagic, 16) != 0) {
    return "the image does not start with its marker";
  }
  if (std::string problem = below_title_problem(image); !problem.empty()) {
    return problem;
  }
  if (uint32_t at =
          first_non_zero(image, kViewStateAddress, kTextLengthAddress);
      at != kTextLengthAddress) {
    return "view state byte " + hex_address(at) + " is not zero";
  }
  // Held in 32 bits so that sums cannot wrap: 0x0CF5 + 0xFFFF is 0x10CF4, which the limit check
  // then catches.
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
  // For the text A CR LF CR LF at 0x0CF5, the CRs at 0x0CF6 and 0x0CF8 require entries 0x0CF8 and
  // 0x0CFA, so entry ends at 3, the right entry_count.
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
  // Too few entries are caught inside the loop; this catches too many.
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

// An empty vector fails the size check before its data pointer is read.
std::string image_problem(const std::vector<uint8_t>& image) {
  return image_problem(image.data(), image.size());
}

}  // namespace docview
