// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "fixture.h"

namespace docview::testing {
namespace {

// Runs the viewer on small in-memory documents with scripted keys, then reads the console's cells
// back row by row as text and as attribute runs. Row 0 holds the title, rows 1 to 23 the text and
// row 24 the status line. Page tests go through the harness's run, while the status tests set the
// view fields and call draw_status directly. The attribute kept in the viewer links one drawing to
// the next, so several tests check it along with the cells.
struct MarkupCase {
  const char* name;
  std::string line;
  std::string text;   // row 1, trailing blanks trimmed
  std::string attrs;  // row 1, see MemoryConsole::row_attrs
};

class Markup : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(Markup, RendersFirstLine) {
  const MarkupCase& c = GetParam();
  Harness h(std::vector<std::string>{c.line, "after"});
  h.run({});
  EXPECT_EQ(h.console.row_trimmed(1), c.text);
  EXPECT_EQ(h.console.row_attrs(1), c.attrs);
}

// Five bytes more than a row's 80 cells, so the cut at the row's end shows.
const std::string k85(85, 'a');

// The run lengths in attrs add up to 80: "x~4Ehi" gives one grey cell, two in 4E and 77 untouched
// ones. The lambda turns each name into part of the test's name, so names must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    Markup,
    ::testing::Values(
        MarkupCase{"DoubleTilde", "a~~b", "a~b", "07*80"},
        MarkupCase{"AnchorTakesNoCell", "a~#1b", "ab", "07*80"},
        MarkupCase{"AnchorOfAnyByte", "a~#~b", "ab", "07*80"},
        MarkupCase{"ColourCode", "x~4Ehi", "xhi", "07*1 4E*2 07*77"},
        MarkupCase{"ColourCodeLowerCase", "x~4ehi", "xhi", "07*1 4E*2 07*77"},
        MarkupCase{"TildeAndNonHex", "~G", "~G", "07*80"},
        MarkupCase{"HexThenNonHexDropsTilde", "~4G", "4G", "07*80"},
        MarkupCase{"LoneHexAtLineEnd", "a~1", "a1", "07*80"},
        MarkupCase{"TildeBeforeCR", "ab~", "ab~", "07*80"},
        MarkupCase{"EmptyLine", "", "", "07*80"},
        MarkupCase{"ControlBytesAreCells", "\x01\x18\x7f", "\x01\x18\x7f",
                   "07*80"},
        MarkupCase{"LoneLFEndsTheDrawnLine", "ab\ncd", "ab", "07*80"},
        MarkupCase{"LongLineShowsEighty", k85, std::string(80, 'a'), "07*80"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(Display, ScreenLayoutAtStart) {
  Harness h(numbered_lines(30), "Title");
  h.run({});
  std::string title = h.console.row_text(0);
  // Five letters leave 75 cells: 37 go left and the odd one goes right. The padding is zero bytes,
  // not spaces.
  EXPECT_EQ(title, std::string(37, '\0') + "Title" + std::string(38, '\0'));
  EXPECT_EQ(h.console.row_attrs(0), "0F*80");
  EXPECT_EQ(h.console.row_text(24),
            "Esc=Quit,T=Print,F=Find,C=Cont,Keys=\x18,\x19,\x1A,\x1B"
            ",PgUp,PgDn,Home,End,Row=0001,Col=001 ");
  EXPECT_EQ(h.console.row_attrs(24), "0F*80");
  // A prompt starts with a CR, which reaches the status row's first column only if the cursor was
  // left on that row.
  EXPECT_EQ(h.console.get_cursor().row, 24);
  EXPECT_EQ(h.console.get_cursor().column, 79);
}

TEST(Display, LeadingColourCodeIsTheDefault) {
  Harness h(std::vector<std::string>{"~1Fhello", "world"});
  h.run({});
  EXPECT_EQ(h.console.row_trimmed(1), "hello");
  // The code colours whole rows, including those below the document's two lines.
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(h.console.row_attrs(row), "1F*80") << "row " << row;
  }
}

TEST(Display, NoLeadingColourStartsGrey) {
  Harness h(std::vector<std::string>{"x~1Fhello", "world"});
  h.run({});
  // Cells a line does not reach keep the attribute they were blanked in.
  EXPECT_EQ(h.console.row_attrs(1), "07*1 1F*5 07*74");
  EXPECT_EQ(h.console.row_attrs(2), "1F*5 07*75");  // carried on
  EXPECT_EQ(h.viewer.text_attribute, 0x1F);
}

TEST(Display, AttributeCarriesIntoTheNextDrawing) {
  // The last drawn line sets red; the next page is blanked and drawn in it.
  std::vector<std::string> lines = numbered_lines(40);
  // Index 22 is drawn on row 23, the last text row, so no later line can change the attribute
  // again.
  lines[22] = "~4Ered";
  Harness h(lines);
  h.run({kPgDn});
  EXPECT_EQ(h.viewer.view.top_line, 17);
  EXPECT_EQ(h.console.row_trimmed(1), "line 18");
  EXPECT_EQ(h.console.row_attrs(1), "4E*80");
  EXPECT_EQ(h.console.row_attrs(23), "4E*80");
  EXPECT_EQ(h.viewer.text_attribute, 0x4E);
}

TEST(Display, ColourCodeBeyondCellEightyHasNoEffect) {
  // The 80 letters fill the row, so the code at bytes 80 to 82 is never acted on.
  Harness h(std::vector<std::string>{std::string(80, 'a') + "~4E", "next"});
  h.run({});
  EXPECT_EQ(h.console.row_attrs(2), "07*80");
  EXPECT_EQ(h.viewer.text_attribute, 0x07);
}

TEST(Display, ColumnOffsetSkipsRawBytes) {
  Harness h(std::vector<std::string>{
      std::string(20, 'x'),            // too short: blank
      std::string(19, 'x') + "~4Ehi",  // code cut by the offset
      std::string(20, 'y') + "~~z",    // markup after the offset
      std::string(10, 'x') + "~2A" + std::string(10, 'x') + "w",  // skipped
  });
  h.run({kRight});
  EXPECT_EQ(h.viewer.view.column_offset, 20);
  EXPECT_EQ(h.console.row_trimmed(1), "");
  // Byte 19 is the tilde, so drawing starts at the 4 and the rest of the code is plain text.
  EXPECT_EQ(h.console.row_trimmed(2), "4Ehi");
  EXPECT_EQ(h.console.row_trimmed(3), "~z");
  // The code takes bytes 10 to 12 and the second run of x bytes 13 to 22, so three of them remain
  // from byte 20.
  EXPECT_EQ(h.console.row_trimmed(4), "xxxw");
  EXPECT_EQ(h.console.row_text(24).substr(63, 16), "Row=0001,Col=021");

  // Drawn with the offset from the start, a skipped code changes nothing.
  Harness direct(std::vector<std::string>{std::string(10, 'x') + "~2A" +
                                          std::string(10, 'x') + "w"});
  // Set before anything is drawn, since a first page at offset 0 would carry 2A over in
  // text_attribute.
  direct.viewer.view.column_offset = 20;
  draw_title(direct.viewer);
  draw_page(direct.viewer);
  EXPECT_EQ(direct.console.row_trimmed(1), "xxxw");
  EXPECT_EQ(direct.console.row_attrs(1), "07*80");
  EXPECT_EQ(direct.viewer.text_attribute, 0x07);
}

// StatusRowMakesRoomForRow compares up to column 79, so its expected strings have 17 bytes.
struct StatusCase {
  Number top_line;
  Number column_offset;
  const char* expected;  // bytes 63-78
};

TEST(Display, StatusDigits) {
  // Both numbers are shown from 1, and Col keeps its last three digits: offset 1020 is column
  // 1021, shown as 021.
  const StatusCase cases[] = {
      {0, 0, "Row=0001,Col=001"},
      {724, 19, "Row=0725,Col=020"},
      {9998, 1020, "Row=9999,Col=021"},
  };
  for (const StatusCase& c : cases) {
    Harness h(numbered_lines(3));
    reset_status_line(h.viewer);
    h.viewer.view.top_line = c.top_line;
    h.viewer.view.column_offset = c.column_offset;
    draw_status(h.viewer);
    EXPECT_EQ(h.console.row_text(24).substr(63, 16), c.expected)
        << c.top_line << "," << c.column_offset;
  }
}

// Past four digits Row shows them all; Col moves right, gives up its
// leading zeros when the row runs short and is left out rather than shown
// wrong. Cell for cell from "Row=" to the row's end, drawn after each
// other so that a longer row's cells cannot linger.
TEST(Display, StatusRowMakesRoomForRow) {
  // Seventeen cells are free. "Row=100000,Col=" takes 15, which leaves two digits: offset 41 fits
  // as 42, but 120 needs 121, so Col goes, comma included.
  const StatusCase cases[] = {
      {9998, 0, "Row=9999,Col=001 "},       {9999, 0, "Row=10000,Col=001"},
      {9999, 999, "Row=10000,Col=000"},     {99999, 0, "Row=100000,Col=01"},
      {99999, 41, "Row=100000,Col=42"},     {99999, 120, "Row=100000       "},
      {999999, 6, "Row=1000000,Col=7"},     {999999, 19, "Row=1000000      "},
      {1234566, 1000, "Row=1234567,Col=1"}, {0, 0, "Row=0001,Col=001 "},
  };
  Harness h(numbered_lines(3));
  reset_status_line(h.viewer);
  for (const StatusCase& c : cases) {
    h.viewer.view.top_line = c.top_line;
    h.viewer.view.column_offset = c.column_offset;
    draw_status(h.viewer);
    EXPECT_EQ(h.console.row_text(24).substr(63), c.expected)
        << c.top_line << "," << c.column_offset;
    // Drawing the numbers must leave the key help in the first 63 cells as the template has it.
    EXPECT_EQ(
        h.console.row_text(24).substr(0, 63),
        std::string(reinterpret_cast<const char*>(kStatusLineTemplate), 63));
  }
}

TEST(Display, PageStopsAtTheEndSentinel) {
  Harness h(numbered_lines(5));
  h.run({});
  EXPECT_EQ(h.console.row_trimmed(5), "line 5");
  for (int row = 6; row <= 23; ++row) {
    EXPECT_EQ(h.console.row_trimmed(row), "") << "row " << row;
  }
}

}  // namespace
}  // namespace docview::testing
