// SPDX-License-Identifier: MIT
// The key table against the PC keyboard: the scan codes the viewer's
// commands and the field editor test, and the table's own shape.
#include <gtest/gtest.h>

#include "console/key_table.h"
#include "key_print.h"

namespace docview {
namespace {

TEST(KeyTable, OneRowPerScanCode) {
  int previous = 0;
  for (const KeyRow& row : kKeyTable) {
    EXPECT_GT(row.scan, previous) << "rows in scan code order, each once";
    previous = row.scan;
    if (row.plain != kNoKey) {
      EXPECT_EQ(row.plain.scan, row.scan)
          << ::testing::PrintToString(row.plain);
    }
    if (row.numlock != kNoKey) {
      EXPECT_EQ(row.numlock.scan, row.scan)
          << ::testing::PrintToString(row.numlock);
    }
  }
}

TEST(KeyTable, EveryAsciiCharacterHasAKey) {
  for (int c = 0; c < 0x80; ++c) {
    Key k = key_for_char(static_cast<uint8_t>(c));
    EXPECT_TRUE(is_known_key(k)) << "character " << c;
    EXPECT_EQ(k.ch, c) << "character " << c;
    EXPECT_NE(k.scan, 0) << "character " << c;
    const KeyRow* row = key_row(k.scan);
    ASSERT_NE(row, nullptr) << "character " << c;
    EXPECT_FALSE(on_keypad(*row)) << "character " << c;
  }
  EXPECT_EQ(key_for_char(0x80), kNoKey);
}

struct Fact {
  const char* name;
  Key got;
  Key want;
};

TEST(KeyTable, PcKeyboardFacts) {
  const Fact facts[] = {
      // The command keys, found by scan code alone.
      {"Esc", key_for_char(0x1B), {0x01, 0x1B}},
      {"t", key_for_char('t'), {0x14, 't'}},
      {"Ctrl+T", key_for_char(0x14), {0x14, 0x14}},
      {"F", key_for_char('F'), {0x21, 'F'}},
      {"c", key_for_char('c'), {0x2E, 'c'}},
      {"n", key_for_char('n'), {0x31, 'n'}},
      {"Alt+T", key_row(0x14)->alt, {0x14, 0}},
      {"F1", key_row(0x3B)->plain, {0x3B, 0}},
      {"F10", key_row(0x44)->plain, {0x44, 0}},
      // Function keys with Shift, Ctrl and Alt are other scan codes.
      {"Shift+F1", key_row(0x3B)->shift, {0x54, 0}},
      {"Ctrl+F1", key_row(0x3B)->ctrl, {0x5E, 0}},
      {"Alt+F1", key_row(0x3B)->alt, {0x68, 0}},
      {"Alt+F10", key_row(0x44)->alt, {0x71, 0}},
      {"Ctrl+Alt+F1", key_with(*key_row(0x3B), {false, true, true}), {0x68, 0}},
      {"Ctrl+Shift+F1",
       key_with(*key_row(0x3B), {true, true, false}),
       {0x5E, 0}},
      // Editing characters of the field editor.
      {"Enter", key_for_char(0x0D), {0x1C, 0x0D}},
      {"Backspace", key_for_char(0x08), {0x0E, 0x08}},
      {"Ctrl+Backspace", key_for_char(0x7F), {0x0E, 0x7F}},
      {"Ctrl+\\", key_for_char(0x1C), {0x2B, 0x1C}},
      {"Ctrl+]", key_for_char(0x1D), {0x1B, 0x1D}},
      {"Ctrl+6", key_for_char(0x1E), {0x07, 0x1E}},
      {"Ctrl+-", key_for_char(0x1F), {0x0C, 0x1F}},
      {"Ctrl+2", key_for_char(0x00), {0x03, 0x00}},
      {"Shift+Tab", key_row(0x0F)->shift, {0x0F, 0x00}},
      // The keypad with NumLock on keeps the movement keys' scan codes.
      {"KP7", key_row(0x47)->numlock, {0x47, '7'}},
      {"KP0", key_row(0x52)->numlock, {0x52, '0'}},
      {"KP.", key_row(0x53)->numlock, {0x53, '.'}},
      {"Ctrl+Left", key_row(0x4B)->ctrl, {0x73, 0}},
      {"Ctrl+PgUp", key_row(0x49)->ctrl, {0x84, 0}},
      // What this BIOS service drops.
      {"Ctrl+Up", key_row(0x48)->ctrl, kNoKey},
      {"Alt+Esc", key_row(0x01)->alt, kNoKey},
      {"F11", key_row(0x57)->plain, kNoKey},
  };
  for (const Fact& f : facts) {
    EXPECT_EQ(f.got, f.want) << f.name;
  }
}

TEST(KeyTable, KnownKeys) {
  EXPECT_TRUE(is_known_key({0x54, 0}));   // Shift+F1
  EXPECT_TRUE(is_known_key({0, 0xB3}));   // entered by its code
  EXPECT_FALSE(is_known_key({0x4C, 0}));  // the keypad centre, NumLock off
  EXPECT_FALSE(is_known_key({0x85, 0}));  // F11 on the enhanced service
  EXPECT_FALSE(is_known_key({0x14, 'x'}));
  EXPECT_FALSE(is_known_key(kNoKey));
  EXPECT_EQ(alt_form({0x14, 'T'}), (Key{0x14, 0}));
  EXPECT_EQ(alt_form({0x54, 0}), (Key{0x68, 0}));
  EXPECT_EQ(alt_form({0x1C, 0x0D}), kNoKey);
}

}  // namespace
}  // namespace docview
