// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace docview::testing {
namespace {

// Presses keys in a viewer on an 80-column screen held in memory and checks the view, the screen's
// cells and the step the command loop takes next. Harness ties document, viewer and console
// together; its run plays a list of keys, and further calls go on from the state left behind.
// Where one command matters alone, a test pushes its key, reads it with read_command and calls the
// handler from CommandTable itself, so no later step of the loop can hide the result.
struct MoveCase {
  const char* name;
  int lines;
  std::vector<Key> keys;
  int16_t top_line;
  int16_t column_offset;
};

class Movement : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Movement, EndsAt) {
  const MoveCase& c = GetParam();
  Harness h(numbered_lines(c.lines));
  h.run(c.keys);
  EXPECT_EQ(h.viewer.view.top_line, c.top_line);
  EXPECT_EQ(h.viewer.view.column_offset, c.column_offset);
}

// Right moves 20 columns, so press 51 reaches 1020 and the other nine must change nothing;
// unclamped, 60 presses would give 1200.
const std::vector<Key> kRight60 = [] {
  std::vector<Key> keys(60, kRight);
  return keys;
}();

// Rows 1 to 23 show text, so the last top line is the line count less 23, and never below 0: 24
// lines give 1, 23 give 0. A page moves 22 lines, keeping one in sight. Four pages in 100 lines go
// 22, 44, 66 and then 77, not 88.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    Movement,
    ::testing::Values(
        // 100 lines: entry_count 101, last top line 77.
        MoveCase{"DownOne", 100, {kDown}, 1, 0},
        MoveCase{"UpAtTop", 100, {kUp}, 0, 0},
        MoveCase{"PageDown", 100, {kPgDn}, 22, 0},
        MoveCase{"PageDownStopsAtLastPage",
                 100,
                 {kPgDn, kPgDn, kPgDn, kPgDn},
                 77,
                 0},
        MoveCase{"PageUpClampsToZero", 100, {kDown, kDown, kPgUp}, 0, 0},
        MoveCase{"EndGoesToTheLastPage", 100, {kEnd}, 77, 0},
        MoveCase{"EndThenHome", 100, {kEnd, kHome}, 0, 0},
        MoveCase{"DownAtLastPage", 100, {kEnd, kDown}, 77, 0},
        MoveCase{"UpFromLastPage", 100, {kEnd, kUp}, 76, 0},
        MoveCase{"HomeResetsBoth", 100, {kPgDn, kRight, kHome}, 0, 0},
        MoveCase{"EndResetsOffset", 100, {kRight, kEnd}, 77, 0},
        MoveCase{"PagingKeepsOffset", 100, {kRight, kPgDn, kDown, kUp}, 22, 20},
        MoveCase{"LeftClampsAtZero", 100, {kRight, kLeft, kLeft}, 0, 0},
        MoveCase{"RightStopsAt1020", 100, kRight60, 0, 1020},
        // Small documents never move down.
        MoveCase{"TwentyTwoLinesDown", 22, {kDown, kPgDn, kEnd}, 0, 0},
        MoveCase{"TwentyThreeLinesDown", 23, {kDown, kDown}, 0, 0},
        MoveCase{"TwentyThreeLinesEnd", 23, {kPgDn, kEnd}, 0, 0},
        MoveCase{"TwentyFourLinesDown", 24, {kDown, kDown}, 1, 0},
        MoveCase{"OneLine", 1, {kEnd, kPgDn, kDown}, 0, 0}),
    [](const auto& param_info) { return param_info.param.name; });

// Sets the view as a jump or a line number could, then presses keys.
struct FromCase {
  const char* name;
  int16_t top_line;
  int16_t column_offset;
  Key key;
  int16_t want_top;
  int16_t want_offset;
};

TEST(Movement, FromViewsOnlyJumpsReach) {
  // With 100 lines the last page starts at 77, so 90 lies past it. Down stays there, while PgDn
  // and End go back to 77. Offsets need not be multiples of 20: 7 goes right to 27 and left to 0,
  // not -13.
  const FromCase cases[] = {
      {"DownBeyondLastPage", 90, 0, kDown, 90, 0},
      {"PgDnBackToLastPage", 90, 0, kPgDn, 77, 0},
      {"EndBackToLastPage", 90, 7, kEnd, 77, 0},
      {"UpBeyondLastPage", 90, 0, kUp, 89, 0},
      {"LeftFromOdd", 0, 7, kLeft, 0, 0},
      {"RightFromOdd", 0, 7, kRight, 0, 27},
      {"RightAbove1020", 0, 1500, kRight, 0, 1020},
      {"PgUpToZero", 15, 0, kPgUp, 0, 0},
  };
  for (const FromCase& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(numbered_lines(100));
    // The empty run comes first, so that the view set below is the one the key finds.
    h.run({});
    h.viewer.view.top_line = c.top_line;
    h.viewer.view.column_offset = c.column_offset;
    h.console.push(c.key);
    Command command = read_command(h.viewer);
    CommandTable<TestViewer>[command.number](h.viewer, command.anchor);
    EXPECT_EQ(h.viewer.view.top_line, c.want_top);
    EXPECT_EQ(h.viewer.view.column_offset, c.want_offset);
  }
}

// Where the loop continues after a key, from the view the keys before it
// left: await_command means no drawing at all, redraw_status the status
// row only.
TEST(Loop, CommandsContinueAt) {
  struct Case {
    const char* name;
    int lines;
    std::vector<Key> before;
    Key key;
    Next next;
  };
  // 51 steps of 20 columns make 1020, the largest offset Right reaches.
  const std::vector<Key> to_1020(51, kRight);
  // Only Up and PgUp at the top skip drawing. Down with nothing left to scroll still redraws the
  // status row, and Left and Right at their limits still redraw everything.
  const Case cases[] = {
      {"PgUpAtTop", 50, {}, kPgUp, Next::await_command},
      {"UpAtTop", 50, {}, kUp, Next::await_command},
      {"UpBelowTop", 50, {kDown}, kUp, Next::redraw_status},
      {"DownScrolls", 50, {}, kDown, Next::redraw_status},
      {"DownAtTheEnd", 23, {}, kDown, Next::redraw_status},
      {"LeftAtZeroStillRedraws", 50, {}, kLeft, Next::redraw_all},
      {"RightAt1020StillRedraws", 50, to_1020, kRight, Next::redraw_all},
      {"PgDn", 50, {}, kPgDn, Next::redraw_all},
      {"End", 50, {}, kEnd, Next::redraw_all},
      {"Home", 50, {kPgDn}, kHome, Next::apply_leading_colour},
      {"Quit", 50, {}, kEsc, Next::quit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(numbered_lines(c.lines));
    h.run(c.before);
    h.console.push(c.key);
    Command command = read_command(h.viewer);
    EXPECT_EQ(
        CommandTable<TestViewer>[command.number](h.viewer, command.anchor),
        c.next);
  }
}

TEST(Loop, KeysThatAreNoCommandAreSkippedUnseen) {
  const Key not_commands[] = {key_char('x'), key_scan(0x54), kEnter};
  for (Key key : not_commands) {
    SCOPED_TRACE(key.scan);
    Harness h(numbered_lines(50));
    h.run({});
    h.console.push({key, kDown});
    CellConsole before = h.console;
    // The key is read and passed over: the next command is Down's.
    EXPECT_EQ(read_command(h.viewer).number, 7);
    // The empty run above made one read when its keys ran out; the skipped key and Down are the
    // other two.
    EXPECT_EQ(h.console.reads(), 3);
    for (int row = 0; row < CellConsole::kRows; ++row) {
      EXPECT_EQ(row_text(h.console, row), row_text(before, row));
    }
  }
}

TEST(Loop, HomeAppliesTheLeadingColourAgain) {
  std::vector<std::string> lines = numbered_lines(60);
  lines[0] = "~1Fline 1";
  lines[30] = "~4Ered";
  Harness h(lines);
  h.run({kPgDn, kPgDn});  // line 31 drawn: red from there on
  EXPECT_EQ(h.viewer.text_attribute, 0x4E);
  // These keys go on in the same viewer, where red is still set. Home must bring back 1F before it
  // draws, or the first page would come out red.
  h.run({kPgDn, kPgDn, kHome});
  EXPECT_EQ(h.console.row_attrs(1), "1F*80");
  EXPECT_EQ(h.viewer.text_attribute, 0x1F);

  // Without a leading colour, Home keeps the attribute last set.
  lines[0] = "line 1";
  Harness plain(lines);
  plain.run({kPgDn, kPgDn, kHome});
  EXPECT_EQ(plain.viewer.text_attribute, 0x4E);
  EXPECT_EQ(plain.console.row_attrs(1), "4E*80");
}

TEST(Loop, OnlyTheScanCodeCounts) {
  // t, T, Ctrl+T and Alt+T all scan 0x14; the keypad's 3 with NumLock on
  // still scans PgDn.
  const Key print_keys[] = {{0x14, 't'}, {0x14, 'T'}, {0x14, 0x14}, {0x14, 0}};
  for (Key key : print_keys) {
    Harness h(numbered_lines(50));
    h.run({key, kEsc});  // Esc cancels the print prompt
    // The prompt was opened and cancelled, so no file call may have been made.
    EXPECT_EQ(h.files.calls.size(), 0u);
    EXPECT_EQ(h.console.row_trimmed(1), "line 1");
    EXPECT_EQ(h.console.reads(), 3) << "prompt read one key for " << key.ch;
  }
  Harness h(numbered_lines(50));
  h.run({Key{scan::kPgDn, '3'}});
  EXPECT_EQ(h.viewer.view.top_line, 22);
}

TEST(Loop, FunctionKeysGiveAnchorCharacters) {
  Harness h(numbered_lines(3));
  for (int n = 1; n <= 10; ++n) {
    h.console.push(fkey(n));
    Command command = read_command(h.viewer);
    EXPECT_EQ(command.number, 13);
    // F10 needs its own case, since '0' + 10 would be ':'.
    EXPECT_EQ(command.anchor, n == 10 ? '0' : '0' + n);
  }
}

TEST(Loop, EscKeepsThePageAndBlanksTheStatusRow) {
  std::vector<std::string> lines = numbered_lines(60);
  lines[0] = "~1Fline 1";
  Harness h(lines, "The title");
  EXPECT_EQ(h.run({kPgDn, kEsc}), Exit::quit);
  EXPECT_EQ(h.console.row_trimmed(1), "line 23");
  EXPECT_EQ(h.console.row_trimmed(23), "line 45");
  EXPECT_EQ(h.console.row_attrs(23), "1F*80");
  EXPECT_NE(h.console.row_text(0).find("The title"), std::string::npos);
  EXPECT_EQ(h.console.row_text(24), std::string(80, ' '));
  EXPECT_EQ(h.console.row_attrs(24), "07*80");
  EXPECT_EQ(h.console.get_cursor().row, 23);
  EXPECT_EQ(h.console.get_cursor().column, 0);
}

TEST(Scroll, OneLineScrollsDrawOneLineWithoutOffset) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i) {
    lines.push_back(std::string(20, '.') + "line " + std::to_string(i));
  }
  Harness h(lines);
  h.run({kRight, kDown});
  // Rows kept their offset; the new row 23 is drawn from its first byte.
  EXPECT_EQ(h.console.row_trimmed(1), "line 2");
  EXPECT_EQ(h.console.row_trimmed(22), "line 23");
  EXPECT_EQ(h.console.row_trimmed(23), std::string(20, '.') + "line 24");
  EXPECT_EQ(h.console.row_text(24).substr(63, 16), "Row=0002,Col=021");

  Harness up(lines);
  up.run({kRight, kDown, kDown, kUp});
  EXPECT_EQ(up.console.row_trimmed(1), std::string(20, '.') + "line 2");
  EXPECT_EQ(up.console.row_trimmed(2), "line 3");
  EXPECT_EQ(up.console.row_trimmed(23), std::string(20, '.') + "line 24");
}

TEST(Scroll, ScrolledRowTakesTheCurrentAttribute) {
  std::vector<std::string> lines = numbered_lines(40);
  lines[22] = "x~4Ered";  // the last line drawn sets red
  lines[23] = "";         // the new row shows only the blank fill
  Harness h(lines);
  h.run({kDown});
  // The row was blanked in 07 before its markup was read, so just the three letters are red and
  // the 76 cells after them keep 07. The row scrolled in is blanked later, in the red then
  // current.
  EXPECT_EQ(h.console.row_attrs(22), "07*1 4E*3 07*76");
  EXPECT_EQ(h.console.row_attrs(23), "4E*80");
}

}  // namespace
}  // namespace docview::testing
