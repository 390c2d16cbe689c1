// SPDX-License-Identifier: MIT
// The core's Unicode reading (document/unicode.h) against Unicode's own
// test data and against utf8proc, which the tables were made from.
#include "document/unicode.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace docview {
namespace {

struct Utf8Text {
  std::string s;
  uint8_t at(size_t i) const {
    return i < s.size() ? static_cast<uint8_t>(s[i]) : uint8_t{0x0D};
  }
};

std::string utf8(const std::vector<uint32_t>& code_points) {
  std::string out;
  for (uint32_t c : code_points) {
    uint8_t bytes[4];
    int n = unicode::encode(c, bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  }
  return out;
}

// Every line of GraphemeBreakTest.txt: "÷ 0020 × 0308 ÷ ..." gives the
// breaks the cluster rules must find.
TEST(Unicode, ClustersFollowGraphemeBreakTest) {
  std::ifstream in(DOCVIEW_UNICODE_DATA_DIR "/auxiliary/GraphemeBreakTest.txt");
  ASSERT_TRUE(in) << "GraphemeBreakTest.txt (unicode-data)";
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<uint32_t> code_points;
    std::vector<bool> breaks;  // before code point i (i > 0)
    std::string word;
    bool next_breaks = true;
    while (words >> word) {
      if (word == "÷" || word == "×") {
        next_breaks = word == "÷";
      } else {
        code_points.push_back(
            static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
        breaks.push_back(next_breaks);
      }
    }
    if (code_points.empty()) {
      continue;
    }
    ++cases;
    unicode::ClusterState state;
    state.start(unicode::grapheme_class(code_points[0]));
    for (size_t i = 1; i < code_points.size(); ++i) {
      EXPECT_EQ(state.breaks_before(unicode::grapheme_class(code_points[i])),
                breaks[i])
          << line << " before code point " << i;
    }
  }
  EXPECT_GT(cases, 500);
}

// Widths, classes and case mappings for every code point, as utf8proc
// has them, so a fault in the tables' packing shows.
TEST(Unicode, TablesAgreeWithUtf8procEverywhere) {
  for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
    auto u = static_cast<utf8proc_int32_t>(c);
    int want = utf8proc_charwidth(u);
    int got = unicode::code_point_width(c);
    if (want >= 1) {
      ASSERT_EQ(got, want >= 2 ? 2 : 1) << std::hex << c;
    } else {
      ASSERT_LE(got, 1) << std::hex << c;
    }
    // utf8proc upper-cases ß to ẞ, which UnicodeData.txt does not.
    if (c != 0xDF) {
      ASSERT_EQ(unicode::simple_upper(c),
                static_cast<uint32_t>(utf8proc_toupper(u)))
          << std::hex << c;
    }
  }
}

TEST(Unicode, SimpleFoldingAndUpperCase) {
  struct Case {
    uint32_t c, fold, upper;
  } cases[] = {
      {'A', 'a', 'A'},
      {'z', 'z', 'Z'},
      {0x0428, 0x0448, 0x0428},
      {0x0448, 0x0448, 0x0428},
      {0x03A3, 0x03C3, 0x03A3},
      {0x03C2, 0x03C3, 0x03A3},  // final sigma folds to sigma
      {0x1E9E, 0x00DF, 0x1E9E},  // capital sharp s: status S
      {0x00DF, 0x00DF, 0x00DF},  // no simple upper case of its own
      {0x0130, 0x0130, 0x0130},  // only a full folding, left alone
      {0x65E5, 0x65E5, 0x65E5},
      {0x1F600, 0x1F600, 0x1F600},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(unicode::simple_fold(k.c), k.fold) << std::hex << k.c;
    EXPECT_EQ(unicode::simple_upper(k.c), k.upper) << std::hex << k.c;
  }
}

TEST(Unicode, ClustersOnScreen) {
  struct Case {
    std::vector<uint32_t> text;
    uint32_t length;
    int width;
    bool disputed;
  } cases[] = {
      {{'a', 'b'}, 1, 1, false},
      {{0x0416}, 2, 1, false},            // Ж
      {{'e', 0x0301, 'x'}, 3, 1, false},  // e and a mark
      {{0x65E5, 0x672C}, 3, 2, false},    // 日
      {{0xFF21}, 3, 2, false},            // fullwidth A
      {{0x1F600}, 4, 2, false},           // 😀
      {{0x1F44D, 0x1F3FD}, 8, 2, true},   // 👍🏽
      {{0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}, 18, 2, true},
      {{0x1F1EF, 0x1F1F5, 0x1F1FA}, 8, 2, true},  // 🇯🇵, then one more
      {{0x2764, 0xFE0F}, 6, 2, true},             // ❤️
      {{0x2764}, 3, 1, false},                    // ❤ as text
      {{0x00B1}, 2, 1, false},                    // ambiguous: narrow
      {{0x0301, 'a'}, 2, 1, true},                // a lone mark
      {{0x200B, 'a'}, 3, 0, false},               // zero width space
      {{0x1100, 0x1161, 0x11A8}, 9, 2, false},    // Hangul jamo
      {{'a', '~', '0', '1'}, 1, 1, false},
      {{'e', 0x0301, 0x0D, 0x0A}, 3, 1, false},
  };
  for (const Case& k : cases) {
    Utf8Text text{utf8(k.text)};
    unicode::Cluster cluster = unicode::read_cluster(text, size_t{0});
    EXPECT_EQ(cluster.length, k.length) << text.s;
    EXPECT_EQ(cluster.width, k.width) << text.s;
    EXPECT_EQ(cluster.disputed, k.disputed) << text.s;
    EXPECT_EQ(cluster.first, k.text[0]) << text.s;
  }
}

TEST(Unicode, DecodingReadsEveryByteOnce) {
  struct Case {
    std::string bytes;
    uint32_t code_point;
    int length;
  } cases[] = {
      {"A", 'A', 1},
      {"\xD0\x96", 0x0416, 2},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\x80", unicode::kReplacement, 1},              // a lone continuation
      {"\xC0\x80", unicode::kReplacement, 1},          // overlong
      {"\xE0\x80\x80", unicode::kReplacement, 1},      // overlong
      {"\xED\xA0\x80", unicode::kReplacement, 1},      // a surrogate
      {"\xF4\x90\x80\x80", unicode::kReplacement, 1},  // past U+10FFFF
      {"\xE6\x97", unicode::kReplacement, 1},          // cut short by the end
  };
  for (const Case& k : cases) {
    Utf8Text text{k.bytes};
    unicode::Decoded d = unicode::decode(text, size_t{0});
    EXPECT_EQ(d.code_point, k.code_point) << k.bytes;
    EXPECT_EQ(d.length, k.length) << k.bytes;
  }
}

}  // namespace
}  // namespace docview
