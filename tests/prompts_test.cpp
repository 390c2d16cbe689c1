// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "prompts/field_editor.h"
#include "prompts/goto_line.h"
#include "prompts/search.h"

namespace docview::testing {
namespace {

// ---- The field editor, run on its own over a 4- or 8-byte field.

struct EditCase {
  // One row of the FieldEdit table: the state a field starts in, the keys sent to it, and the
  // bytes and cursor expected once Enter ends the edit. The `before` string is copied by its own
  // length, so it must not be longer than `capacity`.
  const char* name;
  uint8_t capacity;
  std::string before;  // the field's bytes at the start
  uint8_t insert_mode;
  std::vector<Key> keys;  // Enter or Esc is added
  // Must be exactly `capacity` characters long, because the paint check indexes it cell by cell up
  // to that bound.
  std::string text;       // the field's bytes up to capacity, zeros as '0'
  // Ten plus the editing position, so "abc" typed into an empty field ends at 13.
  int cursor_column;      // field starts at column 10
};

// Shows the field at its full capacity rather than stopping at the first zero, so bytes left
// behind after the end of the text would be noticed. A typed digit 0 would look the same as a zero
// byte, so the cases avoid that digit.
std::string field_bytes(const InputField& field) {
  std::string s;
  for (int i = 0; i < field.capacity; ++i) {
    s += field.text[i] == 0 ? '0' : static_cast<char>(field.text[i]);
  }
  return s;
}

class FieldEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(FieldEdit, Keys) {
  const EditCase& c = GetParam();
  Harness h(numbered_lines(3));
  InputField field = make_field(c.capacity);
  // Only the given bytes are copied, without a terminator. The zeros expected after them come from
  // the field as make_field returns it.
  std::memcpy(field.text, c.before.data(), c.before.size());
  // Insert mode belongs to the viewer and not to the field, so it has to be set before the edit
  // starts.
  h.viewer.insert_mode = c.insert_mode;
  // edit_field receives no position. The field is painted where the cursor stands, so the cursor
  // must be placed before the call.
  h.console.set_cursor(24, 10);
  // The whole input is queued before edit_field runs, and the closing Enter is what makes the call
  // return.
  h.console.push(c.keys);
  h.console.push(kEnter);
  // The cursor before Enter is where editing left it.
  EXPECT_EQ(edit_field(h.viewer, field), chr::kEnter);
  EXPECT_EQ(field_bytes(field), c.text);
  EXPECT_EQ(h.console.get_cursor().column, c.cursor_column);
  EXPECT_EQ(h.console.get_cursor().row, 24);
  // Every field cell is black on grey and shows the text.
  std::string shown = h.console.row_text(24).substr(10, c.capacity);
  // Walks the painted cells up to the first zero byte. For "ab000000" cells 0 and 1 must show the
  // letters and cells 2 to 7 must be blank.
  for (size_t i = 0; i < c.capacity; ++i) {
    char want = c.text[i] == '0' ? ' ' : c.text[i];
    if (c.text[i] == '0') {
      // A zero byte ends the painted text; later bytes are not shown.
      for (size_t j = i; j < c.capacity; ++j) {
        EXPECT_EQ(shown[j], ' ') << "cell " << j;
      }
      break;
    }
    EXPECT_EQ(shown[i], want) << "cell " << i;
  }
  // Attributes are written as runs, so this reads as ten cells of 07 in columns 0 to 9 and then 70
  // from column 10. The comparison stops after eight characters because the length of the second
  // run depends on the capacity.
  EXPECT_EQ(h.console.row_attrs(24).substr(0, 8), "07*10 70");
}

// Right past the text stores real spaces, and Left takes a space away again only when it is the
// last byte: "ab  " with the cursor at 4 shrinks to "ab" after two Lefts, while "ab c" stays
// whole. Inserting into a full field pushes the last byte out, so "abcd" becomes "Xabc". Keypad
// keys go by scan code, so Right carrying '6' moves instead of typing. In InsToggles X is inserted
// to give "Xab", then Y overwrites the 'a' to give "XYb". The final lambda turns the case name
// into the test name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    FieldEdit,
    ::testing::Values(
        EditCase{"TypeAbc", 8, "", 0, type("abc"), "abc00000", 13},
        EditCase{
            "OverwriteAtStart", 8, "", 0,
            type("abc") + std::vector<Key>{kLeft, kLeft, kLeft} + type("X"),
            "Xbc00000", 11},
        EditCase{
            "InsertAtStart", 8, "", 1,
            type("abc") + std::vector<Key>{kLeft, kLeft, kLeft} + type("X"),
            "Xabc0000", 11},
        EditCase{"InsertIntoFullFieldLosesLast", 4, "abcd", 1, type("X"),
                 "Xabc", 11},
        EditCase{"OverwriteFullField", 4, "abcd", 0, type("XY"), "XYcd", 12},
        EditCase{"TypingAtCapacityIgnored", 4, "", 0, type("abcdef"), "abcd",
                 14},
        EditCase{"RightPadsWithSpaces", 8, "", 0,
                 std::vector<Key>{kRight, kRight, kRight} + type("a"),
                 "   a0000", 14},
        EditCase{"LeftRemovesTrailingSpaces", 8, "ab  ", 0,
                 std::vector<Key>{kRight, kRight, kRight, kRight, kLeft, kLeft},
                 "ab000000", 12},
        EditCase{"LeftOverTextKeepsIt", 8, "ab c", 0,
                 std::vector<Key>{kRight, kRight, kRight, kRight, kLeft, kLeft},
                 "ab c0000", 12},
        EditCase{"RightAtCapacityIgnored", 4, "", 0,
                 std::vector<Key>(6, kRight), "    ", 14},
        EditCase{"BackspaceAndLeftAtStart", 8, "ab", 0,
                 std::vector<Key>{kBackspace, kLeft}, "ab000000", 10},
        EditCase{"BackspaceClosesGap", 8, "abc", 0,
                 std::vector<Key>{kRight, kRight, kBackspace}, "ac000000", 11},
        EditCase{"DelClosesGap", 8, "abc", 0, std::vector<Key>{kRight, kDel},
                 "ac000000", 11},
        EditCase{"DelAtEndChangesNothing", 8, "ab", 0,
                 std::vector<Key>{kRight, kRight, kDel}, "ab000000", 12},
        EditCase{"DelInFullField", 4, "abcd", 0, std::vector<Key>{kDel}, "bcd0",
                 10},
        EditCase{"HomeClears", 8, "abc", 0, std::vector<Key>{kRight, kHome},
                 "00000000", 10},
        EditCase{"EndClearsThenTypes", 8, "abc", 0,
                 std::vector<Key>{kEnd} + type("z"), "z0000000", 11},
        EditCase{"ControlGlyphsAccepted", 8, "", 0,
                 std::vector<Key>{{0, 0x1C}, {0, 0x1F}, {0, 0x7F}},
                 "\x1C\x1F\x7F"
                 "00000",
                 13},
        EditCase{"OutOfRangeIgnored", 8, "", 0,
                 std::vector<Key>{{0x0F, 0x09},
                                  {0, 0x01},
                                  {0, 0x1A},
                                  {0, 0x80},
                                  {0, 0xE1},
                                  fkey(1)},
                 "00000000", 10},
        EditCase{"KeypadByScanCode", 8, "ab", 0,
                 std::vector<Key>{{scan::kRight, '6'}, {scan::kDel, '.'}},
                 "a0000000", 11},
        EditCase{"InsToggles", 8, "ab", 0,
                 std::vector<Key>{kIns} + type("X") + std::vector<Key>{kIns} +
                     type("Y"),
                 "XYb00000", 12}),
    [](const auto& param_info) { return param_info.param.name; });

// Three edits run over the same field, so each one starts from what the previous one left: Enter
// keeps the text for the next edit, and Esc zeroes the whole field, including text that was there
// before this edit.
TEST(FieldEditor, EscClearsEnterKeeps) {
  Harness h(numbered_lines(3));
  InputField field = make_field(8);
  h.console.set_cursor(24, 10);
  h.console.push(type("abc") + std::vector<Key>{kLeft, kEnter});
  EXPECT_EQ(edit_field(h.viewer, field), chr::kEnter);
  EXPECT_EQ(field_bytes(field), "abc00000");  // whole text, cursor mid-way
  // The first edit left the cursor at column 12. Without this reset the second edit would take
  // column 12 as the start of the field.
  h.console.set_cursor(24, 10);
  h.console.push(std::vector<Key>{kEnter});
  edit_field(h.viewer, field);
  EXPECT_EQ(h.console.get_cursor().column, 10);  // offered again, at start
  EXPECT_EQ(h.console.row_text(24).substr(10, 3), "abc");
  h.console.set_cursor(24, 10);
  h.console.push(type("x") + std::vector<Key>{kEsc});
  EXPECT_EQ(edit_field(h.viewer, field), chr::kEsc);
  EXPECT_EQ(field_bytes(field), "00000000");
}

// ---- parse_line_number

TEST(LineNumber, Parse) {
  struct Case {
    const char* field;  // four bytes at most
    bool valid;
    int value;
  };
  // Leading spaces are skipped and the digits must then end at a space, a zero byte or the end of
  // the field. What follows such a space is ignored, so "12 x" gives 12 and "1 2" gives 1, while
  // "1x" is rejected. A control byte does not count as a space, and a field with no digit is
  // invalid rather than zero.
  const Case cases[] = {
      {"1", true, 1},      {"0", true, 0},    {"12", true, 12},
      {" 12", true, 12},   {"   7", true, 7}, {"    ", false, 0},
      {"12 x", true, 12},  {"1x", false, 0},  {"x1", false, 0},
      {"", false, 0},      {" ", false, 0},   {"9999", true, 9999},
      {"0749", true, 749}, {"1 2", true, 1},  {"  \x01", false, 0},
  };
  for (const Case& c : cases) {
    InputField field = make_field(4);
    // The terminator is not copied, so "9999" fills the field with no zero byte among its four.
    std::memcpy(field.text, c.field, std::strlen(c.field));
    LineNumber n = parse_line_number(field);
    EXPECT_EQ(n.valid, c.valid) << '"' << c.field << '"';
    // The value is compared for valid entries only, so these cases put no condition on it when the
    // entry is rejected.
    if (c.valid) {
      EXPECT_EQ(n.value, c.value) << '"' << c.field << '"';
    }
  }
}

// A wider field, as a document of many lines gets: spaces fill all but
// its last byte, and the number may take every byte.
TEST(LineNumber, ParseAWiderField) {
  struct Case {
    const char* field;  // seven bytes at most
    bool valid;
    int value;
  };
  // 1234567 does not fit in 16 bits, so this also checks that the value is not cut to that width.
  // As in the narrow field, "100000x" fails on its last byte while "12345 9" stops at the space.
  const Case cases[] = {
      {"1234567", true, 1234567}, {"      7", true, 7},
      {"       ", false, 0},      {" 120000", true, 120000},
      {"100000x", false, 0},      {"12345 9", true, 12345},
  };
  for (const Case& c : cases) {
    InputField field = make_field(7);
    std::memcpy(field.text, c.field, std::strlen(c.field));
    LineNumber n = parse_line_number(field);
    EXPECT_EQ(n.valid, c.valid) << '"' << c.field << '"';
    if (c.valid) {
      EXPECT_EQ(n.value, c.value) << '"' << c.field << '"';
    }
  }
  // 750 has three digits and still gets four bytes, so a short document does not shrink the field.
  // The larger arguments get one byte for each digit, as 10001 gets five.
  EXPECT_EQ(line_number_capacity(750), 4);    // the design's field
  EXPECT_EQ(line_number_capacity(10001), 5);  // 10,000 lines
  EXPECT_EQ(line_number_capacity(120001), 6);
  EXPECT_EQ(line_number_capacity(1000001), 7);
}

// Runs the command through the whole viewer, from the n key to the resulting view, over a document
// of 100 lines.
TEST(LineNumber, Command) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    // Counted from zero, while the prompt counts from one: entering 2 leaves 1 here.
    int16_t top_line;
    int16_t column_offset;
  };
  const Key n = key_char('n');
  const Case cases[] = {
      {"Two", {n, key_char('2'), kEnter}, 1, 0},
      {"One", {n, key_char('1'), kEnter}, 0, 0},
      {"Zero", {n, key_char('0'), kEnter}, 0, 0},
      {"SentinelAccepted",
       std::vector<Key>{n} + type("101") + std::vector<Key>{kEnter}, 100, 0},
      {"BeyondIgnored",
       std::vector<Key>{kDown, n} + type("102") + std::vector<Key>{kEnter}, 1,
       0},
      {"LetterIgnored",
       std::vector<Key>{kDown, n} + type("1x") + std::vector<Key>{kEnter}, 1,
       0},
      {"EscIgnored",
       std::vector<Key>{kDown, n} + type("5") + std::vector<Key>{kEsc}, 1, 0},
      {"OffsetKept",
       std::vector<Key>{kRight, n} + type("50") + std::vector<Key>{kEnter}, 49,
       20},
      {"SameAgain",
       std::vector<Key>{n} + type("40") +
           std::vector<Key>{kEnter, kHome, n, kEnter},
       39, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The viewer keeps the last number entered, so each case needs a new harness to start with an
    // empty prompt.
    Harness h(numbered_lines(100));
    h.run(c.keys);
    EXPECT_EQ(h.viewer.view.top_line, c.top_line);
    EXPECT_EQ(h.viewer.view.column_offset, c.column_offset);
  }
}

TEST(LineNumber, PromptAndSentinelScreen) {
  Harness h(numbered_lines(100));
  h.run({key_char('n'), key_char('7'), kEnter});
  // An assertion that stops the test, since the next line would otherwise index past the end of
  // the recorded screens. A screen is recorded for each key read: n, 7 and then Enter, which makes
  // index 2 the one with the 7 showing.
  ASSERT_GE(h.console.screens.size(), 3u);
  const CellConsole& prompt = h.console.screens[2];  // before Enter
  EXPECT_EQ(row_text(prompt, 24).substr(0, 20), "Enter line number: 7");
  // The prompt text takes 19 columns, the field 4 and the rest of the row 57, which adds up to 80.
  // The 7 is in column 19, so the cursor waits in column 20.
  EXPECT_EQ(row_attrs(prompt, 24), "0F*19 70*4 0F*57");
  EXPECT_EQ(prompt.get_cursor().column, 20);

  Harness end(numbered_lines(100));
  end.run(std::vector<Key>{key_char('n')} + type("101") +
          std::vector<Key>{kEnter});
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(end.console.row_trimmed(row), "") << "row " << row;
  }
  EXPECT_EQ(end.console.row_text(24).substr(63, 16), "Row=0101,Col=001");
}

// ---- Find, Cont and the section keys

struct SearchCase {
  // Serves both the text searches and the section keys, since either kind is judged by the top
  // line and column offset it leaves behind. Both are counted from zero.
  const char* name;
  std::vector<std::string> lines;
  std::vector<Key> keys;
  int16_t top_line;
  int16_t column_offset;
};

class Search : public ::testing::TestWithParam<SearchCase> {};

TEST_P(Search, EndsAt) {
  const SearchCase& c = GetParam();
  Harness h(c.lines);
  h.run(c.keys);
  EXPECT_EQ(h.viewer.view.top_line, c.top_line);
  EXPECT_EQ(h.viewer.view.column_offset, c.column_offset);
}

// The prompt offers the previous text with the cursor at its start, so a second find types over
// it. Repeating the same word is fine, but a shorter one would leave the tail of the old word in
// the field.
std::vector<Key> find(const std::string& text) {
  return std::vector<Key>{key_char('f')} + type(text) +
         std::vector<Key>{kEnter};
}
const Key kCont{scan::kC, 'c'};

// Works on its own copy of the lines, so the shared k40 stays as it is. Lines are replaced and not
// inserted, which keeps the numbering of the others, and an index must be below the line count
// because it is not checked.
std::vector<std::string> with(
    std::vector<std::string> lines,
    std::initializer_list<std::pair<size_t, std::string>> set) {
  for (const auto& [index, text] : set) {
    lines[index] = text;
  }
  return lines;
}

// Forty lines are more than the 23 text rows, so PgDn has somewhere to go.
const std::vector<std::string> k40 = numbered_lines(40);

INSTANTIATE_TEST_SUITE_P(
    Cases,
    Search,
    ::testing::Values(
        SearchCase{"FindFoldsCase", with(k40, {{30, "a Needle here"}}),
                   find("nEEDLE"), 30, 0},
        SearchCase{"FindMiss", k40, std::vector<Key>{kDown} + find("zzz"), 1,
                   0},
        SearchCase{"FindWraps", with(k40, {{3, "needle"}}),
                   std::vector<Key>{kPgDn} + find("needle"), 3, 0},
        SearchCase{"FindBeforeStartInTopLine", with(k40, {{0, "needle"}}),
                   find("needle"), 0, 0},
        SearchCase{"FindAgainStaysOnLaterMatch",
                   with(k40, {{5, "needle needle"}}),
                   find("needle") + find("needle"), 5, 0},
        SearchCase{"FindAgainAtLineStartMovesOn",
                   with(k40, {{5, "needle"}, {9, "needle"}}),
                   find("needle") + find("needle"), 9, 0},
        SearchCase{"ContNextLine",
                   with(k40, {{5, "needle needle"}, {9, "xneedle"}}),
                   find("needle") + std::vector<Key>{kCont}, 9, 0},
        SearchCase{"ContWraps", with(k40, {{5, "needle"}, {9, "needle"}}),
                   find("needle") + std::vector<Key>{kCont, kCont}, 5, 0},
        SearchCase{"ContBeforeFindFindsNothing", with(k40, {{5, "needle"}}),
                   std::vector<Key>{kDown, kCont}, 1, 0},
        SearchCase{"ContAfterEscFindsNothing", with(k40, {{5, "needle"}}),
                   find("needle") +
                       std::vector<Key>{kHome, key_char('f'), kEsc, kCont},
                   0, 0},
        SearchCase{"TildeCodeInsideWord", with(k40, {{5, "ne~4Eedle"}}),
                   find("needle"), 0, 0},
        SearchCase{"PatternWithTildeCode", with(k40, {{5, "ne~4Eedle"}}),
                   find("e~4e"), 5, 0},
        SearchCase{"LoneLFLineSearchedOnward", with(k40, {{5, "abc\nneedle"}}),
                   find("needle"), 5, 0},
        SearchCase{"NoMatchAcrossLines", with(k40, {{5, "nee"}, {6, "dle"}}),
                   find("needle"), 0, 0},
        SearchCase{"RestartAfterPartialMatch", with(k40, {{5, "aaab"}}),
                   find("aab"), 5, 0},
        SearchCase{"FindFromTheSentinelWraps", with(k40, {{5, "needle"}}),
                   std::vector<Key>{key_char('n')} + type("41") +
                       std::vector<Key>{kEnter} + find("needle"),
                   5, 0},
        SearchCase{"FindFromTheSentinelSearchesLineZeroWhole",
                   with(k40, {{0, "needle"}}),
                   std::vector<Key>{key_char('n')} + type("41") +
                       std::vector<Key>{kEnter} + find("needle"),
                   0, 0},
        SearchCase{"ContFromTheLastLineWraps",
                   with(k40, {{5, "needle"}, {39, "needle"}}),
                   find("needle") + std::vector<Key>{kCont, kCont}, 5, 0},
        SearchCase{"HitNearEndNotClamped", with(k40, {{38, "needle"}}),
                   find("needle"), 38, 0},
        SearchCase{"OffsetResetByHit", with(k40, {{7, "needle"}}),
                   std::vector<Key>{kRight} + find("needle"), 7, 0},
        // Section keys.
        SearchCase{"AnchorJump",
                   with(k40, {{12, "~#2Section two"}}),
                   {fkey(2)},
                   12,
                   0},
        SearchCase{"AnchorTwiceWraps",
                   with(k40, {{12, "~#2a"}, {20, "~#2b"}}),
                   {fkey(2), fkey(2), fkey(2)},
                   12,
                   0},
        SearchCase{"AnchorSecondInLine",
                   with(k40, {{12, "~#2a ~#2b"}}),
                   {fkey(2), fkey(2)},
                   12,
                   5},
        SearchCase{"SingleAnchorStays",
                   with(k40, {{12, "~#2a"}}),
                   {fkey(2), fkey(2)},
                   12,
                   0},
        SearchCase{"AnchorMissing", k40, {kDown, fkey(3)}, 1, 0},
        SearchCase{"AnchorFromTheSentinelAtLineZeroStart",
                   with(k40, {{0, "~#4top"}}),
                   std::vector<Key>{key_char('n')} + type("41") +
                       std::vector<Key>{kEnter, fkey(4)},
                   0, 0},
        SearchCase{"F10SeeksZero",
                   with(k40, {{12, "~#0"}, {13, "~#:"}}),
                   {fkey(10)},
                   12,
                   0},
        SearchCase{"AnchorFarRight",
                   with(k40, {{12, std::string(1500, 'x') + "~#7end"}}),
                   {fkey(7)},
                   12,
                   1500},
        SearchCase{"AnchorFarRightThenRight",
                   with(k40, {{12, std::string(1500, 'x') + "~#7end"}}),
                   {fkey(7), kRight},
                   12,
                   1020},
        SearchCase{"DoubleTildeIsNoAnchor",
                   with(k40, {{12, "~~#3"}}),
                   {fkey(3)},
                   0,
                   0},
        SearchCase{"TildeAfterHashStartsCode",
                   with(k40, {{12, "~#~#3"}}),
                   {fkey(3)},
                   12,
                   2},
        SearchCase{"AnchorThenCloseToEnd",
                   with(k40, {{39, "~#4"}}),
                   {fkey(4), kDown},
                   39,
                   0}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(Search, FindPromptAndUpperCasedOffer) {
  Harness h(with(k40, {{30, "needle"}}));
  h.run(find("needle") + std::vector<Key>{key_char('f'), kEnter});
  // The screen as the second Enter was read; the last read found the end.
  const CellConsole& prompt = h.console.screens.end()[-2];
  std::string status = row_text(prompt, 24);
  // The label is 13 characters and two spaces follow it, so the field starts in column 15.
  EXPECT_EQ(status.substr(0, 15), "Enter string:  ");
  // The text was typed in lower case. It comes back in capitals because the field itself was
  // folded for the search.
  EXPECT_EQ(status.substr(15, 7), "NEEDLE ");
  EXPECT_EQ(status.substr(78, 2), "  ");  // 66 spaces reach column 78
  // The 63 cells of 70 are the field, columns 15 to 77, between 15 cells of label and 2 at the end
  // of the row.
  EXPECT_EQ(row_attrs(prompt, 24), "0F*15 70*63 0F*2");
  EXPECT_EQ(prompt.get_cursor().column, 15);
  EXPECT_EQ(h.viewer.search_length, 6);
}

// The literals are split after the hex escape because 'b' and 'e' are hex digits too and would be
// read as part of it.
TEST(Search, FoldingIsAsciiOnly) {
  // Code page 437 letters are compared as they are: u-umlaut is not
  // U-umlaut. Such bytes cannot be typed, so the pattern is set directly.
  for (const char* line : {"\x81"
                           "ber",
                           "\x9a"
                           "ber"}) {
    Harness h(with(k40, {{5, line}}));
    // The letters are given in capitals because a pattern set this way skips the prompt, where
    // typed text is folded.
    std::memcpy(h.viewer.search_field.text,
                "\x9a"
                "BER",
                4);
    // The length has to be set along with the bytes, since no prompt has run to set it.
    h.viewer.search_length = 4;
    h.run({kCont});
    EXPECT_EQ(h.viewer.view.top_line, line[0] == '\x9a' ? 5 : 0);
  }
}

TEST(Search, LoneLFIsOrdinaryText) {
  // Search ends lines only at CR: a pattern holding an LF (it cannot be
  // typed, so it is set directly) matches across a lone LF.
  Harness h(with(k40, {{5, "nee\ndle"}}));
  // Seven bytes, counting the LF in the middle and leaving out the terminator.
  std::memcpy(h.viewer.search_field.text, "NEE\nDLE", 7);
  h.viewer.search_length = 7;
  h.run({kCont});
  EXPECT_EQ(h.viewer.view.top_line, 5);
}

TEST(Search, FullFieldIsNotSearched) {
  std::string longest(62, 'q');
  Harness h(with(k40, {{30, longest + "q"}}));
  h.run(find(longest));
  EXPECT_EQ(h.viewer.view.top_line, 30);
  Harness full(with(k40, {{30, longest + "q"}}));
  full.run(std::vector<Key>{kDown} + find(longest + "q"));
  EXPECT_EQ(full.viewer.view.top_line, 1);
  EXPECT_EQ(full.viewer.search_length, 0);
}

// Find scans the whole text eight bytes at a time; it must give the hit
// the line-by-line walk gives, for every start and over lone CRs and LFs,
// letters of both cases and patterns that run into a line's end.
TEST(Search, ScanFindsWhatTheLineWalkFinds) {
  uint32_t seed = 12345;
  // Yields a number from 0 to n - 1, so n must not be zero. The fixed seed and the defined
  // wrap-around of unsigned arithmetic make each run draw the same texts. The upper half of the
  // state is used because the low bits of such a generator repeat quickly.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // Nine characters and the terminator make ten elements, so next(10) also puts zero bytes into
  // the text. Patterns draw with next(8), which leaves out 'x' and the zero but keeps CR and LF.
  const char alphabet[] = "abAB~ \r\nx";
  for (int round = 0; round < 60; ++round) {
    Bytes text;
    const uint32_t lines = 1 + next(40);
    for (uint32_t l = 0; l < lines; ++l) {
      const uint32_t n = next(30);
      for (uint32_t i = 0; i < n; ++i) {
        text.push_back(static_cast<uint8_t>(alphabet[next(10)]));
      }
      // A CR and an LF may also be drawn side by side inside a line, so the text can hold more CR
      // LF pairs than `lines`.
      text.push_back(kCR);
      text.push_back(kLF);
    }
    // Stays in scope for all the probes, because image_at is handed only a pointer into it.
    std::vector<uint8_t> image = image_of(text);
    DocumentImage doc = image_at(image.data());
    for (int probe = 0; probe < 40; ++probe) {
      uint8_t pattern[4];
      // One to three bytes, which fits the array of four.
      const Number length = static_cast<Number>(1 + next(3));
      for (Number i = 0; i < length; ++i) {
        // Folded here because the pattern goes straight to the search functions without passing
        // through the prompt.
        pattern[i] = ascii_upper(static_cast<uint8_t>(alphabet[next(8)]));
      }
      // Ranges up to lines + 1, so starts at and beyond the end of the document are tried as well.
      const Number S = static_cast<Number>(next(lines + 2));
      // Up to 34, while a line has at most 29 drawn bytes, so some searches start past the end of
      // their line.
      const Number s = static_cast<Number>(next(35));
      // The line walk serves as the reference result. The last member of its argument is the
      // section character, which a text search leaves at 0.
      SearchHit walk =
          search_lines(doc, S, s, match_in_line, {pattern, length, 0});
      SearchHit scan = TextScan(doc, pattern, length).search(S, s);
      // Stops at the first disagreement and names the round and probe, which the fixed seed makes
      // repeatable. Line and position are compared only for a hit.
      ASSERT_EQ(scan.found, walk.found) << round << "/" << probe;
      if (walk.found) {
        EXPECT_EQ(scan.line, walk.line) << round << "/" << probe;
        EXPECT_EQ(scan.position, walk.position) << round << "/" << probe;
      }
    }
  }
}

// The section keys' block scan against the line-by-line walk, over
// tildes that pair with each other, hash signs, lone CRs and every start.
TEST(Search, AnchorScanFindsWhatTheLineWalkFinds) {
  uint32_t seed = 777;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // Tildes make up three of the ten characters and hash signs two, so paired tildes and broken
  // markers come up often. There are exactly ten, so next(10) does not reach the terminator here.
  const char alphabet[] = "~~~##12x\r ";
  for (int round = 0; round < 80; ++round) {
    Bytes text;
    const uint32_t lines = 1 + next(30);
    for (uint32_t l = 0; l < lines; ++l) {
      const uint32_t n = next(25);
      for (uint32_t i = 0; i < n; ++i) {
        text.push_back(static_cast<uint8_t>(alphabet[next(10)]));
      }
      text.push_back(kCR);
      text.push_back(kLF);
    }
    std::vector<uint8_t> image = image_of(text);
    DocumentImage doc = image_at(image.data());
    for (int probe = 0; probe < 30; ++probe) {
      // Besides digits, '#' and '~' are sought, so the section character can itself be one that
      // takes part in markup, as in "~##" or "~#~".
      const uint8_t anchor = static_cast<uint8_t>("12#~"[next(4)]);
      const Number S = static_cast<Number>(next(lines + 2));
      const Number s = static_cast<Number>(next(30));
      // The same walk as for text, with a different matcher and only the section character filled
      // in.
      SearchHit walk =
          search_lines(doc, S, s, find_anchor_in_line, {nullptr, 0, anchor});
      SearchHit scan = AnchorScan(doc, anchor).search(S, s);
      ASSERT_EQ(scan.found, walk.found) << round << "/" << probe;
      if (walk.found) {
        EXPECT_EQ(scan.line, walk.line) << round << "/" << probe;
        EXPECT_EQ(scan.position, walk.position) << round << "/" << probe;
      }
    }
  }
}

// The 11 bytes of "intro text " put the marker at offset 11, shown as column 012. The view starts
// there, so the words before it are off the screen, and the codes ~#5 and ~1E take up no cells,
// which leaves "Here goes".
TEST(Search, AnchorShowsTheMarkerLineFromTheMarker) {
  Harness h(with(k40, {{12, "intro text ~#5Here ~1Egoes"}}));
  h.run({fkey(5)});
  EXPECT_EQ(h.console.row_trimmed(1), "Here goes");
  EXPECT_EQ(h.console.row_text(24).substr(63, 16), "Row=0013,Col=012");
}

}  // namespace
}  // namespace docview::testing
