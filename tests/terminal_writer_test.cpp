// SPDX-License-Identifier: MIT
// The bytes the terminal writer sends, played into a terminal emulator
// (libvterm): after any run of console operations the emulator's screen
// must show the cells, and the cases that matter must take the fewest
// bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "console/cell_console.h"
#include "console/key_table.h"
#include "console/pc_palette.h"
#include "docbind_support.h"
#include "fixture.h"
#include "platform/terminal/key_parser.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_render.h"
#include "platform/terminal/terminal_writer.h"
#include "text/cp437.h"
#include "unibilium_format.h"
#include "vterm_emulator.h"

namespace docview {
namespace {

using testing::Emulator;

std::array<std::string, 256> utf8_glyphs() {
  std::array<std::string, 256> glyphs;
  for (size_t b = 0; b < 256; ++b) {
    append_utf8(glyphs[b], kCp437Glyphs[b]);
  }
  glyphs[0] = " ";
  return glyphs;
}

// Cells and the writer that shows them, as the terminal console has.
class WriterConsole : public CellConsole {
 public:
  WriterConsole(const TermCaps& caps, int lines, int columns)
      : writer_(caps, utf8_glyphs()) {
    writer_.resize(lines, columns);
  }
  std::string frame(bool with_cursor = true) {
    return std::string(writer_.frame(cells_, cursor_, with_cursor));
  }
  TerminalWriter& writer() { return writer_; }

  void put_text(int row, const std::string& text, uint8_t attr) {
    for (size_t c = 0; c < text.size() && c < 80; ++c) {
      set_cursor(static_cast<uint8_t>(row), static_cast<uint8_t>(c));
      write_cells(static_cast<uint8_t>(text[c]), attr, 1);
    }
  }

 private:
  TerminalWriter writer_;
};

using testing::colour_index;

// Where the emulator differs from the cells as the terminal should show
// them (the layout for its size, blank grey on black around them), or "".
// A blank cell is compared by what shows of it: its background.
std::string mismatch(const Emulator& emu,
                     const WriterConsole& console,
                     int colours,
                     int lines,
                     int columns) {
  ScreenLayout layout = layout_for(lines, columns);
  for (int r = 0; r < lines; ++r) {
    for (int c = 0; c < columns; ++c) {
      VTermScreenCell got = emu.cell(r, c);
      if (layout.fit != ScreenFit::too_small && (r >= layout.rows || c >= 80)) {
        // Beyond the cells nothing is drawn: blanks, in whatever colours
        // an erase in that row left.
        if (got.chars[0] != 0 && got.chars[0] != ' ') {
          return "cell (" + std::to_string(r) + "," + std::to_string(c) +
                 ") beyond the screen holds a character";
        }
        continue;
      }
      Cell want{0x20, 0x07};
      if (r < layout.rows && c < 80) {
        want = console.cell(layout.first_row + r, c);
      }
      TermStyle style = style_for(want.attr, colours);
      char32_t glyph = want.ch == 0 ? U' ' : kCp437Glyphs[want.ch];
      char32_t shown = got.chars[0] == 0 ? U' ' : got.chars[0];
      int fg = colour_index(got.fg, false);
      int bg = colour_index(got.bg, true);
      bool reverse = got.attrs.reverse != 0;
      bool ok = shown == glyph;
      if (glyph == U' ') {
        int want_bg = style.reverse ? style.fg : style.bg;
        int got_bg = reverse ? fg : bg;
        ok = ok && got_bg == want_bg &&
             (style.fg >= 0 || reverse == style.reverse);
      } else {
        ok = ok && fg == style.fg && bg == style.bg &&
             (got.attrs.bold != 0) == style.bold && reverse == style.reverse;
      }
      if (!ok) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "cell (%d,%d): want U+%04X attr %02X (fg %d bg %d bold %d"
                      " rev %d), shown U+%04X fg %d bg %d bold %d rev %d",
                      r, c, static_cast<unsigned>(glyph), want.attr, style.fg,
                      style.bg, style.bold, style.reverse,
                      static_cast<unsigned>(shown), fg, bg, got.attrs.bold,
                      got.attrs.reverse);
        return text;
      }
    }
  }
  if (layout.fit != ScreenFit::too_small) {
    CursorPos want = console.get_cursor();
    int row = want.row - layout.first_row;
    VTermPos got = emu.cursor();
    if (got.row != (row < 0 ? 0 : row) || got.col != want.column) {
      return "cursor at (" + std::to_string(got.row) + "," +
             std::to_string(got.col) + "), want (" + std::to_string(row) + "," +
             std::to_string(want.column) + ")";
    }
  }
  return "";
}

// One random console operation, mostly the kinds the viewer uses.
void random_operation(WriterConsole& console, std::mt19937& rng) {
  auto pick = [&rng](int n) {
    return static_cast<uint8_t>(
        std::uniform_int_distribution<int>(0, n - 1)(rng));
  };
  // Attributes from a small set, so runs of the same one occur.
  constexpr uint8_t kAttrs[] = {0x07, 0x0F, 0x70, 0x1F, 0x1E, 0x4E, 0x9F, 0xF0};
  uint8_t attr = pick(4) == 0 ? pick(255) : kAttrs[pick(8)];
  switch (pick(10)) {
    case 0:
    case 1:
    case 2: {
      console.set_cursor(pick(25), pick(80));
      uint8_t ch = pick(3) == 0 ? 0x20 : pick(255);
      console.write_cells(ch, attr,
                          static_cast<uint16_t>(1 + pick(3) * pick(60)));
      break;
    }
    case 3: {
      uint8_t row = pick(25);
      std::string text;
      for (int i = 0, n = pick(80); i < n; ++i) {
        text += static_cast<char>(pick(4) == 0 ? ' ' : 0x21 + pick(200));
      }
      console.put_text(row, text, attr);
      break;
    }
    case 4:
    case 5: {
      // The text rows, as the viewer's one-line scrolls.
      if (pick(2) == 0) {
        console.scroll_window_up(1, 1, 0, 23, 79, attr);
      } else {
        console.scroll_window_down(1, 1, 0, 23, 79, attr);
      }
      break;
    }
    case 6: {
      uint8_t top = pick(25);
      uint8_t bottom =
          static_cast<uint8_t>(top + pick(static_cast<uint8_t>(25 - top)));
      uint8_t left = pick(3) == 0 ? pick(80) : 0;
      uint8_t right = pick(3) == 0 ? pick(80) : 79;
      uint8_t count = pick(4);
      if (pick(2) == 0) {
        console.scroll_window_up(count, top, left, bottom, right, attr);
      } else {
        console.scroll_window_down(count, top, left, bottom, right, attr);
      }
      break;
    }
    case 7:
      console.set_cursor(pick(25), pick(80));
      break;
    case 8: {
      constexpr uint8_t kTeletype[] = {'a', 'Z', 0x0D, 0x0A, 0x08, 0x07, 0xB3};
      console.teletype_char(kTeletype[pick(7)]);
      break;
    }
    default:
      console.scroll_window_down(0, 1, 0, 23, 79, attr);  // a page blanked
      break;
  }
}

struct Terminal {
  const char* term;  // nullptr: the built-in description
  int lines;
  int columns;
};

TEST(TerminalWriter, EmulatorShowsTheCellsAfterRandomOperations) {
  const Terminal terminals[] = {
      {"xterm-256color", 25, 80},  {"xterm-256color", 24, 80},
      {"xterm-256color", 30, 100}, {"tmux-256color", 25, 80},
      {"screen", 25, 80},          {"linux", 25, 80},
      {"vt100", 25, 80},           {nullptr, 25, 80},
      {nullptr, 24, 80},
  };
  for (const Terminal& t : terminals) {
    TermCaps caps =
        t.term != nullptr ? TermCaps::load(t.term) : TermCaps::ansi();
    ASSERT_FALSE(t.term != nullptr && caps.builtin()) << t.term;
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(std::string(t.term != nullptr ? t.term : "built-in") + " " +
                   std::to_string(t.columns) + "x" + std::to_string(t.lines) +
                   " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      WriterConsole console(caps, t.lines, t.columns);
      Emulator emu(t.lines, t.columns);
      for (int frame = 0; frame < 120; ++frame) {
        int operations = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < operations; ++i) {
          random_operation(console, rng);
        }
        std::string bytes = console.frame();
        ASSERT_EQ(bytes.find("$<"), std::string::npos) << "padding left in";
        emu.feed(bytes);
        std::string wrong =
            mismatch(emu, console, caps.colours(), t.lines, t.columns);
        ASSERT_EQ(wrong, "") << "after frame " << frame;
        ASSERT_EQ(console.frame(), "") << "a second frame of the same cells";
      }
    }
  }
}

// What the emulator answered to the queries in the bytes fed to it.
std::string answers(const Emulator& emu) {
  std::string out;
  char buffer[256];
  for (size_t n;
       (n = vterm_output_read(emu.vterm(), buffer, sizeof buffer)) > 0;) {
    out.append(buffer, n);
  }
  return out;
}

// The answers read among the keys, and a cursor report handed to the
// writer, as the terminal console does; whether any key came of them.
bool hand_on_reports(const std::string& input, TerminalWriter& writer) {
  KeyParser keys;
  keys.push(input, 0);
  bool typed = false;
  for (std::int64_t t : {0, 1000}) {
    while (keys.next(t)) {
      typed = true;
    }
  }
  if (std::optional<CursorReport> r = keys.take_cursor_report()) {
    writer.cursor_report(r->row, r->column);
  }
  return typed;
}

// The first frame asks whether the terminal repeats without waiting for
// the answer, and shows the cells all the same; only an answer that shows
// the repeat worked turns it on.
TEST(TerminalWriter, RepeatOnlyOnceTheTerminalHasShownIt) {
  TermCaps xterm = TermCaps::load("xterm-256color");
  ASSERT_TRUE(xterm.has_repeat());
  EXPECT_EQ(xterm.repeat_after(4), "\x1b[4b");
  {
    SCOPED_TRACE("libvterm");
    WriterConsole console(xterm, 25, 80);
    console.put_text(1, "Row two, where the probe writes", 0x1E);
    console.put_text(2, "=====", 0x07);
    console.writer().probe_repeat();
    Emulator emu(25, 80);
    std::string first = console.frame();
    EXPECT_NE(first.find("\x1b[2H \x1b[4b\x1b[6n"), std::string::npos);
    emu.feed(first);
    EXPECT_EQ(mismatch(emu, console, xterm.colours(), 25, 80), "");
    EXPECT_FALSE(console.writer().repeating()) << "not before the answer";
    std::string answer = answers(emu);
    EXPECT_EQ(answer, "\x1b[2;6R");
    EXPECT_FALSE(hand_on_reports(answer, console.writer())) << "no key typed";
    EXPECT_TRUE(console.writer().repeating());
    console.put_text(3, "----------------------------------------", 0x1E);
    std::string bytes = console.frame();
    EXPECT_NE(bytes.find("-\x1b[39b"), std::string::npos) << bytes;
    emu.feed(bytes);
    EXPECT_EQ(mismatch(emu, console, xterm.colours(), 25, 80), "");
  }
  struct Answer {
    const char* name;
    bool probed;
    std::string input;  // what the terminal sent back
    bool repeating;
  };
  const Answer answers_table[] = {
      {"repeated", true, "\x1b[2;6R", true},
      {"not repeated", true, "\x1b[2;2R", false},
      {"no answer", true, "", false},
      {"another row", true, "\x1b[3;6R", false},
      {"garbage", true, "\x1b[2;6;6R\x1b[2;xR", false},
      {"the first row (a key)", true, "\x1b[1;6R", false},
      {"keys, then the answer", true, "ab\x1b[2;6R", true},
      {"not asked", false, "\x1b[2;6R", false},
      {"answered twice", true, "\x1b[2;2R\x1b[2;6R", false},
  };
  for (const Answer& a : answers_table) {
    SCOPED_TRACE(a.name);
    WriterConsole console(xterm, 25, 80);
    if (a.probed) {
      console.writer().probe_repeat();
    }
    std::string first = console.frame();
    EXPECT_EQ(first.find("\x1b[6n") != std::string::npos, a.probed);
    // Each report reaches the writer as the console reads it.
    for (size_t at = 0; at < a.input.size();) {
      size_t end = a.input.find('R', at);
      end = end == std::string::npos ? a.input.size() : end + 1;
      hand_on_reports(a.input.substr(at, end - at), console.writer());
      at = end;
    }
    EXPECT_EQ(console.writer().repeating(), a.repeating);
  }
  // An entry without rep asks nothing, however much the terminal repeats.
  for (const char* term : {"tmux-256color", "linux"}) {
    SCOPED_TRACE(term);
    TermCaps caps = TermCaps::load(term);
    EXPECT_FALSE(caps.has_repeat());
    WriterConsole console(caps, 25, 80);
    console.writer().probe_repeat();
    EXPECT_EQ(console.frame().find("\x1b[6n"), std::string::npos);
    hand_on_reports("\x1b[2;6R", console.writer());
    EXPECT_FALSE(console.writer().repeating());
  }
}

// With the repeat on, every frame shows the same cells as without it, in
// as many bytes or fewer, and fewer over all.
TEST(TerminalWriter, RepeatShowsTheSameCellsInFewerBytes) {
  TermCaps caps = TermCaps::load("xterm-256color");
  for (auto [lines, columns] : {std::pair{25, 80}, std::pair{30, 100}}) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(lines) +
                   " seed " + std::to_string(seed));
      std::mt19937 rng_plain(seed);
      std::mt19937 rng_repeat(seed);
      WriterConsole plain(caps, lines, columns);
      WriterConsole repeat(caps, lines, columns);
      repeat.writer().set_repeat(true);
      Emulator emu_plain(lines, columns);
      Emulator emu_repeat(lines, columns);
      size_t plain_total = 0;
      size_t repeat_total = 0;
      for (int frame = 0; frame < 120; ++frame) {
        int operations = 1 + static_cast<int>(rng_plain() % 6);
        rng_repeat();
        for (int i = 0; i < operations; ++i) {
          random_operation(plain, rng_plain);
          random_operation(repeat, rng_repeat);
        }
        std::string p = plain.frame();
        std::string r = repeat.frame();
        // The two writers' pens part ways (a scroll region left, colours
        // after an erase), so frames are weighed from the same start below.
        plain_total += p.size();
        repeat_total += r.size();
        emu_plain.feed(p);
        emu_repeat.feed(r);
        ASSERT_EQ(mismatch(emu_plain, plain, caps.colours(), lines, columns),
                  "")
            << "frame " << frame;
        ASSERT_EQ(mismatch(emu_repeat, repeat, caps.colours(), lines, columns),
                  "")
            << "frame " << frame << ::testing::PrintToString(r);
        ASSERT_EQ(repeat.frame(), "") << "a second frame of the same cells";
        if (frame % 10 == 9) {
          // The whole screen from a cleared one, both from the same pen.
          plain.writer().forget();
          repeat.writer().forget();
          Emulator whole(lines, columns);
          std::string fresh_plain = plain.frame();
          std::string fresh_repeat = repeat.frame();
          EXPECT_LE(fresh_repeat.size(), fresh_plain.size()) << frame;
          whole.feed(fresh_repeat);
          ASSERT_EQ(mismatch(whole, repeat, caps.colours(), lines, columns),
                    "");
          emu_plain.feed(fresh_plain);
          emu_repeat.feed(fresh_repeat);
        }
      }
      EXPECT_LT(repeat_total, plain_total);
      std::printf("[%dx%d seed %u] %zu bytes with REP, %zu without\n", columns,
                  lines, seed, repeat_total, plain_total);
    }
  }
}

TEST(TerminalWriter, AfterTheTerminalIsForgottenAllIsDrawnAgain) {
  TermCaps caps = TermCaps::load("xterm-256color");
  WriterConsole console(caps, 25, 80);
  console.put_text(5, "kept on the screen", 0x1E);
  Emulator first(25, 80);
  first.feed(console.frame());
  console.writer().forget();
  Emulator second(25, 80);  // a screen that holds something else
  second.feed("\033[41mgarbage everywhere\033[2J");
  second.feed(console.frame());
  EXPECT_EQ(mismatch(second, console, caps.colours(), 25, 80), "");
}

// The first screen of a viewer: a title, 23 rows of text, a status row.
std::string line_text(int n) {
  return "Line " + std::to_string(n) + " of the document, about forty bytes";
}

void draw_screen(WriterConsole& console, int top) {
  console.scroll_window_down(0, 1, 0, 23, 79, 0x1F);
  console.put_text(0, "         The title row", 0x0F);
  for (int r = 1; r <= 23; ++r) {
    console.put_text(r, line_text(top + r), 0x1F);
  }
  char status[96];
  std::snprintf(status, sizeof status, "%-67s%04d,Col=001 ", "Esc=Quit,...",
                top + 1);
  console.put_text(24, status, 0x0F);
  console.set_cursor(24, 79);
}

// A window may say any size; only the 80x25 cells are drawn or kept, so a
// huge one costs what a screen costs (run under the sanitizers, where an
// overflowing product of its sides would fail).
TEST(TerminalWriter, AnyWindowSizeDrawsOnlyTheScreen) {
  TermCaps caps = TermCaps::load("xterm-256color");
  struct Size {
    int lines, columns;
    const char* what;
    bool fits;  // else the size notice, behind which nothing changes
  };
  const Size sizes[] = {
      {65535, 65535, "the largest a window reports", true},
      {46341, 46341, "a side squared past a signed int", true},
      {INT32_MAX, INT32_MAX, "past any window", true},
      {25, 65535, "one row as wide as can be", true},
      {-5, 0, "nonsense", false},
      {INT32_MIN, 3, "nonsense", false},
  };
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.what);
    WriterConsole console(caps, size.lines, size.columns);
    console.put_text(0, "title", 0x0F);
    console.put_text(12, "text", 0x1F);
    console.put_text(24, "status", 0x0F);
    std::string first = console.frame();
    EXPECT_LT(first.size(), 4000U);
    EXPECT_EQ(first.find("text") != std::string::npos, size.fits);
    console.put_text(12, "more", 0x1F);
    std::string next = console.frame();
    EXPECT_LT(next.size(), 40U) << next;
    EXPECT_EQ(next.find("more") != std::string::npos, size.fits);
    EXPECT_FALSE(console.writer().leave(24).empty());
  }
  // A window that fits draws on its 80x25 corner, and what is beyond
  // holds no character (the emulator is as large as a test can afford).
  WriterConsole console(caps, 60, 200);
  draw_screen(console, 0);
  Emulator emu(60, 200);
  emu.feed(console.frame());
  EXPECT_EQ(mismatch(emu, console, caps.colours(), 60, 200), "");
}

// An xterm with the first screen of a viewer sent to it.
class WriterBytes : public ::testing::Test {
 protected:
  WriterBytes() {
    draw_screen(console, 0);
    first = console.frame();
    emu.feed(first);
  }
  TermCaps caps = TermCaps::load("xterm-256color");
  WriterConsole console{caps, 25, 80};
  Emulator emu{25, 80};
  std::string first;
};

TEST_F(WriterBytes, ForTheCasesThatMatter) {
  // Unchanged, and drawn again the same: nothing to send.
  EXPECT_EQ(console.frame(), "");
  draw_screen(console, 0);
  EXPECT_EQ(console.frame(), "");

  // One line down, twice: the first sets the scroll region, which then
  // holds. The pen holds the status row's colours: its Row digit goes
  // first, then the fill's colours, row 23, index, the line, the cursor
  // back to the status row's end. The second starts in the fill's colours
  // and leaves the Row digit for last.
  for (int top = 1; top <= 2; ++top) {
    console.scroll_window_up(1, 1, 0, 23, 79, 0x1F);
    console.put_text(23, line_text(top + 23), 0x1F);
    draw_screen(console, top);  // the viewer redraws nothing else; same cells
    std::string down = console.frame();
    emu.feed(down);
    EXPECT_EQ(mismatch(emu, console, caps.colours(), 25, 80), "");
    if (top == 1) {
      EXPECT_EQ(down, "\033[9D2\033[2;24r\033[44m\033[24H\n" + line_text(24) +
                          "\033[25;80H");
    }
    if (top == 2) {
      std::string line = line_text(top + 23);
      EXPECT_EQ(down, "\033[24H\n" + line + "\033[25;71H\033[40m3\033[8C");
      EXPECT_EQ(down.size(), line.size() + 24);
    }
  }
  // One line up: the Row digit in the pen's colours, then reverse index at
  // the top of the kept region.
  console.scroll_window_down(1, 1, 0, 23, 79, 0x1F);
  draw_screen(console, 1);
  std::string up = console.frame();
  emu.feed(up);
  EXPECT_EQ(mismatch(emu, console, caps.colours(), 25, 80), "");
  EXPECT_EQ(up, "\033[9D2\033[44m\033[2H\033M" + line_text(2) + "\033[25;80H");

  // A whole new page: each row's text, its tail erased, no colour change
  // within the page.
  draw_screen(console, 40);
  std::string page = console.frame();
  emu.feed(page);
  EXPECT_EQ(mismatch(emu, console, caps.colours(), 25, 80), "");
  size_t text = 0;
  for (int r = 1; r <= 23; ++r) {
    text += line_text(40 + r).size();
  }
  std::printf("first screen %zu bytes; a new page %zu bytes for %zu of text\n",
              first.size(), page.size(), text);
  EXPECT_LT(page.size(), text + 23 * 12);
}

size_t count(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos;
       at = s.find(part, at + 1)) {
    ++n;
  }
  return n;
}

TEST_F(WriterBytes, ForWholeScreens) {
  EXPECT_EQ(mismatch(emu, console, caps.colours(), 25, 80), "");
  // Cleared in the text rows' blue: only the title row's blanks, in
  // black, are erased of their own, and the status row's last blank,
  // under the cursor, which an erase leaves where it is.
  EXPECT_EQ(first.find("\033[H\033[2J"), first.find("\033[0;97;44m") + 10);
  EXPECT_EQ(count(first, "\033[K"), 2U) << first;
  EXPECT_EQ(first.substr(first.size() - 6), "001\033[K");

  // Blanks need only their background: the text's colours go on over
  // them, and an erase takes the rest.
  console.set_cursor(5, 0);
  console.write_cells(' ', 0x1F, 80);
  console.put_text(5, "cyan text", 0x1B);
  console.set_cursor(24, 79);
  std::string cyan = console.frame();
  emu.feed(cyan);
  EXPECT_EQ(mismatch(emu, console, caps.colours(), 25, 80), "");
  EXPECT_EQ(cyan, "\033[6H\033[96;44mcyan text \033[K\033[25;80H");

  // A heading with blanks before it, over a row of text: the row is erased
  // from its first change, then the heading drawn where it stands.
  console.put_text(3, std::string(30, ' ') + "Heading" + std::string(43, ' '),
                   0x1F);
  console.set_cursor(24, 79);
  std::string heading = console.frame();
  emu.feed(heading);
  EXPECT_EQ(mismatch(emu, console, caps.colours(), 25, 80), "");
  EXPECT_EQ(heading, "\033[4H\033[K\033[31G\033[97mHeading\033[25;80H");

  // Every text row shorter, the page moved sideways: the window is erased
  // at once, then only the text drawn.
  console.scroll_window_down(0, 1, 0, 23, 79, 0x1F);
  for (int r = 1; r <= 23; ++r) {
    console.put_text(r, "row " + std::to_string(r), 0x1F);
  }
  console.set_cursor(24, 79);
  std::string page = console.frame();
  emu.feed(page);
  EXPECT_EQ(mismatch(emu, console, caps.colours(), 25, 80), "") << page;
  EXPECT_EQ(count(page, "\033[K"), 0U) << page;
  EXPECT_NE(page.find("\033[23S"), std::string::npos) << page;
}

TEST(TerminalWriter, QuitLeavesThePromptBelowThePage) {
  for (int lines : {25, 24, 30}) {
    TermCaps caps = TermCaps::load("xterm-256color");
    WriterConsole console(caps, lines, 80);
    Emulator emu(lines, 80);
    draw_screen(console, 0);
    emu.feed(console.frame());
    console.scroll_window_up(1, 1, 0, 23, 79, 0x1F);  // a scroll region set
    console.put_text(23, line_text(24), 0x1F);
    draw_screen(console, 1);  // the Row digit drawn last, white on black
    emu.feed(console.frame());
    // What Quit does to the cells: the status row blank, cursor on row 23.
    console.scroll_window_down(0, 24, 0, 24, 79, 0x07);
    console.set_cursor(23, 0);
    // The last frame, then leave(): in this order.
    std::string quit = console.frame(false);
    quit += console.writer().leave(24);
    emu.feed(quit);
    int status_row = console.writer().terminal_row(24);
    VTermPos at = emu.cursor();
    EXPECT_EQ(at.row, status_row) << lines << " lines";
    EXPECT_EQ(at.col, 0);
    // Blank in grey on black, the foreground too.
    for (int c = 0; c < 80; ++c) {
      VTermScreenCell cell = emu.cell(status_row, c);
      EXPECT_EQ(colour_index(cell.fg, false), 7) << c;
      EXPECT_EQ(colour_index(cell.bg, true), 0) << c;
    }
    // The shell's prompt goes there, and row 23 keeps its text.
    emu.feed("user@host:~$ ");
    std::string row23;
    for (int c = 0; c < 20; ++c) {
      row23 += static_cast<char>(
          emu.cell(console.writer().terminal_row(23), c).chars[0]);
    }
    EXPECT_EQ(row23, line_text(24).substr(0, 20)) << lines << " lines";
    // The scroll region is the whole screen again.
    emu.feed("\033[" + std::to_string(lines) + "H\n");
    EXPECT_EQ(emu.cursor().row, lines - 1);
  }
}

// A document of the viewer's kind: coloured headings, long lines for the
// sideways steps, a word to find, blank lines between paragraphs.
std::vector<std::string> varied_document() {
  std::vector<std::string> lines;
  for (int n = 1; n <= 160; ++n) {
    if (n % 20 == 1) {
      lines.push_back("~1E== Section " + std::to_string(n / 20 + 1) + " ==~1F");
    } else if (n % 7 == 0) {
      lines.push_back("");
    } else {
      // Appended, not `" " + line_text(n)`: GCC 12 at -O3 warns falsely
      // (-Wrestrict) on that.
      std::string line = std::string(" ").append(line_text(n));
      if (n % 3 == 0) {
        line += " and a tail that runs past the right margin of the screen" +
                std::string(static_cast<size_t>(n % 5), '.') + " end";
      }
      if (n % 11 == 0) {
        line.insert(6, "~1Bbright~1F ");
      }
      if (n == 97) {
        line += " zephyrine";
      }
      lines.push_back(line);
    }
  }
  return lines;
}

// The same change of screen costs the same bytes whatever came before:
// each step played on a writer that has shown only the screen before it,
// and on one that has shown every screen of a session up to it. What the
// pen holds (scroll region, colours) may differ; nothing else.
TEST(TerminalWriter, SameScreensSameBytes) {
  using namespace docview::testing;
  struct Step {
    const char* name;
    std::vector<Key> keys;
  };
  const std::vector<Step> warm_up = {
      {"Down", {kDown, kDown, kDown}},
      {"Up", {kUp}},
      {"PgDn", {kPgDn}},
      {"Right", {kRight}},
      {"Left", {kLeft}},
      {"PgUp", {kPgUp}},
      {"Down", {kDown}},
  };
  const std::vector<Step> steps = {
      {"Down", {kDown}},
      {"Up", {kUp}},
      {"Down x2", {kDown, kDown}},
      {"PgDn", {kPgDn}},
      {"End", {kEnd}},
      {"Home", {kHome}},
      {"Right", {kRight}},
      {"Left", {kLeft}},
      {"Find", std::vector<Key>{key_char('f')} + type("zephyrine") +
                   std::vector<Key>{kEnter}},
      {"Up x3", {kUp, kUp, kUp}},
  };
  Harness h(varied_document());
  std::vector<size_t> ends;  // each step's last screen
  std::vector<Key> keys;
  for (const auto* list : {&warm_up, &steps}) {
    for (const Step& step : *list) {
      keys = keys + step.keys;
      ends.push_back(keys.size());
    }
  }
  h.run(keys);
  // screens[i]: what the i-th read found, after i keys.
  const std::vector<CellConsole>& screens = h.console.screens;
  ASSERT_EQ(screens.size(), keys.size() + 1);
  for (const char* term : {"xterm-256color", "tmux-256color", "linux"}) {
    TermCaps caps = TermCaps::load(term);
    TerminalWriter warm(caps, utf8_glyphs());
    warm.resize(25, 80);
    auto show = [](TerminalWriter& w, const CellConsole& cells) {
      TerminalWriter::Grid grid;
      for (int r = 0; r < CellConsole::kRows; ++r) {
        for (int c = 0; c < CellConsole::kColumns; ++c) {
          grid[r][c] = cells.cell(r, c);
        }
      }
      return std::string(w.frame(grid, cells.get_cursor()));
    };
    // A step's keys arrive together: only the screen after its last key
    // is shown, as the terminal console shows it.
    show(warm, screens[0]);
    for (size_t i = 0; i < ends.size(); ++i) {
      size_t before = i == 0 ? 0 : ends[i - 1];
      std::string after_all = show(warm, screens[ends[i]]);
      if (i < warm_up.size()) {
        continue;
      }
      const Step& step = steps[i - warm_up.size()];
      TerminalWriter fresh(caps, utf8_glyphs());
      fresh.resize(25, 80);
      show(fresh, screens[before]);
      std::string alone = show(fresh, screens[ends[i]]);
      SCOPED_TRACE(std::string(term) + " " + step.name);
      std::printf("[%s] %-8s alone %4zu bytes, after the others %4zu\n", term,
                  step.name, alone.size(), after_all.size());
      // A scroll region or a colour the pen holds already: a few bytes.
      constexpr size_t kPenBytes = 16;
      EXPECT_LE(alone.size(), after_all.size() + kPenBytes);
      EXPECT_LE(after_all.size(), alone.size() + kPenBytes);
    }
  }
}

// Direct-colour entries in each form their setaf takes, described here so
// that the test needs no more than the base set of entries: the ITU form
// with an empty colour space, the one without it, the semicolon form said
// by the RGB flag alone, and entries that send values below 16 or 256 as
// palette numbers. Last, an RGB flag on a setaf that takes palette numbers
// only, which is no direct-colour entry.
constexpr const char* kOwnEntries =
    R"(dvtest-direct|the ITU form with an empty colour space,
	colors#0x1000000, RGB,
	setaf=\E[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m,
	setab=\E[%?%p1%{8}%<%t4%p1%d%e48:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m,
	use=xterm-256color,
dvtest-direct2|the ITU form said by the colour count alone,
	colors#0x1000000,
	setaf=\E[%?%p1%{8}%<%t3%p1%d%e38:2:%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m,
	setab=\E[%?%p1%{8}%<%t4%p1%d%e48:2:%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m,
	use=xterm-256color,
dvtest-indirect|the semicolon form said by the RGB flag alone,
	colors#256, RGB,
	setaf=\E[38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,
	setab=\E[48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,
	use=xterm-256color,
dvtest-direct16|palette numbers below 16,
	colors#0x1000000, RGB,
	setaf=\E[%?%p1%{8}%<%t3%p1%d%e%?%p1%{16}%<%t%p1%'R'%+%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;%;m,
	setab=\E[%?%p1%{8}%<%t4%p1%d%e%?%p1%{16}%<%t%p1%'\\'%+%d%e48:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;%;m,
	use=xterm-256color,
dvtest-direct256|palette numbers below 256,
	colors#0x1000000, RGB,
	setaf=\E[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e%?%p1%{256}%<%t38;5;%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;%;m,
	setab=\E[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e%?%p1%{256}%<%t48;5;%p1%d%e48:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;%;m,
	use=xterm-256color,
dvtest-rgb-indexed|an RGB flag on palette numbers,
	RGB, use=xterm-256color,
)";

// The entries above, compiled into the scratch folder.
void compile_own_entries(docview::testing::Scratch& scratch) {
  std::string source = scratch.put("own.src", kOwnEntries);
  std::string command = "tic -x -o '" + scratch.dir.string() + "' '" + source +
                        "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Each of the 16 PC colours as foreground over a black background, then as
// background, sent by the writer for the entry and read back from the
// emulator's cells: RGB in the PC's palette where the entry takes 24-bit
// colours, the 16 ANSI colours where it has them, else 8 and bold.
TEST(TerminalColours, ByWhatTheEntryTakes) {
  docview::testing::Scratch scratch;
  ASSERT_NO_FATAL_FAILURE(compile_own_entries(scratch));
  enum class Kind { direct, sixteen, eight };
  struct Entry {
    const char* term;
    Kind kind;
    bool own;  // else installed (the direct ones beyond the base set only
               // where those are installed)
  };
  const Entry entries[] = {
      {"dvtest-direct", Kind::direct, true},
      {"dvtest-direct2", Kind::direct, true},
      {"dvtest-indirect", Kind::direct, true},
      {"dvtest-direct16", Kind::direct, true},
      {"dvtest-direct256", Kind::direct, true},
      {"dvtest-rgb-indexed", Kind::sixteen, true},
      {"xterm-direct", Kind::direct, false},
      {"xterm-direct256", Kind::direct, false},
      {"kitty-direct", Kind::direct, false},
      {"xterm-256color", Kind::sixteen, false},
      {"tmux-256color", Kind::sixteen, false},
      {"xterm", Kind::eight, false},
      {"linux", Kind::eight, false},
      {"screen", Kind::eight, false},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.term);
    if (e.own) {
      ::setenv("TERMINFO", scratch.dir.c_str(), 1);
    }
    TermCaps caps = TermCaps::load(e.term);
    ::unsetenv("TERMINFO");
    if (caps.builtin() && !e.own && e.kind == Kind::direct) {
      continue;  // beyond the base set, and not installed here
    }
    ASSERT_FALSE(caps.builtin()) << "not installed";
    EXPECT_EQ(caps.direct_colour(), e.kind == Kind::direct);
    WriterConsole console(caps, 25, 80);
    for (int pc = 0; pc < 16; ++pc) {
      console.set_cursor(1, static_cast<uint8_t>(pc));
      console.write_cells(static_cast<uint8_t>('a' + pc),
                          static_cast<uint8_t>(pc), 1);
      console.set_cursor(2, static_cast<uint8_t>(pc));
      console.write_cells('x', static_cast<uint8_t>(pc << 4 | 0x0F), 1);
    }
    std::string bytes = console.frame();
    // libvterm takes the empty colour space of "38:2::R:G:B" for the red
    // value: given the form without it, which it reads.
    for (const char* form : {"38:2::", "48:2::"}) {
      for (size_t at = bytes.find(form); at != std::string::npos;
           at = bytes.find(form, at)) {
        bytes.erase(at + 5, 1);
      }
    }
    Emulator emu(25, 80);
    emu.feed(bytes);
    for (int pc = 0; pc < 16; ++pc) {
      SCOPED_TRACE("PC colour " + std::to_string(pc));
      int ansi = kPcAnsiSwap[pc & 7] + (pc & 8);
      for (bool background : {false, true}) {
        VTermScreenCell cell = emu.cell(background ? 2 : 1, pc);
        VTermColor colour = background ? cell.bg : cell.fg;
        switch (e.kind) {
          case Kind::direct: {
            ASSERT_TRUE(VTERM_COLOR_IS_RGB(&colour)) << "sent as an index";
            const Rgb& want = kPcPalette[pc];
            // Red may be one step up, where the entry sends smaller
            // values as palette numbers.
            EXPECT_LE(colour.rgb.red - want.red, 1);
            EXPECT_GE(colour.rgb.red, want.red);
            EXPECT_EQ(colour.rgb.green, want.green);
            EXPECT_EQ(colour.rgb.blue, want.blue);
            break;
          }
          case Kind::sixteen:
            EXPECT_EQ(colour_index(colour, background), ansi);
            break;
          case Kind::eight:
            EXPECT_EQ(colour_index(colour, background), ansi & 7);
            if (!background) {
              EXPECT_EQ(cell.attrs.bold != 0, pc >= 8);
            }
            break;
        }
      }
    }
  }
}

// Over every installed entry: one that takes 24-bit colours is never sent
// a palette number.
TEST(TerminalColours, NoIndexToADirectColourEntry) {
  docview::testing::Scratch scratch;
  ASSERT_NO_FATAL_FAILURE(compile_own_entries(scratch));
  // {name, folder to read it from (empty: the installed database)}
  std::set<std::pair<std::string, std::string>> names;
  for (std::string dir : {std::string("/usr/share/terminfo"),
                          std::string("/lib/terminfo"), scratch.dir.string()}) {
    std::error_code error;
    for (const auto& f :
         std::filesystem::recursive_directory_iterator(dir, error)) {
      if (f.is_regular_file(error) && f.path().extension() != ".src") {
        names.insert({f.path().filename().string(),
                      dir == scratch.dir.string() ? dir : ""});
      }
    }
  }
  ASSERT_GT(names.size(), 20U);
  int direct = 0;
  for (const auto& [name, dir] : names) {
    if (!dir.empty()) {
      ::setenv("TERMINFO", dir.c_str(), 1);
    }
    TermCaps caps = TermCaps::load(name.c_str());
    ::unsetenv("TERMINFO");
    if (caps.builtin() || caps.colours() == 0) {
      continue;
    }
    SCOPED_TRACE(name);
    for (int colour = 0; colour < 16 && caps.direct_colour(); ++colour) {
      // 38 or 48, then 2 and three bytes, in either form.
      std::string sent = caps.foreground(colour) + caps.background(colour);
      ASSERT_TRUE(sent.find("8;2;") != std::string::npos ||
                  sent.find("8:2:") != std::string::npos)
          << colour << ": " << sent;
      ASSERT_EQ(sent.find("8;5;"), std::string::npos) << sent;
    }
    direct += caps.direct_colour() ? 1 : 0;
  }
  std::printf("%zu entries, %d of them direct-colour\n", names.size(), direct);
  EXPECT_GE(direct, 5);  // the five of our own at least
}

// The entry's string for `key`; empty when it gives none.
std::string key_bytes(const TermCaps& caps, Key key) {
  for (const KeyString& k : caps.key_strings()) {
    if (k.key == key) {
      return k.bytes;
    }
  }
  return {};
}

TEST(TermCaps, EntriesAndTheBuiltInDescription) {
  TermCaps missing = TermCaps::load("no-such-terminal-here");
  EXPECT_TRUE(missing.builtin());
  EXPECT_TRUE(missing.can_address());
  EXPECT_EQ(missing.name(), "no-such-terminal-here");
  EXPECT_EQ(missing.cursor_to(4, 9), "\033[5;10H");
  EXPECT_EQ(missing.foreground(15), "\033[97m");

  EXPECT_FALSE(TermCaps::load("dumb").can_address());
  EXPECT_FALSE(TermCaps::load("dumb").builtin());

  // vt100's padding is due only without flow control: none goes out.
  TermCaps vt100 = TermCaps::load("vt100");
  EXPECT_EQ(vt100.cursor_to(0, 0), "\033[1;1H");
  EXPECT_EQ(vt100.colours(), 0);
  EXPECT_EQ(key_bytes(vt100, {scan::kUp, 0}), "\033OA");
  EXPECT_EQ(key_bytes(vt100, {scan::kF1, 0}), "\033OP");
  EXPECT_EQ(key_bytes(vt100, {scan::kHome, 0}), "");  // vt100 has none
}

// Padding follows the line speed the terminal reports, for the strings
// with no parameter too (read with the entry, before the speed is known).
// No installed entry pads without flow control, so the test compiles one.
TEST(TermCaps, PlainStringsPadForTheLineSpeed) {
  testing::Scratch scratch;
  const std::string source = scratch.put(
      "padded.src",
      "padded|a terminal that needs padding,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH, el=\\E[K$<20>, clear=\\E[H\\E[J$<20>,\n");
  const std::string tic = "tic -o " + scratch.dir.string() + " " + source;
  ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
  ASSERT_EQ(setenv("TERMINFO", scratch.dir.c_str(), 1), 0);
  TermCaps caps = TermCaps::load("padded");
  unsetenv("TERMINFO");
  ASSERT_FALSE(caps.builtin());
  // 20 ms of 10-bit characters: 76.8 at 38,400 bit/s, 19.2 at 9,600,
  // each rounded up.
  EXPECT_EQ(caps.erase_line(), "\033[K" + std::string(77, '\0'));
  caps.set_baud(9600);
  EXPECT_EQ(caps.erase_line(), "\033[K" + std::string(20, '\0'));
  EXPECT_EQ(caps.clear_screen(), "\033[H\033[J" + std::string(20, '\0'));
}

// The strings the writer formats itself must come out as the library
// formats them, for every entry and every parameter it uses.
TEST(TermCaps, MovesFormatAsTheLibraryFormatsThem) {
  using P = TermCaps::Param;
  const struct {
    P param;
    unibi_string cap;
  } kCaps[] = {
      {P::cursor_to, unibi_cursor_address},
      {P::column_to, unibi_column_address},
      {P::row_to, unibi_row_address},
      {P::right_by, unibi_parm_right_cursor},
      {P::left_by, unibi_parm_left_cursor},
      {P::scroll_region, unibi_change_scroll_region},
      {P::index_by, unibi_parm_index},
      {P::reverse_index_by, unibi_parm_rindex},
      {P::insert_lines, unibi_parm_insert_line},
      {P::delete_lines, unibi_parm_delete_line},
  };
  static_assert(std::size(kCaps) == TermCaps::kParams);
  auto library = [](unibi_term* t, unibi_string cap, int p1, int p2) {
    const char* s = unibi_get_str(t, cap);
    return s != nullptr && *s != '\0' ? testing::by_library(s, p1, p2)
                                      : std::string();
  };
  for (const char* name :
       {"xterm-256color", "xterm", "tmux-256color", "screen", "linux",
        "rxvt-unicode", "ansi", "cons25", "sun", "Eterm"}) {
    unibi_term* t = unibi_from_term(name);
    ASSERT_NE(t, nullptr) << name;
    TermCaps caps = TermCaps::load(name);
    for (const auto& c : kCaps) {
      for (int p1 : {0, 1, 8, 9, 10, 23, 79, 99, 100, 199}) {
        for (int p2 : {0, 1, 9, 79, 119}) {
          SCOPED_TRACE(std::string(name) + " " + unibi_short_name_str(c.cap) +
                       " " + std::to_string(p1) + " " + std::to_string(p2));
          std::string want = library(t, c.cap, p1, p2);
          // A cup to column 0 in ECMA-48's form may leave the column out.
          if (c.param == P::cursor_to && p2 == 0 &&
              want == "\033[" + std::to_string(p1 + 1) + ";1H") {
            want = "\033[" + std::to_string(p1 + 1) + "H";
          }
          std::string got = "x";
          size_t added = caps.append(c.param, got, p1, p2);
          EXPECT_EQ(got, "x" + want);
          EXPECT_EQ(added, want.size());
          EXPECT_EQ(caps.length(c.param, p1, p2), want.size());
          EXPECT_EQ(caps.has(c.param), !want.empty());
        }
      }
    }
    unibi_destroy(t);
  }
}

// rxvt-unicode's entry has every key capability that stands for a PC key.
TEST(TermCaps, KeyStringsStandForKeysOfTheKeyboard) {
  for (const KeyString& k : TermCaps::load("rxvt-unicode").key_strings()) {
    EXPECT_TRUE(is_known_key(k.key)) << ::testing::PrintToString(k.bytes);
  }
  EXPECT_EQ(key_bytes(TermCaps::load("xterm-256color"), {scan::kLeft, 0}),
            "\033OD");
}

}  // namespace
}  // namespace docview
