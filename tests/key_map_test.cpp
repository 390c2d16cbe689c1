// Terminal input to PC keys: the table by itself, then whole byte
// sequences through the terminal console on a pseudo-terminal.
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

struct CharCase {
  std::uint32_t c;
  Key key;
};

TEST(KeyMap, Characters) {
  const CharCase cases[] = {
      // Letters: one scan code for lower case, upper case and Ctrl.
      {'t', {0x14, 't'}},
      {'T', {0x14, 'T'}},
      {0x14, {0x14, 0x14}},
      {'a', {0x1E, 'a'}},
      {0x01, {0x1E, 0x01}},
      {'z', {0x2C, 'z'}},
      {0x1A, {0x2C, 0x1A}},
      {'f', {0x21, 'f'}},
      {'c', {0x2E, 'c'}},
      {'N', {0x31, 'N'}},
      // Digits and punctuation, shifted forms on the same key.
      {'1', {0x02, '1'}},
      {'!', {0x02, '!'}},
      {'0', {0x0B, '0'}},
      {'-', {0x0C, '-'}},
      {'+', {0x0D, '+'}},
      {'[', {0x1A, '['}},
      {'~', {0x29, '~'}},
      {'|', {0x2B, '|'}},
      {'?', {0x35, '?'}},
      {' ', {0x39, ' '}},
      // Controls with keys of their own.
      {0x0D, {0x1C, 0x0D}},
      {0x0A, {0x1C, 0x0D}},
      {0x09, {0x0F, 0x09}},
      {0x1B, {0x01, 0x1B}},
      {0x7F, {0x0E, 0x08}},
      {0x08, {0x0E, 0x08}},
      // Beyond ASCII: the code page byte where it has one.
      {0x00E9, {0, 0x82}},
      {0x2502, {0, 0xB3}},
      {0x20AC, {0, 0}},
  };
  for (const CharCase& c : cases) {
    EXPECT_EQ(show(key_from_char(c.c, 0x7F)), show(c.key))
        << "character " << std::hex << c.c;
  }
  // The terminal's own erase character is Backspace too.
  EXPECT_EQ(show(key_from_char(0x15, 0x15)), show(Key{0x0E, 0x08}));
}

TEST(KeyMap, AltLetters) {
  EXPECT_EQ(show(alt_key('t')), show(Key{0x14, 0}));
  EXPECT_EQ(show(alt_key('T')), show(Key{0x14, 0}));
  EXPECT_EQ(show(alt_key('f')), show(Key{0x21, 0}));
  EXPECT_EQ(show(alt_key('1')), show(Key{0, 0}));
}

struct SequenceCase {
  const char* bytes;
  std::vector<Key> keys;
};

// What terminals send, as the console reads it from the terminal.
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
