// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "binding/image_builder.h"
#include "text/cp437.h"

namespace docview {
namespace {

TEST(Cp437, UpperHalfAgreesWithTheSystemsTable) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0x80; b < 0x100; ++b) {
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* in_p = in;
    char* out_p = out;
    size_t in_left = 1;
    size_t out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in_p, &in_left, &out_p, &out_left),
              static_cast<size_t>(-1));
    std::string ours;
    append_utf8(ours, kCp437Glyphs[b]);
    EXPECT_EQ(ours, std::string(out, sizeof out - out_left)) << "byte " << b;
  }
  iconv_close(cd);
}

TEST(Cp437, PcGlyphsAndTheirInverse) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x01, U'\u263A'}, {0x10, U'\u25BA'}, {0x18, U'\u2191'},
      {0x19, U'\u2193'}, {0x1A, U'\u2192'}, {0x1B, U'\u2190'},
      {0x7F, U'\u2302'}, {0xB3, U'\u2502'}, {0xFF, U'\u00A0'}};
  for (const Case& c : cases) {
    EXPECT_EQ(kCp437Glyphs[c.byte], c.glyph) << int{c.byte};
  }
  EXPECT_EQ(kCp437Glyphs[0], U' ');  // 0x00 shows as a blank
  // Every byte but 0x00 comes back from its own glyph.
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(cp437_from_unicode(kCp437Glyphs[b]), b) << "byte " << b;
  }
  EXPECT_EQ(cp437_from_unicode(U'\u25B6'), 0x10);  // the alternative arrows
  EXPECT_EQ(cp437_from_unicode(U'\u25C0'), 0x11);
  EXPECT_EQ(cp437_from_unicode(U'\u20AC'), std::nullopt);  // no euro sign
  EXPECT_EQ(cp437_to_utf8(reinterpret_cast<const uint8_t*>("\x01\r\n\xc9"), 4),
            "\u263A\r\n\u2554");
}

TEST(Cp437, TitleRowTextAsUtf8) {
  TitleRow row =
      centred_title(Bytes{'D', 'o', 'c', ' ', 0xC9, 0xCD, ' ', 0xE1, ' ', ' '});
  EXPECT_EQ(title_row_text(row.data(), row.size()), "Doc \u2554\u2550 \u00DF");
  TitleRow blank = centred_title(Bytes{});
  EXPECT_EQ(title_row_text(blank.data(), blank.size()), "");
  // 0xFF shows as a blank cell, so it is trimmed like one, in both forms;
  // inside the text it stays.
  TitleRow padded = centred_title(Bytes{0xFF, 'A', 0xFF, 0xE1, 0xFF, ' '});
  EXPECT_EQ(title_row_text(padded.data(), padded.size()), "A\u00A0\u00DF");
  EXPECT_EQ(title_row_text(padded.data(), padded.size(), TitleForm::ascii),
            "A??");
}

}  // namespace
}  // namespace docview
