// SPDX-License-Identifier: MIT
// Random documents under random keys: whatever the markup and the keys,
// the viewer stays within its screen and its status row tells the truth.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fixture.h"

namespace docview::testing {
namespace {

// Lines of bytes biased towards markup: tildes, hashes, hex digits.
std::vector<std::string> random_document(std::mt19937& rng) {
  static const char kPieces[] = "~~~~##1234567890AaFfGgxyz  \x01\x7f\xb3\xc4\n";
  std::uniform_int_distribution<int> line_count(1, 60);
  std::uniform_int_distribution<int> length(0, 130);
  std::uniform_int_distribution<int> piece(0, sizeof kPieces - 2);
  std::vector<std::string> lines(static_cast<size_t>(line_count(rng)));
  for (std::string& line : lines) {
    int n = length(rng);
    for (int i = 0; i < n; ++i) {
      line += kPieces[piece(rng)];
    }
  }
  return lines;
}

std::vector<Key> random_keys(std::mt19937& rng) {
  const std::vector<Key> keys = {
      kUp,           kDown,         kLeft,         kRight,        kPgUp,
      kPgDn,         kHome,         kEnd,          kIns,          kDel,
      kBackspace,    kEnter,        fkey(1),       fkey(2),       fkey(10),
      key_char('f'), key_char('c'), key_char('n'), key_char('1'), key_char('~'),
      key_char('#'), key_char('a'), key_char('t'), kEnter};
  std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
  std::vector<Key> out(200);
  for (Key& key : out) {
    key = keys[pick(rng)];
  }
  return out;
}

TEST(RandomSession, StaysOnScreenAndReportsItsPosition) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<std::string> lines = random_document(rng);
    Harness h(lines, "Random");
    // No Esc, which would end the session at once; prompts end with
    // Enter, and T writes only to the recording file service.
    EXPECT_EQ(h.run(random_keys(rng)), Exit::input_closed);
    const ViewState& view = h.viewer.view;
    // The input ran out while waiting: either at a command, with the
    // status row drawn last, or inside a prompt, which was then cancelled
    // and the screen redrawn.
    EXPECT_GE(view.top_line, 0);
    EXPECT_LE(view.top_line, h.viewer.doc.entry_count());
    EXPECT_GE(view.column_offset, 0);
    EXPECT_EQ(h.console.row_text(24).substr(63),
              testing::row_col_text(view.top_line, view.column_offset));
    EXPECT_NE(h.console.row_text(0).find("Random"), std::string::npos);
    CursorPos cursor = h.console.get_cursor();
    EXPECT_EQ(cursor.row, 24);
    EXPECT_EQ(cursor.column, 79);
  }
}

}  // namespace
}  // namespace docview::testing
