// SPDX-License-Identifier: MIT
#include "binding/unicode_names.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "binding/unicode_names_data.h"

namespace docview {
namespace {

using namespace unicode_data;

// Seven bits per byte, low group first; a set high bit means another byte follows, so 0x85 0x01
// reads as 5 + (1 << 7) = 133. `p` ends just past the number, ready for the next read.
uint32_t read_varint(size_t& p) {
  uint32_t value = 0;
  for (int shift = 0;; shift += 7) {
    uint8_t b = kNames[p++];
    value |= static_cast<uint32_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) {
      return value;
    }
  }
}

// Built on the first call; the views point into kWords, and a word's index is its number.
const std::vector<std::string_view>& words() {
  static const std::vector<std::string_view> list = [] {
    std::vector<std::string_view> out;
    for (size_t p = 0; p < kWordsSize; p += 1 + kWords[p]) {
      out.emplace_back(reinterpret_cast<const char*>(kWords + p + 1),
                       kWords[p]);
    }
    return out;
  }();
  return list;
}

std::string hex(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(c));
  return buffer;
}

std::string listed_name(char32_t c) {
  const NameBlock* end = kNameBlocks + kNameBlockCount;
  const NameBlock* block = std::upper_bound(
      kNameBlocks, end, c,
      [](char32_t v, const NameBlock& b) { return v < b.first; });
  if (block == kNameBlocks) {
    return "";
  }
  // upper_bound found the first block starting after c, so only the one before it can hold c.
  --block;
  // Each block holds 64 names, the last one what is left.
  size_t count = std::min<size_t>(
      64, kNameCount - static_cast<size_t>(block - kNameBlocks) * 64);
  size_t p = block->offset;
  // One below the first name, whose stored gap is 0: first - 1 + 0 + 1 gives first.
  int64_t code = static_cast<int64_t>(block->first) - 1;
  for (size_t i = 0; i < count && code < c; ++i) {
    code += read_varint(p) + 1;
    std::string name;
    // Unwanted names are read too, since only their closing zero shows where the next begins. Word
    // numbers are stored plus one, hence w - 1.
    for (uint32_t w; (w = read_varint(p)) != 0;) {
      if (code == c) {
        name += name.empty() ? "" : " ";
        name += words()[w - 1];
      }
    }
    if (code == c) {
      return name;
    }
  }
  return "";
}

}  // namespace

std::string unicode_name(char32_t c) {
  // Hangul syllables: the jamo of the syllable, by the standard's formula.
  constexpr char32_t kSyllables = 0xAC00;
  if (c >= kSyllables && c < kSyllables + 11172) {
    // 588 is 21 vowels times 28 trailing forms: U+D55C gives s = 10588, so indexes 18, 0 and 4.
    uint32_t s = c - kSyllables;
    return std::string("HANGUL SYLLABLE ") + kJamoL[s / 588] +
           kJamoV[(s % 588) / 28] + kJamoT[s % 28];
  }
  for (size_t i = 0; i < kNameRangeCount; ++i) {
    if (c >= kNameRanges[i].first && c <= kNameRanges[i].last) {
      return kNameRanges[i].prefix + hex(c);
    }
  }
  return listed_name(c);
}

std::string describe_character(char32_t c) {
  std::string name = unicode_name(c);
  return "U+" + hex(c) + (name.empty() ? "" : " " + name);
}

}  // namespace docview
