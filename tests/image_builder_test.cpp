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
