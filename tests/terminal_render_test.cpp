// SPDX-License-Identifier: MIT
// How the cells reach a terminal: layout for its size, colours, glyphs in
// its character set, and the bytes actually sent, measured on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/locale_charset.h"
#include "platform/terminal/terminal_console.h"
#include "platform/terminal/terminal_render.h"
#include "terminal_pty.h"
#include "vterm_emulator.h"

namespace docview {
namespace {

TEST(TerminalLayout, BySize) {
  struct Case {
    int lines, columns;
    ScreenFit fit;
    int first_row, rows;
  } cases[] = {
      {25, 80, ScreenFit::whole, 0, 25},
      {50, 132, ScreenFit::whole, 0, 25},
      {24, 80, ScreenFit::without_title, 1, 24},
      {24, 200, ScreenFit::without_title, 1, 24},
      {23, 80, ScreenFit::too_small, 0, 0},
      {25, 79, ScreenFit::too_small, 0, 0},
      {20, 60, ScreenFit::too_small, 0, 0},
  };
  for (const Case& c : cases) {
    ScreenLayout l = layout_for(c.lines, c.columns);
    EXPECT_EQ(l.fit, c.fit) << c.columns << "x" << c.lines;
    EXPECT_EQ(l.first_row, c.first_row) << c.columns << "x" << c.lines;
    EXPECT_EQ(l.rows, c.rows) << c.columns << "x" << c.lines;
  }
  EXPECT_EQ(size_notice(60, 20),
            "docview needs a terminal of 80x24 or more; this one is 60x20");
  // A bound viewer says it in its own name.
  set_notice_name("handbook");
  EXPECT_EQ(size_notice(79, 25),
            "handbook needs a terminal of 80x24 or more; this one is 79x25");
  set_notice_name("docview");
}

TEST(TerminalColours, PcAttributesByColourCount) {
  struct Case {
    std::uint8_t attr;
    int colours;
    TermStyle style;
  } cases[] = {
      // Full colour: PC order to ANSI order, high bits bright.
      {0x07, 256, {7, 0, false, false}},
      {0x1F, 256, {15, 4, false, false}},
      {0x70, 256, {0, 7, false, false}},
      {0x4E, 16, {11, 1, false, false}},
      {0x36, 16, {3, 6, false, false}},
      {0x25, 16, {5, 2, false, false}},
      // A high background bit is a bright background, not blinking.
      {0x9F, 16, {15, 12, false, false}},
      {0xF0, 256, {0, 15, false, false}},
      // Eight colours: the base colour, bold for a bright foreground.
      {0x1F, 8, {7, 4, true, false}},
      {0x9E, 8, {3, 4, true, false}},
      {0x07, 8, {7, 0, false, false}},
      // No colour: reverse where the background is the lighter.
      {0x07, 0, {-1, -1, false, false}},
      {0x0F, 0, {-1, -1, true, false}},
      {0x70, 0, {-1, -1, false, true}},
      {0x1F, 0, {-1, -1, true, false}},
      {0x71, 0, {-1, -1, false, true}},
      {0xE1, 0, {-1, -1, false, true}},
  };
  for (const Case& c : cases) {
    TermStyle s = style_for(c.attr, c.colours);
    EXPECT_TRUE(s == c.style)
        << std::hex << int{c.attr} << " with " << std::dec << c.colours
        << " colours: " << s.fg << "/" << s.bg << " bold " << s.bold
        << " reverse " << s.reverse;
  }
}

TEST(TerminalGlyphs, InTheLocalesCharacterSet) {
  std::array<std::string, 256> utf8 = charset_glyphs("UTF-8");
  EXPECT_EQ(utf8[0xB3], "\u2502");
  EXPECT_EQ(utf8[0x01], "\u263A");
  EXPECT_EQ(utf8[0x18], "\u2191");
  EXPECT_EQ(utf8[0x7F], "\u2302");
  EXPECT_EQ(utf8['A'], "A");

  std::array<std::string, 256> latin1 = charset_glyphs("ISO-8859-1");
  EXPECT_EQ(latin1[0x82], "\xE9");  // e acute
  EXPECT_EQ(latin1[0xE1], "\xDF");  // sharp s
  EXPECT_EQ(latin1[0xB3], "?");     // no box drawing there
  EXPECT_EQ(latin1[0x01], "?");
  EXPECT_EQ(latin1['~'], "~");

  std::array<std::string, 256> ascii = charset_glyphs("ANSI_X3.4-1968");
  EXPECT_EQ(ascii['z'], "z");
  EXPECT_EQ(ascii[0x82], "?");
  EXPECT_EQ(ascii[0x00], " ");

  // iconv's own code page 437 lacks the PC's pictures for 0x01-0x1F.
  std::array<std::string, 256> cp437 = charset_glyphs("IBM437");
  EXPECT_EQ(cp437[0xB3], "\xB3");
  EXPECT_EQ(cp437[0x02], "?");
}

TEST(TerminalGlyphs, LocaleNamesThatSayUtf8) {
  const struct {
    const char* name;
    bool utf8;
  } kNames[] = {
      {"C.UTF-8", true},
      {"C.utf8", true},
      {"en_GB.UTF-8", true},
      {"de_DE.utf8@euro", true},
      {"fr_FR.Utf-8", true},
      {"en_US", false},
      {"en_US.ISO-8859-1", false},
      {"C", false},
      {"POSIX", false},
      {"UTF-8", false},  // no character set part
      {"en_US.UTF-16", false},
      {"xx.utf8x", false},
      {"", false},
  };
  for (const auto& n : kNames) {
    EXPECT_EQ(utf8_locale_name(n.name), n.utf8) << n.name;
  }
  EXPECT_FALSE(utf8_locale_name(nullptr));
}

// Where text is drawn, or a line erased, while the terminal's default
// foreground or background is in effect (npos: nowhere). Follows SGR.
size_t default_colour_draw(const std::string& out) {
  bool fg_set = false;
  bool bg_set = false;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
      size_t end = i + 2;
      while (end < out.size() && (out[end] < 0x40 || out[end] > 0x7E)) {
        ++end;
      }
      if (end == out.size()) {
        break;
      }
      std::string params = out.substr(i + 2, end - i - 2);
      char final = out[end];
      if (final == 'm') {
        std::vector<int> p;
        size_t at = 0;
        do {
          size_t semi = params.find(';', at);
          std::string one = params.substr(at, semi - at);
          p.push_back(one.empty() ? 0 : std::atoi(one.c_str()));
          at = semi == std::string::npos ? semi : semi + 1;
        } while (at != std::string::npos);
        for (size_t k = 0; k < p.size(); ++k) {
          int v = p[k];
          if (v == 0) {
            fg_set = bg_set = false;
          } else if (v == 39) {
            fg_set = false;
          } else if (v == 49) {
            bg_set = false;
          } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
            fg_set = true;
          } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
            bg_set = true;
          } else if (v == 38 || v == 48) {
            (v == 38 ? fg_set : bg_set) = true;
            k += 2;  // 5;n
          }
        }
      } else if (std::string("KJX@L").find(final) != std::string::npos &&
                 !bg_set) {
        return i;
      }
      i = end;
    } else if (b == 0x1B) {
      bool charset =
          i + 1 < out.size() && (out[i + 1] == '(' || out[i + 1] == ')');
      i += charset ? 2 : 1;
    } else if (b >= 0x20 && (!fg_set || !bg_set)) {
      return i;
    }
  }
  return std::string::npos;
}

// A console on a pseudo-terminal, with 25 distinct rows to show.
class TerminalOutput : public ::testing::Test {
 protected:
  void fill(TerminalConsole& console) {
    for (int row = 0; row < 25; ++row) {
      put_row(console, row, row_text(row), row == 0 || row == 24 ? 0x0F : 0x1F);
    }
    console.set_cursor(24, 79);
  }

  static std::string row_text(int n) {
    char text[81];
    std::snprintf(text, sizeof text,
                  "%02d The quick brown fox jumps over the lazy dog %d\xB3\xC4",
                  n, n * 7919);
    return text;
  }

  static void put_row(TerminalConsole& console,
                      int row,
                      const std::string& text,
                      std::uint8_t attr) {
    for (int c = 0; c < 80; ++c) {
      console.set_cursor(static_cast<std::uint8_t>(row),
                         static_cast<std::uint8_t>(c));
      std::uint8_t ch =
          c < static_cast<int>(text.size())
              ? static_cast<std::uint8_t>(text[static_cast<size_t>(c)])
              : ' ';
      console.write_cells(ch, attr, 1);
    }
  }

  // Shows the cells by waiting for a key; returns the bytes that took.
  static size_t show(testing::PtyTerminal& pty, TerminalConsole& console) {
    size_t before = pty.output().size();
    pty.type("x");
    Key key = console.read_key();
    EXPECT_EQ(key.ch, 'x');
    return pty.output().size() - before;
  }

  testing::Utf8Locale locale_;
};

TEST_F(TerminalOutput, SendsOnlyWhatChanged) {
  for (const char* term : {"xterm-256color", "tmux-256color"}) {
    testing::PtyTerminal pty(25, 80);
    ASSERT_TRUE(pty.ok());
    TerminalConsole console(pty.options(term));
    ASSERT_TRUE(console.ok()) << console.error();
    fill(console);
    size_t first = show(pty, console);
    EXPECT_GT(first, 1000u) << term;

    EXPECT_EQ(show(pty, console), 0u) << term << ": a redraw of the same";

    // A whole redraw that ends up the same sends nothing either.
    console.scroll_window_down(0, 1, 0, 23, 79, 0x1F);
    fill(console);
    EXPECT_EQ(show(pty, console), 0u) << term << ": same cells redrawn";

    // One line down: rows 1-23 move up, a new row 23, new status digits.
    console.scroll_window_up(1, 1, 0, 23, 79, 0x1F);
    put_row(console, 23, row_text(40), 0x1F);
    put_row(console, 24, row_text(41), 0x0F);
    size_t down = show(pty, console);
    EXPECT_LT(down, 300u) << term << ": one line down";

    // And one line up again.
    console.scroll_window_down(1, 1, 0, 23, 79, 0x1F);
    put_row(console, 1, row_text(1), 0x1F);
    put_row(console, 24, row_text(24), 0x0F);
    size_t up = show(pty, console);
    EXPECT_LT(up, 300u) << term << ": one line up";
    EXPECT_EQ(default_colour_draw(pty.output()), std::string::npos) << term;
    std::printf("[%s] first screen %zu bytes, one line down %zu, up %zu\n",
                term, first, down, up);
  }
}

// The first frame asks whether the terminal repeats; the answer comes
// among the keys, types nothing, and turns the repeat on for the frames
// after it. DOCVIEW_NO_REP asks nothing, and no answer turns it on then.
TEST_F(TerminalOutput, RepeatAskedInTheFirstFrameAndAnsweredAmongKeys) {
  const char* was = std::getenv("DOCVIEW_NO_REP");
  std::string saved = was != nullptr ? was : "";
  for (const char* no_rep : {"", "1"}) {
    SCOPED_TRACE(std::string("DOCVIEW_NO_REP=") + no_rep);
    setenv("DOCVIEW_NO_REP", no_rep, 1);
    testing::PtyTerminal pty(25, 80);
    ASSERT_TRUE(pty.ok());
    TerminalConsole console(pty.options("xterm-256color"));
    ASSERT_TRUE(console.ok()) << console.error();
    fill(console);
    pty.type("\x1b[2;6Rx");
    EXPECT_EQ(console.read_key().ch, 'x') << "the answer typed no key";
    std::string first = pty.output();
    bool asked = no_rep[0] == '\0';
    EXPECT_EQ(first.find("\x1b[6n") != std::string::npos, asked);
    put_row(console, 5, std::string(80, '='), 0x1E);
    show(pty, console);
    std::string after = pty.output().substr(first.size());
    // "=" then CSI digits b: the run as a repeat.
    bool repeated = false;
    for (size_t at = after.find("=\x1b["); at != std::string::npos;
         at = after.find("=\x1b[", at + 1)) {
      size_t end = after.find_first_not_of("0123456789", at + 3);
      repeated |= end != std::string::npos && end > at + 3 && after[end] == 'b';
    }
    EXPECT_EQ(repeated, asked) << after;
  }
  if (was != nullptr) {
    setenv("DOCVIEW_NO_REP", saved.c_str(), 1);
  } else {
    unsetenv("DOCVIEW_NO_REP");
  }
}

TEST_F(TerminalOutput, ColoursAndGlyphsAsSent) {
  testing::PtyTerminal pty(25, 80);
  TerminalConsole console(pty.options("xterm-256color"));
  ASSERT_TRUE(console.ok()) << console.error();
  put_row(console, 3, "\x01\x18\xB3", 0x1F);
  show(pty, console);
  std::string out = pty.output();
  EXPECT_NE(out.find("\u263A\u2191\u2502"), std::string::npos);
  // Bright white on blue; black and grey as colours, not as defaults;
  // each change of colours one sequence.
  EXPECT_NE(out.find("\033[97;44m"), std::string::npos);
  EXPECT_NE(out.find("\033[0;37;40m"), std::string::npos);
  EXPECT_EQ(default_colour_draw(out), std::string::npos);
  // The check itself sees text and erasing in default colours.
  EXPECT_EQ(default_colour_draw("\033[37;40mA\033[mB"), 12u);
  EXPECT_EQ(default_colour_draw("\033[97m\033[48;5;4mA\033[49m\033[K"), 20u);
}

TEST_F(TerminalOutput, KeepsThePageOnTheNormalScreen) {
  // The cursor is left at the start of the blanked status row, below
  // the page, where the shell's prompt then goes. From the alternate
  // screen the page is drawn again on the normal one, and what the shell
  // showed there goes up into the terminal's history, not under the page.
  struct Case {
    const char* name;
    const char* term;
    bool alternate;  // asked for
    int lines;
    int prompt_row;
    bool title_shown;
  } cases[] = {
      {"alternate, 25 lines", "xterm-256color", true, 25, 24, true},
      {"alternate, 24 lines", "xterm-256color", true, 24, 23, false},
      {"alternate, 30 lines", "tmux-256color", true, 30, 24, true},
      {"not asked for", "xterm-256color", false, 25, 24, true},
      {"not asked for, 24 lines", "xterm-256color", false, 24, 23, false},
      {"none on a vt100", "vt100", true, 25, 24, true},
  };
  const std::vector<std::string> shell = {"$ ls", "a  b  c", "$ docview"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PtyTerminal pty(c.lines, 80);
    TerminalOptions options = pty.options(c.term);
    options.alternate_screen = c.alternate;
    TerminalConsole console(options);
    ASSERT_TRUE(console.ok()) << console.error();
    bool alternate = c.alternate && std::string(c.term) != "vt100";
    EXPECT_EQ(console.on_alternate_screen(), alternate);
    fill(console);
    show(pty, console);
    // What Quit leaves: row 24 blank, the cursor at the start of row 23.
    console.scroll_window_down(0, 24, 0, 24, 79, 0x07);
    console.set_cursor(23, 0);
    console.finish();
    std::string out = pty.output();
    EXPECT_EQ(out.find("\033[?1049") != std::string::npos, alternate);
    EXPECT_EQ(out.find("\033[?1007h") != std::string::npos, alternate);
    EXPECT_EQ(out.find("\033[?47"), std::string::npos);
    testing::Emulator emu(c.lines, 80);
    emu.keep_history();
    // The shell's lines, then docview on the line below them.
    std::string before;
    for (const std::string& line : shell) {
      before += line + "\r\n";
    }
    emu.feed(before);
    emu.feed(out);
    EXPECT_EQ(emu.cursor().row, c.prompt_row);
    EXPECT_EQ(emu.cursor().col, 0);
    int first = c.title_shown ? 0 : 1;
    for (int row = first; row < 24; ++row) {
      EXPECT_EQ(emu.text(row - first).substr(0, 40),
                row_text(row).substr(0, 40))
          << "row " << row;
    }
    EXPECT_EQ(emu.text(c.prompt_row), "");
    for (int row = c.prompt_row + 1; row < c.lines; ++row) {
      EXPECT_EQ(emu.text(row), "") << "row " << row;
    }
    if (alternate) {
      EXPECT_EQ(emu.history(), shell);
    } else {
      EXPECT_TRUE(emu.history().empty());
    }
    // Every mode left, and attributes reset at the very end: after the
    // last page on the normal screen, or after the modes.
    TermCaps caps = TermCaps::load(c.term);
    std::string modes_off = caps.keypad_off();
    if (alternate) {
      modes_off += "\033[?1007l" + caps.alternate_off();
    }
    EXPECT_NE(out.find(modes_off), std::string::npos);
    const std::string tail =
        alternate ? caps.attributes_off() : caps.attributes_off() + modes_off;
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  }
}

TEST_F(TerminalOutput, EndedInputIsReportedEveryTime) {
  testing::PtyTerminal pty(25, 80);
  TerminalConsole console(pty.options("xterm-256color"));
  ASSERT_TRUE(console.ok()) << console.error();
  pty.hang_up();
  for (int i = 0; i < 3; ++i) {
    Key key = console.read_key();
    EXPECT_EQ(key.scan, kInputClosedKey.scan);
    EXPECT_EQ(key.ch, kInputClosedKey.ch);
  }
}

}  // namespace
}  // namespace docview
