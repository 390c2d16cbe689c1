// SPDX-License-Identifier: MIT
// The image builder's layout, held to the one statement of a valid image,
// and that statement's power to tell a broken image.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "binding/image_builder.h"
#include "binding/image_check.h"
#include "docbind_support.h"
#include "document/document_image.h"
#include "fixture.h"

namespace docview {
namespace {

using testing::bytes;
using testing::image_of;

TEST(ImageBuilder, LaysOutHeaderTextAndTable) {
  // Lone CR and LF are text; only CR LF ends a line.
  const Bytes text = bytes("~1Fab\r\n\r\nc\rd\ne\r\r\n");
  std::vector<uint8_t> image = image_of(text, "Title");
  ASSERT_EQ(image_problem(image), "");
  DocumentImage doc{image.data()};
  EXPECT_EQ(doc.text_length(), text.size());
  EXPECT_EQ(doc.entry_count(), 4);
  EXPECT_EQ(doc.line_table_address(), kTextAddress + text.size());
  const uint16_t expected[] = {kTextAddress, kTextAddress + 7, kTextAddress + 9,
                               kTextAddress + 17};
  for (int16_t i = 0; i < 4; ++i) {
    EXPECT_EQ(doc.line_address(i), expected[i]) << "entry " << i;
  }
  EXPECT_TRUE(std::equal(text.begin(), text.end(), doc.text()));
  EXPECT_EQ(doc.title(37), 'T');
  EXPECT_EQ(doc.title(41), 'e');
}

// A document past the 64 KB image takes the wide one where that is
// allowed: 32-bit words, the table on a word boundary after the text, the
// same title row; read back through the viewer's own accessor.
TEST(ImageBuilder, WideImageWhereTheSmallOneCannotHoldTheText) {
  Bytes text = testing::document_of(3000, 70001);  // 3,000 lines, 70,001 B
  ImageResult small = build_image(text, centred_title(bytes("Big")));
  EXPECT_NE(small.error.find("document too large"), std::string::npos);
  ImageResult wide = build_image(text, centred_title(bytes("Big")), kImageLimit,
                                 ImageForms::small_or_wide);
  ASSERT_TRUE(wide.ok()) << wide.error;
  ASSERT_TRUE(wide.wide);
  ASSERT_EQ(image_problem(wide.image), "");
  DocumentImage doc = image_at(wide.image.data());
  ASSERT_TRUE(doc.wide);
  EXPECT_EQ(doc.text_length(), 70001u);
  EXPECT_EQ(doc.entry_count(), 3001);
  EXPECT_EQ(doc.line_table_address() % 4, 0u);
  EXPECT_EQ(doc.text_address(), kWideTextAddress);
  EXPECT_EQ(doc.line_address(0), kWideTextAddress);
  EXPECT_EQ(doc.line_address(3000), kWideTextAddress + 70001);
  const std::vector<size_t> starts = line_starts(text);
  for (int32_t i : {1, 2, 1499, 2999}) {
    EXPECT_EQ(doc.line_address(i),
              kWideTextAddress + starts[static_cast<size_t>(i)]);
  }
  EXPECT_TRUE(std::equal(text.begin(), text.end(), doc.text()));
  EXPECT_EQ(doc.title(38), 'B');
  // A text that fits keeps the 64 KB image even where wide is allowed.
  ImageResult fits = build_image(bytes("a\r\n"), TitleRow{}, kImageLimit,
                                 ImageForms::small_or_wide);
  EXPECT_FALSE(fits.wide);
  EXPECT_EQ(fits.image.size(), kImageSize);
}

// One message refuses a document past either wide limit, naming both.
TEST(ImageBuilder, WideLimitsRefuseWithOneMessage) {
  const WideLimits limits{80000, 2000};
  const struct {
    size_t lines;
    size_t bytes;
    bool ok;
  } cases[] = {
      {1999, 80000, true},
      {2000, 80000, true},
      {2001, 80000, false},
      {100, 80001, false},
  };
  for (const auto& c : cases) {
    ImageResult r =
        build_image(testing::document_of(c.lines, c.bytes), TitleRow{},
                    kImageLimit, ImageForms::small_or_wide, limits);
    EXPECT_EQ(r.ok(), c.ok) << c.lines << " lines, " << c.bytes << " bytes";
    if (!c.ok) {
      EXPECT_EQ(r.error, wide_limit_error(c.bytes, c.lines, limits));
      EXPECT_NE(r.error.find("at most 80000 bytes of text in at most 2000 "
                             "lines"),
                std::string::npos)
          << r.error;
    }
  }
  // The real limits, as the programs use them.
  EXPECT_EQ(wide_limit_error(1, 1),
            "document too large: 1 byte in 1 line, and a bound document "
            "holds at most 67108864 bytes of text in at most 8000000 lines");
}

// The checker tells a broken wide image as it tells a broken small one.
TEST(ImageCheck, TellsABrokenWideImage) {
  ImageResult wide = build_image(testing::document_of(4000, 66000), TitleRow{},
                                 kImageLimit, ImageForms::small_or_wide);
  ASSERT_TRUE(wide.wide);
  ASSERT_EQ(image_problem(wide.image), "");
  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> breaks;
  } cases[] = {
      {"an entry one off",
       [](std::vector<uint8_t>& im) {
         DocumentImage d = image_at(im.data());
         im[d.line_table_address() + 4 * 17] += 1;
       }},
      {"entry_count one short",
       [](std::vector<uint8_t>& im) { im[kWideEntryCountAddress] -= 1; }},
      {"view state not zero",
       [](std::vector<uint8_t>& im) { im[kViewStateAddress + 2] = 1; }},
      {"cut short", [](std::vector<uint8_t>& im) { im.pop_back(); }},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> broken = wide.image;
    c.breaks(broken);
    EXPECT_NE(image_problem(broken), "") << c.name;
  }
}

// `lines` lines whose text and table end exactly at the image limit: all
// empty but the last, which takes the room that is left.
Bytes filling_the_image(size_t lines) {
  Bytes text;
  for (size_t i = 0; i + 1 < lines; ++i) {
    text.push_back(kCR);
    text.push_back(kLF);
  }
  const size_t room = kImageLimit - kTextAddress - 2 * lines - 2 * (lines + 1);
  text.insert(text.end(), room, 'x');
  text.push_back(kCR);
  text.push_back(kLF);
  return text;
}

TEST(ImageBuilder, EveryImageItBuildsIsValid) {
  const struct {
    const char* name;
    Bytes text;
  } cases[] = {
      {"one empty line", bytes("\r\n")},
      {"bytes of every value",
       [] {
         Bytes t;
         for (int b = 0; b < 256; ++b) {
           t.push_back(static_cast<uint8_t>(b));
         }
         t.push_back(kCR);
         t.push_back(kLF);
         return t;
       }()},
      {"one line up to the limit", filling_the_image(1)},
      {"a thousand lines up to the limit", filling_the_image(1000)},
      {"the most lines", filling_the_image(14530)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image_problem(image_of(c.text, "T")), "");
  }
}

// Each rule, broken in an image that was valid: the checker names it.
TEST(ImageCheck, NamesTheRuleABrokenImageBreaks) {
  const Bytes text = bytes("ab\r\ncd\r\n\r\n");
  const std::vector<uint8_t> good = image_of(text, "T");
  ASSERT_EQ(image_problem(good), "");
  const uint32_t length = static_cast<uint32_t>(text.size());
  const uint32_t table = kTextAddress + length;
  auto put = [](std::vector<uint8_t>& image, uint32_t address, uint32_t v) {
    image[address] = static_cast<uint8_t>(v);
    image[address + 1] = static_cast<uint8_t>(v >> 8);
  };
  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* problem;  // a part of the message
  } cases[] = {
      {"short image", [](auto& i) { i.pop_back(); }, "65535 bytes"},
      {"no marker", [](auto& i) { i[3] ^= 1; }, "marker"},
      {"stray byte before the title", [](auto& i) { i[0x0100] = 1; },
       "byte 0x0100 below the title row"},
      {"view state set", [](auto& i) { i[kViewStateAddress + 2] = 1; },
       "view state byte 0x0CEB"},
      {"text_length one short",
       [&](auto& i) { put(i, kTextLengthAddress, length - 1); },
       "does not end with CR LF"},
      {"text_length zero", [&](auto& i) { put(i, kTextLengthAddress, 0); },
       "no line"},
      {"text past the limit",
       [&](auto& i) { put(i, kTextLengthAddress, 0xF000); }, "runs past"},
      {"table moved",
       [&](auto& i) { put(i, kLineTableAddressAddress, table + 2); },
       "not just after the text"},
      {"entry_count negative",
       [&](auto& i) { put(i, kEntryCountAddress, 0x8004); }, "signed 16-bit"},
      {"table past the limit",
       [&](auto& i) { put(i, kEntryCountAddress, 0x7FFF); },
       "beyond the limit"},
      {"entry 0 wrong", [&](auto& i) { put(i, table, kTextAddress + 1); },
       "entry 0 is not 0x0CF5"},
      {"entry out of place",
       [&](auto& i) { put(i, table + 2, kTextAddress + 5); },
       "entry 1 is 0x0CFA, not 0x0CF9"},
      {"sentinel wrong", [&](auto& i) { put(i, table + 6, table - 1); },
       "entry 3 is"},
      {"an entry too few", [&](auto& i) { put(i, kEntryCountAddress, 3); },
       "leaves out the line after the CR LF at 0x0CFD"},
      {"an entry too many",
       [&](auto& i) {
         put(i, kEntryCountAddress, 5);
         put(i, table + 8, table);
       },
       "entry_count is 5, but the text has 3 CR LF pairs"},
      {"a CR LF more in the text",
       [&](auto& i) {
         i[kTextAddress] = kCR;
         i[kTextAddress + 1] = kLF;
       },
       "entry 1 is 0x0CF9, not 0x0CF7"},
      {"stray byte after the table", [&](auto& i) { i[0xFFFF] = 1; },
       "byte 0xFFFF after the line table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = good;
    c.damage(image);
    std::string problem = image_problem(image);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

}  // namespace
}  // namespace docview
