// SPDX-License-Identifier: MIT
#include "platform/terminal/glyph_table.h"

#include <iconv.h>

#include <algorithm>
#include <utility>

namespace docview::writer {

namespace {

bool is_utf8_name(const std::string& codeset) {
  // Case and separators are dropped, so "utf-8", "UTF_8" and "utf8" all compare as "UTF8".
  std::string name;
  for (char c : codeset) {
    if (c != '-' && c != '_') {
      name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
    }
  }
  return name == "UTF8";
}

}  // namespace

// utf8_ is read from codeset_, not from the moved-from parameter, so codeset_ must stay declared
// before it.
GlyphTable::GlyphTable(const std::array<std::string, 256>& bytes,
                       std::string codeset)
    : codeset_(std::move(codeset)), utf8_(is_utf8_name(codeset_)) {
  glyphs_.reserve(256);
  least_ = SIZE_MAX;
  for (const std::string& g : bytes) {
    // Pushed in byte order, so a glyph's number is its byte; these never enter numbers_, and
    // clusters start at 256.
    glyphs_.push_back({g, 1, false});
    least_ = std::min(least_, g.size());
  }
}

std::string GlyphTable::in_charset(std::string_view utf8, int width) const {
  std::string unknown(static_cast<size_t>(width), '?');
  if (utf8_) {
    return std::string(utf8);
  }
  iconv_t cd = iconv_open(codeset_.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return unknown;
  }
  std::string in(utf8);
  char out[64];
  char* in_p = in.data();
  size_t in_left = in.size();
  char* out_p = out;
  size_t out_left = sizeof out;
  // A result above zero counts inexact conversions and is accepted; a cluster needing over 64
  // bytes fails and gives the "?" text.
  size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  // Stateful character sets need their shift state closed.
  bool ok = r != static_cast<size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &out_p, &out_left) !=
                static_cast<size_t>(-1) &&
            in_left == 0 && out_p != out;
  iconv_close(cd);
  return ok ? std::string(out, out_p) : unknown;
}

std::uint16_t GlyphTable::cluster(std::string_view utf8,
                                  int width,
                                  bool disputed) {
  std::string key(utf8);
  // Found by text alone: width and disputed count only on the first call for a text.
  auto found = numbers_.find(key);
  if (found != numbers_.end()) {
    return found->second;
  }
  // The index the push below fills. The caller must heed full(), as numbers have to stay below
  // kTail.
  auto number = static_cast<std::uint16_t>(glyphs_.size());
  glyphs_.push_back(
      {in_charset(utf8, width), static_cast<uint8_t>(width), disputed});
  numbers_.emplace(std::move(key), number);
  return number;
}

// Numbers from 256 up are handed out anew afterwards, so cells still holding old ones must not be
// used.
void GlyphTable::forget_clusters() {
  glyphs_.resize(256);
  numbers_.clear();
}

}  // namespace docview::writer
