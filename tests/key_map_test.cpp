// Curses key codes to PC keys, then whole byte sequences through curses on
// a pseudo-terminal. Characters and sequences without curses are
// key_parser_test's.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_map.h"
#include "platform/terminal_console.h"
#include "terminal_pty.h"

namespace docview {
namespace {

std::string show(Key k) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "{%02X,%02X}", k.scan, k.ch);
  return buffer;
}

struct CodeCase {
  int code;
  Key key;
};

TEST(KeyMap, CursesKeyCodes) {
  const CodeCase cases[] = {
      // Movement keys, plain and shifted alike.
      {KEY_UP, {0x48, 0}},
      {KEY_DOWN, {0x50, 0}},
      {KEY_LEFT, {0x4B, 0}},
      {KEY_RIGHT, {0x4D, 0}},
      {KEY_SLEFT, {0x4B, 0}},
      {KEY_SR, {0x48, 0}},
      {KEY_HOME, {0x47, 0}},
      {KEY_END, {0x4F, 0}},
      {KEY_FIND, {0x47, 0}},
      {KEY_SELECT, {0x4F, 0}},
      {KEY_PPAGE, {0x49, 0}},
      {KEY_NPAGE, {0x51, 0}},
      // The keypad's corners.
      {KEY_A1, {0x47, 0}},
      {KEY_A3, {0x49, 0}},
      {KEY_C1, {0x4F, 0}},
      {KEY_C3, {0x51, 0}},
      // Editing keys.
      {KEY_IC, {0x52, 0}},
      {KEY_DC, {0x53, 0}},
      {KEY_BACKSPACE, {0x0E, 0x08}},
      {KEY_ENTER, {0x1C, 0x0D}},
      {KEY_BTAB, {0x0F, 0}},
      // Function keys: F1-F10 and their Shift/Ctrl/Alt forms apart.
      {KEY_F(1), {0x3B, 0}},
      {KEY_F(2), {0x3C, 0}},
      {KEY_F(10), {0x44, 0}},
      {KEY_F(13), {0x54, 0}},
      {KEY_F(22), {0x5D, 0}},
      {KEY_F(25), {0x5E, 0}},
      {KEY_F(49), {0x68, 0}},
      // No PC key.
      {KEY_F(11), {0, 0}},
      {KEY_F(12), {0, 0}},
      {KEY_MOUSE, {0, 0}},
      {KEY_PRINT, {0, 0}},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(show(key_from_code(c.code)), show(c.key))
        << "key code " << keyname(c.code);
  }
}

struct SequenceCase {
  const char* bytes;
  std::vector<Key> keys;
};

// What terminals send, decoded by curses with the console's additions.
TEST(KeyMap, ByteSequencesThroughTheTerminal) {
  const SequenceCase cases[] = {
      // Cursor keys in both the normal and the application form.
      {"\033[A", {{0x48, 0}}},
      {"\033OA", {{0x48, 0}}},
      {"\033[B", {{0x50, 0}}},
      {"\033OD", {{0x4B, 0}}},
      {"\033[C", {{0x4D, 0}}},
      // Home and End in their several forms.
      {"\033[1~", {{0x47, 0}}},
      {"\033[4~", {{0x4F, 0}}},
      {"\033OH", {{0x47, 0}}},
      {"\033[F", {{0x4F, 0}}},
      {"\033[5~", {{0x49, 0}}},
      {"\033[6~", {{0x51, 0}}},
      {"\033[2~", {{0x52, 0}}},
      {"\033[3~", {{0x53, 0}}},
      {"\033OP", {{0x3B, 0}}},
      {"\033[15~", {{0x3F, 0}}},
      {"\033[21~", {{0x44, 0}}},
      // Esc alone, Alt+letter, and Esc before another key.
      {"\033", {{0x01, 0x1B}}},
      {"\033t", {{0x14, 0}}},
      {"\033\033[B", {{0x01, 0x1B}, {0x50, 0}}},
      // Plain characters, UTF-8 included.
      {"tT\x14", {{0x14, 't'}, {0x14, 'T'}, {0x14, 0x14}}},
      {"\x7f\r\t", {{0x0E, 0x08}, {0x1C, 0x0D}, {0x0F, 0x09}}},
      {"\xC3\xA9", {{0, 0x82}}},
  };
  testing::Utf8Locale locale;
  for (const char* term : {"xterm-256color", "tmux-256color"}) {
    testing::PtyTerminal pty(25, 80);
    ASSERT_TRUE(pty.ok());
    TerminalConsole console(pty.options(term));
    ASSERT_TRUE(console.ok()) << console.error();
    for (const SequenceCase& c : cases) {
      pty.type(c.bytes);
      for (Key expected : c.keys) {
        EXPECT_EQ(show(console.read_key()), show(expected))
            << term << ": bytes "
            << ::testing::PrintToString(std::string(c.bytes));
      }
    }
  }
}

}  // namespace
}  // namespace docview
