// SPDX-License-Identifier: MIT
// The plain text docview writes where there is no terminal to draw on: each
// line reads as the renderer draws it, only not cut at 80 cells.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "fixture.h"
#include "platform/terminal/plain_text.h"

namespace docview::testing {
namespace {

// Each byte as itself, so the text compares with the cells directly.
std::array<std::string, 256> byte_glyphs() {
  std::array<std::string, 256> glyphs;
  for (size_t b = 0; b < glyphs.size(); ++b) {
    glyphs[b] = std::string(1, static_cast<char>(b));
  }
  return glyphs;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

TEST(PlainText, EachLineReadsAsTheRendererDrawsIt) {
  const std::vector<std::string> doc = {
      "~1Fleading colour",
      "a ~~ tilde, an ~#1anchor, a ~4Ecolour and ~4x a dropped tilde",
      "a bare ~ tilde and ~G, and one at the end ~",
      "~#",
      "",
      std::string(70, 'w') + "~2A" + std::string(30, 'v'),
      "before a lone\nLF",
  };
  Harness h(doc);
  h.run({});
  std::vector<std::string> text =
      split_lines(plain_text(h.viewer.doc, byte_glyphs()));
  ASSERT_EQ(text.size(), doc.size());
  for (size_t i = 0; i < doc.size(); ++i) {
    SCOPED_TRACE(doc[i]);
    h.viewer.view.top_line = static_cast<int16_t>(i);
    draw_title(h.viewer);
    draw_page(h.viewer);
    std::string row = h.console.row_trimmed(kFirstTextRow);
    EXPECT_EQ(text[i].substr(0, kScreenColumns), row);
  }
  // Nothing is cut at 80 cells.
  EXPECT_EQ(text[5], std::string(70, 'w') + std::string(30, 'v'));
  EXPECT_EQ(text[6], "before a lone");
}

}  // namespace
}  // namespace docview::testing
