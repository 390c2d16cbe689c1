// SPDX-License-Identifier: MIT
// Keys read from a pseudo-terminal by the terminal console: the bytes
// terminals send, through the console's read loop and the key parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_print.h"
#include "platform/terminal/terminal_console.h"
#include "terminal_pty.h"

namespace docview {
namespace {

struct SequenceCase {
  const char* bytes;
  std::vector<Key> keys;
};

// What terminals send, as the console reads it from the terminal.
TEST(TerminalKeys, ByteSequencesThroughTheTerminal) {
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
      // Esc alone (after the Esc delay) and Alt+letter.
      {"\033", {{0x01, 0x1B}}},
      {"\033t", {{0x14, 0}}},
      // Plain characters, UTF-8 included.
      {"tT\x14", {{0x14, 't'}, {0x14, 'T'}, {0x14, 0x14}}},
      {"\x7f\r\t", {{0x0E, 0x08}, {0x1C, 0x0D}, {0x0F, 0x09}}},
      {"\xC3\xA9", {{0, 0x82, 0xE9}}},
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
        EXPECT_EQ(console.read_key(), expected)
            << term << ": bytes "
            << ::testing::PrintToString(std::string(c.bytes));
      }
    }
  }
}

}  // namespace
}  // namespace docview
