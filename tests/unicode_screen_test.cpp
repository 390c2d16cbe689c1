// SPDX-License-Identifier: MIT
// UTF-8 document text on screen: the core's cells for a UTF-8 line (one
// grapheme cluster a cell, wide ones two, a cut at column 80), and the
// terminal writer's bytes for them, judged by libvterm, which knows widths.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/unicode.h"
#include "fixture.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_writer.h"
#include "prompts/search.h"
#include "text/cp437.h"
#include "text/utf8.h"
#include "vterm_emulator.h"

namespace docview {
namespace {

std::array<std::string, 256> utf8_glyphs() {
  std::array<std::string, 256> glyphs;
  for (size_t b = 0; b < 256; ++b) {
    append_utf8(glyphs[b], kCp437Glyphs[b]);
  }
  glyphs[0] = " ";
  return glyphs;
}

// Clusters libvterm and the tables agree on, each with its width.
struct Sample {
  const char* utf8;
  int width;
};
const Sample kSamples[] = {
    {"a", 1},
    {"\xD0\x96", 1},
    {"\xCE\xBB", 1},
    {"\xE6\x97\xA5", 2},  // 日
    {"\xED\x95\x9C", 2},  // 한
    {"e\xCC\x81", 1},     // e and a combining acute
    {"\xEF\xBC\xA1", 2},  // fullwidth A
    {"\xD7\xA9", 1},      // Hebrew shin
    {"\xD8\xB9", 1},      // Arabic ain
    {" ", 1},
};

// Cells of UTF-8 text and the writer that shows them.
class UnicodeConsole : public CellConsole {
 public:
  UnicodeConsole(const TermCaps& caps, const std::string& text)
      : writer_(caps, utf8_glyphs()), text_(text) {
    writer_.resize(25, 80);
    writer_.set_text(reinterpret_cast<const uint8_t*>(text_.data()));
  }
  std::string frame() { return std::string(writer_.frame(cells_, cursor_)); }

  // The cluster at text offset `at` on (row, column), as the line
  // renderer puts it.
  void put(int row, int column, uint32_t at, uint8_t attr) {
    struct Text {
      const std::string& s;
      uint8_t at(uint32_t i) const {
        return i < s.size() ? static_cast<uint8_t>(s[i]) : uint8_t{0x0D};
      }
    } text{text_};
    unicode::Cluster c = unicode::read_cluster(text, at);
    set_cursor(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
    if (c.single && c.first < 0x80) {
      write_cells(static_cast<uint8_t>(c.first), attr, 1);
      return;
    }
    Cell cell{c.single ? c.first : at, attr};
    cell.kind = c.single ? kCodePointCell : kClusterCell;
    cell.length = c.single ? 0 : static_cast<uint16_t>(c.length);
    if (c.width == 2) {
      cell.kind |= kWideCell;
    }
    put_cell(cell);
  }

 private:
  TerminalWriter writer_;
  std::string text_;
};

// What the cell at (r, c) should show: its code points, or none for the
// second half of a wide one.
std::vector<uint32_t> wanted(const UnicodeConsole& console,
                             const std::string& text,
                             int r,
                             int c) {
  const Cell& cell = console.cell(r, c);
  if ((cell.kind & kTailCell) != 0) {
    return {};
  }
  switch (cell.kind & kKindMask) {
    case kCodePointCell:
      return {cell.ch};
    case kClusterCell: {
      std::vector<uint32_t> out;
      for (uint32_t i = cell.ch; i < cell.ch + cell.length;) {
        struct Text {
          const std::string& s;
          uint8_t at(uint32_t k) const { return static_cast<uint8_t>(s[k]); }
        } t{text};
        unicode::Decoded d = unicode::decode(t, i);
        out.push_back(d.code_point);
        i += d.length;
      }
      return out;
    }
    default:
      return {cell.ch == 0 ? U' ' : kCp437Glyphs[cell.ch]};
  }
}

std::string mismatch(const testing::Emulator& emu,
                     const UnicodeConsole& console,
                     const std::string& text) {
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      std::vector<uint32_t> want = wanted(console, text, r, c);
      VTermScreenCell got = emu.cell(r, c);
      std::vector<uint32_t> shown;
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && got.chars[i] != 0 &&
                      got.chars[i] != static_cast<uint32_t>(-1);
           ++i) {
        shown.push_back(got.chars[i]);
      }
      if (shown.empty() && !want.empty() && want[0] == U' ') {
        shown = {U' '};
      }
      if (want.empty()) {
        // The second half of a wide glyph: the cell before it is wide.
        if (emu.cell(r, c - 1).width != 2) {
          return "cell (" + std::to_string(r) + "," + std::to_string(c) +
                 ") should be the second half of a wide glyph";
        }
        continue;
      }
      if (shown != want) {
        char message[120];
        std::snprintf(message, sizeof message,
                      "cell (%d,%d): want U+%04X..., shown U+%04X...", r, c,
                      want[0], shown.empty() ? 0u : shown[0]);
        return message;
      }
    }
  }
  return "";
}

// Random rows of wide and narrow clusters, drawn and redrawn: what the
// terminal shows is the cells, frame after frame, and a second frame of
// the same cells sends nothing.
TEST(UnicodeScreen, EmulatorShowsClustersAfterRandomRows) {
  std::string text;
  std::vector<uint32_t> offsets;
  for (const Sample& s : kSamples) {
    offsets.push_back(static_cast<uint32_t>(text.size()));
    text += s.utf8;
    text += "\r\n";
  }
  for (const char* term : {"xterm-256color", "tmux-256color", "linux"}) {
    SCOPED_TRACE(term);
    TermCaps caps = TermCaps::load(term);
    std::mt19937 rng(7);
    UnicodeConsole console(caps, text);
    testing::Emulator emu(25, 80);
    for (int frame = 0; frame < 60; ++frame) {
      int rows = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < rows; ++k) {
        int row = static_cast<int>(rng() % 25);
        uint8_t attr = static_cast<uint8_t>(rng() % 3 == 0 ? 0x1F : 0x07);
        int column = static_cast<int>(rng() % 8);
        while (column < 80) {
          size_t pick = rng() % std::size(kSamples);
          if (column + kSamples[pick].width > 80) {
            console.set_cursor(static_cast<uint8_t>(row),
                               static_cast<uint8_t>(column));
            console.write_cells(' ', attr, 1);
            break;
          }
          console.put(row, column, offsets[pick], attr);
          column += kSamples[pick].width;
        }
      }
      emu.feed(console.frame());
      ASSERT_EQ(mismatch(emu, console, text), "") << "after frame " << frame;
      ASSERT_EQ(console.frame(), "") << "a second frame of the same cells";
    }
  }
}

}  // namespace
}  // namespace docview

namespace docview::testing {
namespace {

struct LineCase {
  const char* name;
  std::string line;
  std::vector<Key> keys;
  std::string shown;  // row 1 as UTF-8, trailing blanks dropped
  std::string attrs;  // row 1's attributes, as row_attrs gives them
  std::string col;    // the status row's Col digits
};

// One UTF-8 line through the core, as the memory console holds it.
class Utf8Line : public ::testing::TestWithParam<LineCase> {};

TEST_P(Utf8Line, Shows) {
  const LineCase& c = GetParam();
  Harness h(std::vector<std::string>{c.line, "after"}, Harness::Utf8{});
  h.run(c.keys);
  EXPECT_EQ(row_utf8(h.console, h.image.data(), 1), c.shown);
  if (!c.attrs.empty()) {
    EXPECT_EQ(h.console.row_attrs(1), c.attrs);
  }
  EXPECT_EQ(h.console.row_text(24).substr(76, 3), c.col);
}

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += s;
  }
  return out;
}

const std::string kWide = "\xE4\xB8\x80";  // 一
const std::string kFamily =
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
const std::string kFlag = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5";

INSTANTIATE_TEST_SUITE_P(
    Cases,
    Utf8Line,
    ::testing::Values(
        LineCase{"Cyrillic",
                 "Шерлок Холмс",
                 {},
                 "Шерлок Холмс",
                 "07*80",
                 "001"},
        LineCase{"Greek", "Ελληνικά", {}, "Ελληνικά", "", "001"},
        LineCase{"HebrewInLogicalOrder", "שלום", {}, "שלום", "", "001"},
        LineCase{"WideTakeTwoCells", "日本語x", {}, "日本語x", "07*80", "001"},
        LineCase{"EightyWide",
                 times(kWide, 80),
                 {},
                 times(kWide, 40),
                 "",
                 "001"},
        // The 40th wide character's second cell would be the 81st: a blank
        // in its colour instead.
        LineCase{"WideCutAtEighty",
                 "~1Fa" + times(kWide, 40),
                 {},
                 "a" + times(kWide, 39),
                 "1F*80",
                 "001"},
        // A format character takes no cell, though the step counts it.
        LineCase{"FormatCharacterTakesNoCell",
                 "a\xE2\x80\x8B"
                 "b",
                 {},
                 "ab",
                 "",
                 "001"},
        LineCase{"MarkJoinsItsBase", "x\xCC\x81y", {}, "x\xCC\x81y", "", "001"},
        LineCase{"EmojiSequencesAreOneCluster",
                 kFamily + "|" + kFlag + "|\xE2\x9D\xA4\xEF\xB8\x8F|",
                 {},
                 kFamily + "|" + kFlag + "|\xE2\x9D\xA4\xEF\xB8\x8F|",
                 "",
                 "001"},
        LineCase{"ColourAroundWide",
                 "a~4E日~07b",
                 {},
                 "a日b",
                 "07*1 4E*2 07*77",
                 "001"},
        // Sideways: 20 clusters, whatever their widths.
        LineCase{"RightStepsTwentyClusters",
                 times(kWide, 25) + "e\xCC\x81" + "end",
                 {kRight},
                 times(kWide, 5) + "e\xCC\x81" + "end",
                 "",
                 "021"},
        LineCase{"RightPastTheLine", "Жук", {kRight}, "", "", "021"},
        LineCase{"LeftBack",
                 times("Ж", 30),
                 {kRight, kLeft},
                 times("Ж", 30),
                 "",
                 "001"}),
    [](const auto& param_info) { return param_info.param.name; });

// A code page 437 document's bytes are drawn as bytes, however high.
TEST(Utf8Line, CodePage437StaysBytes) {
  Harness h(std::vector<std::string>{"Caf\x82 \xC9\xCD"});
  h.run({});
  EXPECT_EQ(row_utf8(h.console, h.image.data(), 1), "Café ╔═");
}

}  // namespace
}  // namespace docview::testing

namespace docview::testing {
namespace {

// Characters as a UTF-8 terminal types them.
std::vector<Key> typed(const std::u32string& text) {
  std::vector<Key> keys;
  for (char32_t c : text) {
    keys.push_back(c < 0x80 ? key_char(static_cast<char>(c))
                            : Key{0, 0, static_cast<uint32_t>(c)});
  }
  return keys;
}

struct FindCase {
  const char* name;
  std::vector<Key> keys;
  int top_line;       // 0-based, after the keys
  std::string field;  // the status row from the field on, as UTF-8
};

const std::vector<std::string> kFindLines = {
    "first line",       "Русский: Шерлок Холмс", "λόγος και ΛΌΓΟΣ",
    "日本語のテキスト", "sherlock in Latin",     "again: ШЕРЛОК",
    "the last line",
};

// The field as UTF-8, the second cells of wide characters left out; and
// how many cells it takes.
std::string field_text(const uint32_t* cells, int* taken = nullptr) {
  std::string out;
  int n = 0;
  for (; n < kFieldMaxCapacity && cells[n] != 0; ++n) {
    if (cells[n] != kFieldTail) {
      append_utf8(out, cells[n]);
    }
  }
  if (taken != nullptr) {
    *taken = n;
  }
  return out;
}

class Utf8Find : public ::testing::TestWithParam<FindCase> {};

TEST_P(Utf8Find, FoldsAndCountsCells) {
  const FindCase& c = GetParam();
  Harness h(kFindLines, Harness::Utf8{});
  h.run(c.keys);
  EXPECT_EQ(h.viewer.view.top_line, c.top_line);
  if (!c.field.empty()) {
    EXPECT_EQ(field_text(h.viewer.search_points), c.field);
  }
}

const Key kFind = key_char('f');
const Key kCont = key_char('c');

// Find, the text typed, then more keys.
std::vector<Key> find_keys(const std::u32string& text,
                           const std::vector<Key>& then) {
  return std::vector<Key>{kFind} + typed(text) + then;
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    Utf8Find,
    ::testing::Values(
        // Simple case folding both ways, and the field upper-cased after.
        FindCase{"LowerFindsUpper", find_keys(U"шерлок", {kEnter}), 1,
                 "ШЕРЛОК"},
        FindCase{"ContFindsTheNext", find_keys(U"шерлок", {kEnter, kCont}), 5,
                 ""},
        FindCase{"ContWrapsRound", find_keys(U"шерлок", {kEnter, kCont, kCont}),
                 1, ""},
        // Final sigma folds to sigma, as capital sigma does.
        FindCase{"FinalSigma", find_keys(U"ΛΌΓΟΣ ΚΑΙ", {kEnter}), 2, ""},
        FindCase{"WideInTheField", find_keys(U"のテ", {kEnter}), 3, "のテ"},
        // Backspace takes a wide character's two cells together.
        FindCase{"BackspaceTakesBothCells",
                 find_keys(U"日本x", {kBackspace, kBackspace, kEnter}), 3,
                 "日"},
        FindCase{"LatinIsNotCyrillic", find_keys(U"SHERLOCK", {kEnter}), 4, ""},
        FindCase{"NoHitStays", find_keys(U"Ватсон", {kEnter}), 0, ""}),
    [](const auto& param_info) { return param_info.param.name; });

// The field's capacity counts cells: 63 take 31 wide characters, and the
// 32nd does not fit.
TEST(Utf8Find, TheFieldHoldsItsCells) {
  Harness h(kFindLines, Harness::Utf8{});
  std::u32string wide(32, U'本');
  h.run(std::vector<Key>{kFind} + typed(wide) + std::vector<Key>{kEnter});
  std::string want;
  for (int i = 0; i < 31; ++i) {
    want += "本";
  }
  int taken = 0;
  EXPECT_EQ(field_text(h.viewer.search_points, &taken), want);
  EXPECT_EQ(taken, 62);
}

}  // namespace
}  // namespace docview::testing

namespace docview::testing {
namespace {

// The block scan finds what the plain walk over the lines finds, for
// patterns of letters in either case, of classes wider than two (k, s),
// of UTF-8 of every length, from any start.
TEST(Utf8Find, TheScanFindsWhatTheWalkFinds) {
  const std::vector<std::string> alphabet = {
      "a",        "A",        "k",  "K",        "\xE2\x84\xAA",
      "\xD1\x88", "\xD0\xA8", "日", "\xC3\xA9", "\xC3\x89",
      " ",        "\xC5\xBF", "s",  "S",        "\xF0\x9F\x98\x80"};
  std::mt19937 rng(26);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  int hits = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> lines(1 + pick(6));
    for (std::string& line : lines) {
      for (size_t n = pick(12); n > 0; --n) {
        line += alphabet[pick(alphabet.size())];
      }
    }
    Harness h(lines, Harness::Utf8{});
    const DocumentImage& doc = h.viewer.doc;
    uint32_t field[kFieldMaxCapacity + 1] = {};
    int length = 1 + static_cast<int>(pick(3));
    for (int i = 0; i < length; ++i) {
      std::string c = alphabet[pick(alphabet.size())];
      char32_t cp = 0;
      decode_utf8(c, 0, cp);
      field[i] = cp;
    }
    FoldedText text = folded_field(field, length);
    Number S = static_cast<Number>(pick(lines.size() + 1));
    Address from = S < static_cast<Number>(lines.size())
                       ? doc.line_address(S)
                       : doc.line_address(static_cast<Number>(lines.size()));
    SearchHit walk = search_folded(doc, text, S, from);
    SearchHit scan = FoldedScan(doc, text).search(S, from);
    ASSERT_EQ(walk.found, scan.found) << "round " << round;
    if (walk.found) {
      ASSERT_EQ(walk.line, scan.line) << "round " << round;
      ++hits;
    }
  }
  EXPECT_GT(hits, 100);  // the rounds found something to compare
}

}  // namespace
}  // namespace docview::testing

namespace docview {
namespace {

// More distinct characters than the writer's glyph table holds, screen
// after screen: it forgets them all and draws everything again, and the
// terminal still shows the cells.
TEST(UnicodeScreen, TheGlyphTableStartsAfreshWhenFull) {
  TermCaps caps = TermCaps::load("xterm-256color");
  UnicodeConsole console(caps, "");
  testing::Emulator emu(25, 80);
  // CJK ideographs: 20,992 of them, then 42,720 more beyond the BMP.
  uint32_t next = 0x4E00;
  for (int frame = 0; frame < 64; ++frame) {
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; column += 2) {
        Cell cell{next, 0x07};
        cell.kind = kCodePointCell | kWideCell;
        console.set_cursor(static_cast<uint8_t>(row),
                           static_cast<uint8_t>(column));
        console.put_cell(cell);
        next = next == 0x9FFF ? 0x20000 : next + 1;
      }
    }
    emu.feed(console.frame());
    ASSERT_EQ(mismatch(emu, console, ""), "") << "after frame " << frame;
  }
  // Past the table's 61,440 glyphs.
  EXPECT_GT(next - 0x20000 + (0x9FFF - 0x4E00 + 1), 61440u);
}

}  // namespace
}  // namespace docview
