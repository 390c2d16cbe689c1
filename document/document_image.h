// SPDX-License-Identifier: MIT
// The bound document: one 64 KB address space, indexed by 16-bit address,
// exactly as a .COM program image loaded at 0x0100 would hold it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "document/markup.h"

namespace docview {

// Fixed addresses of the image (little-endian words).
inline constexpr uint16_t kImageBase = 0x0100;
inline constexpr uint16_t kTitleRowAddress = 0x0C99;  // 80 bytes, our choice
inline constexpr uint16_t kViewStateAddress = 0x0CE9;
inline constexpr uint16_t kTextLengthAddress = 0x0CEF;
inline constexpr uint16_t kEntryCountAddress = 0x0CF1;
inline constexpr uint16_t kLineTableAddressAddress = 0x0CF3;
inline constexpr uint16_t kTextAddress = 0x0CF5;
// Text plus table must end at or below this address; the 4 KB above it are
// left to the stack, which grows down from 0xFFFE.
inline constexpr uint32_t kImageLimit = 0xF000;
inline constexpr size_t kImageSize = 0x10000;
inline constexpr int kTitleWidth = 80;

// The one accessor over the image bytes. Every address is 16 bits and the
// backing store is a full 64 KB, so no image content can read out of bounds.
struct DocumentImage {
  const uint8_t* bytes;  // kImageSize bytes

  uint8_t at(uint16_t address) const { return bytes[address]; }
  uint16_t word(uint16_t address) const {
    return static_cast<uint16_t>(
        bytes[address] | bytes[static_cast<uint16_t>(address + 1)] << 8);
  }
  uint16_t text_length() const { return word(kTextLengthAddress); }
  int16_t entry_count() const {
    return static_cast<int16_t>(word(kEntryCountAddress));
  }
  uint16_t line_table_address() const { return word(kLineTableAddressAddress); }
  // LineTable entry i: the address of line i's first byte.
  uint16_t line_address(int16_t i) const {
    return word(static_cast<uint16_t>(line_table_address() + 2 * i));
  }
  uint8_t title(int column) const { return bytes[kTitleRowAddress + column]; }
  // Contiguous text for output; never runs past the end of the 64 KB.
  const uint8_t* text() const { return bytes + kTextAddress; }
  uint16_t text_span() const {
    uint32_t room = kImageSize - kTextAddress;
    return text_length() < room ? text_length() : static_cast<uint16_t>(room);
  }
};

}  // namespace docview
