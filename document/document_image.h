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

// The core's word width, a compile-time choice. The DOS program keeps the
// design's 16-bit words (DOCVIEW_WORD_16); the terminal and the web page
// take 32 bits, so that a wide image's lines and offsets fit.
#if defined(DOCVIEW_WORD_16)
using Address = uint16_t;  // an image address
using Number = int16_t;    // line numbers, entry_count, offsets, positions
inline constexpr bool kWideWords = false;
#else
using Address = uint32_t;
using Number = int32_t;
inline constexpr bool kWideWords = true;
#endif

// The wide image, for a document the 64 KB image cannot hold (terminal and
// web only): the same title row and view state words, then 32-bit header
// words and a 32-bit line table, every address counted from the image's
// first byte.
inline constexpr uint32_t kWideTextLengthAddress = 0x0CEF;
inline constexpr uint32_t kWideEntryCountAddress = 0x0CF3;
inline constexpr uint32_t kWideLineTableAddressAddress = 0x0CF7;
inline constexpr uint32_t kWideTextAddress = 0x0CFB;

// What a bound document may hold, in one place: docbind refuses anything
// larger with one message. 64 MiB of text; 8,000,000 lines keep Row within
// the seven digits the status row has room for.
inline constexpr uint32_t kMostWideTextBytes = 64u << 20;
inline constexpr uint32_t kMostWideLines = 8000000;

// A terminal viewer keeps a wide image behind its program's last byte, in
// the file's own pages, and its 64 KB image slot holds the wide image's
// header (marker, title row, view state, header words) with, below 0x0100,
// where the image lies in the program file: a 64-bit offset and size.
inline constexpr uint32_t kWidePlaceOffsetAddress = 0x0010;
inline constexpr uint32_t kWidePlaceSizeAddress = 0x0018;

// The cell, a compile-time choice too: the DOS program and the Windows
// program keep the design's {char, attr} cell (DOCVIEW_CELLS_8) and so only
// ever code page 437 text; the terminal and the web page take UTF-8 text
// too, a grapheme cluster to a cell.
#if defined(DOCVIEW_WORD_16) || defined(DOCVIEW_CELLS_8)
inline constexpr bool kUnicodeCells = false;
#else
inline constexpr bool kUnicodeCells = true;
#endif

// The text's form, a byte below the image proper (beside the wide image's
// place): code page 437, or UTF-8 for a document code page 437 cannot hold.
inline constexpr uint32_t kTextFormAddress = 0x0020;
inline constexpr uint8_t kTextFormCp437 = 0;
inline constexpr uint8_t kTextFormUtf8 = 1;

#if defined(DOCVIEW_WORD_16)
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
  static constexpr bool utf8 = false;
  uint16_t text_address() const { return kTextAddress; }
  // Contiguous text for output; never runs past the end of the 64 KB.
  const uint8_t* text() const { return bytes + kTextAddress; }
  uint16_t text_span() const {
    uint32_t room = kImageSize - kTextAddress;
    return text_length() < room ? text_length() : static_cast<uint16_t>(room);
  }
};
#else
// The one accessor over either image form. The 64 KB image is read with
// its addresses kept to 16 bits, as the DOS program reads it, so no image
// content can read outside it; a wide image is read only once the check
// where it is loaded (document/image_damage.h) has passed.
struct DocumentImage {
  const uint8_t* bytes;    // kImageSize bytes, or the whole wide image
  bool wide = false;       // the 32-bit form
  uint32_t mask = 0xFFFF;  // address bits the form has
#if defined(DOCVIEW_CELLS_8)
  static constexpr bool utf8 = false;
#else
  bool utf8 = false;  // the text is UTF-8, a cluster to a cell
#endif

  uint8_t at(uint32_t address) const { return bytes[address & mask]; }
  uint32_t word(uint32_t address) const {
    return static_cast<uint32_t>(at(address) | at(address + 1) << 8);
  }
  uint32_t word32(uint32_t address) const {
    const uint8_t* p = bytes + address;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  }
  uint32_t text_length() const {
    return wide ? word32(kWideTextLengthAddress) : word(kTextLengthAddress);
  }
  int32_t entry_count() const {
    return wide ? static_cast<int32_t>(word32(kWideEntryCountAddress))
                : static_cast<int16_t>(word(kEntryCountAddress));
  }
  uint32_t line_table_address() const {
    return wide ? word32(kWideLineTableAddressAddress)
                : word(kLineTableAddressAddress);
  }
  // LineTable entry i: the address of line i's first byte.
  uint32_t line_address(int32_t i) const {
    uint32_t index = static_cast<uint32_t>(i);
    return wide ? word32(line_table_address() + 4 * index)
                : word((line_table_address() + 2 * index) & 0xFFFF);
  }
  uint8_t title(int column) const {
    return bytes[kTitleRowAddress + static_cast<uint32_t>(column)];
  }
  uint32_t text_address() const {
    return wide ? kWideTextAddress : kTextAddress;
  }
  // Contiguous text for output; never runs past the end of the image.
  const uint8_t* text() const { return bytes + text_address(); }
  uint32_t text_span() const {
    if (wide) {
      return text_length();
    }
    uint32_t room = kImageSize - kTextAddress;
    return text_length() < room ? text_length() : room;
  }
};
#endif

// The image whose first bytes are at `bytes`, in the form its marker names:
// "docview-image-01" for 64 KB, "docview-image-02" for wide.
inline constexpr uint8_t kImageMagicFormAt = 15;
inline DocumentImage image_at(const uint8_t* bytes) {
#if defined(DOCVIEW_WORD_16)
  return DocumentImage{bytes};
#else
#if defined(DOCVIEW_CELLS_8)
  if (bytes[kImageMagicFormAt] == '2') {
    return DocumentImage{bytes, true, 0xFFFFFFFF};
  }
  return DocumentImage{bytes};
#else
  bool utf8 = bytes[kTextFormAddress] == kTextFormUtf8;
  if (bytes[kImageMagicFormAt] == '2') {
    return DocumentImage{bytes, true, 0xFFFFFFFF, utf8};
  }
  return DocumentImage{bytes, false, 0xFFFF, utf8};
#endif
#endif
}

}  // namespace docview
