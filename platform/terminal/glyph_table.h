// SPDX-License-Identifier: MIT
// The text of every glyph the writer draws, by number: the 256 code page
// 437 glyphs first, as the locale shows them, then each cluster of UTF-8
// document text the screen has held, kept once, so that a shown cell stays
// a small number that compares as bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace docview::writer {

class GlyphTable {
 public:
  // The second cell of a wide glyph: nothing of its own is sent.
  static constexpr std::uint16_t kTail = 0xFFFF;
  // Most glyphs held; the writer forgets them all (and draws every cell
  // again) when the screens it has shown reach it.
  static constexpr std::size_t kMost = 0xF000;

  // `bytes`: the text of each code page 437 byte. `codeset`: the
  // terminal's character set (nl_langinfo(CODESET)); UTF-8 clusters go
  // through iconv into it, "?" a cell where it lacks them.
  explicit GlyphTable(const std::array<std::string, 256>& bytes,
                      std::string codeset = "UTF-8");

  const std::string& text(std::uint16_t g) const {
    return g == kTail ? empty_ : glyphs_[g].text;
  }
  // Cells the glyph takes: 2 for a wide one, 0 for a tail.
  int width(std::uint16_t g) const { return g == kTail ? 0 : glyphs_[g].width; }
  // Terminals disagree on its width: the cursor is placed again after it.
  bool disputed(std::uint16_t g) const {
    return g != kTail && glyphs_[g].disputed;
  }
  // The fewest bytes of a code page 437 glyph.
  std::size_t least_byte_glyph() const { return least_; }

  // The number of one cluster of UTF-8 text, taking `width` cells.
  std::uint16_t cluster(std::string_view utf8, int width, bool disputed);
  bool full() const { return glyphs_.size() >= kMost; }
  // Forgets every cluster, keeping the code page 437 glyphs.
  void forget_clusters();

 private:
  struct Glyph {
    std::string text;
    std::uint8_t width;
    bool disputed;
  };
  std::string in_charset(std::string_view utf8, int width) const;

  std::vector<Glyph> glyphs_;
  std::unordered_map<std::string, std::uint16_t> numbers_;
  std::string codeset_;
  bool utf8_;
  std::size_t least_ = 0;
  std::string empty_;
};

}  // namespace docview::writer
