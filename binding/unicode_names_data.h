// SPDX-License-Identifier: MIT
// The generated Unicode names data (unicode_names_gen); read it through
// unicode_names.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace docview::unicode_data {

struct NameBlock {
  uint32_t first;   // code point of the block's first name
  uint32_t offset;  // where that name starts in kNames
};

struct NameRange {
  uint32_t first;
  uint32_t last;
  const char* prefix;  // the name is the prefix and the code point in hex
};

// Words, each a length byte and its letters, most frequent first.
extern const unsigned char kWords[];
extern const size_t kWordsSize;
// Per name: the code point's gap from the previous one, word numbers plus
// one and a zero, all as 7-bit groups, low group first.
extern const unsigned char kNames[];
extern const NameBlock kNameBlocks[];
extern const size_t kNameBlockCount;
extern const size_t kNameCount;
extern const NameRange kNameRanges[];
extern const size_t kNameRangeCount;
// Short names of the leading consonants, vowels and trailing consonants.
extern const char* const kJamoL[19];
extern const char* const kJamoV[21];
extern const char* const kJamoT[28];

}  // namespace docview::unicode_data
