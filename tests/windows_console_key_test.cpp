// SPDX-License-Identifier: MIT
// The Windows build's key events as PC keys, and its file names: both
// freestanding, so checked here natively; the console calls themselves
// are checked under wine (tests/windows).
#include <gtest/gtest.h>

#include "console/key.h"
#include "platform/windows/console_key.h"
#include "platform/windows/file_names.h"

namespace docview {
namespace {

using namespace key_state;

struct KeyCase {
  const char* name;
  ConsoleKeyEvent event;  // down, virtual key, scan, state, typed
  Key want;
};

const KeyCase kKeyCases[] = {
    // The scan code names the key; modifiers pick its column.
    {"Esc by its scan code", {true, 0x1B, 0x01, 0, -1}, {0x01, 0x1B}},
    {"Ctrl+[ types 0x1B and is no Esc",
     {true, 0xDB, 0x1A, kLeftCtrl, -1},
     {0x1A, 0x1B}},
    {"Shift+F1 is the BIOS's 0x54", {true, 0x70, 0x3B, kShift, -1}, {0x54, 0}},
    {"Ctrl+F10", {true, 0x79, 0x44, kRightCtrl, -1}, {0x67, 0}},
    {"Alt+F2", {true, 0x71, 0x3C, kLeftAlt, -1}, {0x69, 0}},
    {"Shift+Tab", {true, 0x09, 0x0F, kShift, -1}, {0x0F, 0}},
    {"Ctrl+Space", {true, 0x20, 0x39, kLeftCtrl, ' '}, {0x39, ' '}},
    {"Shift alone is no key", {true, 0x10, 0x2A, kShift, -1}, {0, 0}},
    {"right Ctrl alone is no key", {true, 0x11, 0x1D, kEnhanced, -1}, {0, 0}},
    // ENHANCED_KEY tells the grey block from the keypad.
    {"grey Up", {true, 0x26, 0x48, kEnhanced, -1}, {0x48, 0}},
    {"grey Up with NumLock on",
     {true, 0x26, 0x48, kEnhanced | kNumLock, -1},
     {0x48, 0}},
    {"keypad 8 with NumLock", {true, 0x68, 0x48, kNumLock, '8'}, {0x48, '8'}},
    {"keypad 8 without NumLock", {true, 0x26, 0x48, 0, -1}, {0x48, 0}},
    {"keypad 8 with NumLock and Shift",
     {true, 0x26, 0x48, kNumLock | kShift, -1},
     {0x48, 0}},
    {"keypad *", {true, 0x6A, 0x37, kNumLock, '*'}, {0x37, '*'}},
    {"keypad Enter", {true, 0x0D, 0x1C, kEnhanced, -1}, {0x1C, 0x0D}},
    {"keypad /", {true, 0x6F, 0x35, kEnhanced, '/'}, {0x35, '/'}},
    // Letters keep their commands whatever the layout.
    {"t", {true, 'T', 0x14, 0, 't'}, {0x14, 't'}},
    {"T with CapsLock", {true, 'T', 0x14, 0x0080, 'T'}, {0x14, 'T'}},
    {"Ctrl+T", {true, 'T', 0x14, kLeftCtrl, -1}, {0x14, 0x14}},
    {"Alt+T", {true, 'T', 0x14, kLeftAlt, 't'}, {0x14, 0}},
    {"AZERTY a, where Q is", {true, 'A', 0x10, 0, 'a'}, {0x1E, 'a'}},
    {"AZERTY Ctrl+A", {true, 'A', 0x10, kLeftCtrl, -1}, {0x1E, 0x01}},
    {"AZERTY Alt+A", {true, 'A', 0x10, kLeftAlt, 'a'}, {0x1E, 0}},
    // AltGr comes as right Alt and left Ctrl, and types a character.
    {"AltGr+Q on a German keyboard is @",
     {true, 'Q', 0x10, kRightAlt | kLeftCtrl, '@'},
     {0x03, '@'}},
    {"AltGr typing nothing is Alt",
     {true, 'Q', 0x10, kRightAlt | kLeftCtrl, -1},
     {0x10, 0}},
    {"AltGr+E typing a byte beyond ASCII",
     {true, 'E', 0x12, kRightAlt | kLeftCtrl, 0x82},
     {0, 0x82}},
    {"a French e-acute beyond ASCII", {true, '2', 0x03, 0, 0x82}, {0, 0x82}},
    // A character code page 437 lacks is no text of the document: its
    // key's scan code alone, never the US character of that key.
    {"a Czech e-caron on the 2 key",
     {true, '2', 0x03, 0, kTypedNotCp437},
     {0x03, 0}},
    {"a Czech capital S-caron on the 3 key",
     {true, '3', 0x04, kShift, kTypedNotCp437},
     {0x04, 0}},
    {"a Russian de on the L key",
     {true, 'L', 0x26, 0, kTypedNotCp437},
     {0x26, 0}},
    {"AltGr+E typing the euro sign",
     {true, 'E', 0x12, kRightAlt | kLeftCtrl, kTypedNotCp437},
     {0x12, 0}},
    // Releases give nothing, but Alt's brings a character entered on the
    // keypad by its code.
    {"a release", {false, 'T', 0x14, 0, 't'}, {0, 0}},
    {"Alt released after Alt+1,3,0", {false, 0x12, 0x38, 0, 0x82}, {0, 0x82}},
    {"Alt released alone", {false, 0x12, 0x38, 0, -1}, {0, 0}},
};

TEST(WindowsConsoleKey, EventsBecomeTheKeysThePcReports) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    Key got = console_key(c.event);
    EXPECT_EQ(got.scan, c.want.scan);
    EXPECT_EQ(got.ch, c.want.ch);
  }
}

TEST(WindowsFileNames, DosNamesThatAreNoWindowsDevice) {
  struct Case {
    const char* typed;
    const char* file;  // null: refused
  } const kCases[] = {
      {"notes.txt", "NOTES.TXT"},
      {"out ", "OUT"},
      {"CONFIG.SYS", "CONFIG.SYS"},
      {"COM10", "COM10"},
      {"AUXILIAR", "AUXILIAR"},
      {"con", nullptr},
      {"Con.txt", nullptr},
      {"nul.dat", nullptr},
      {"aux", nullptr},
      {"prn.x", nullptr},
      {"COM1", nullptr},
      {"lpt3.txt", nullptr},
      {"BAD/NAME", nullptr},
      {"toolongname.txt", nullptr},
      {"", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    char file[13] = "unchanged";
    bool ok = windows_file_name(c.typed, file);
    ASSERT_EQ(ok, c.file != nullptr);
    if (ok) {
      EXPECT_STREQ(file, c.file);
    }
  }
}

}  // namespace
}  // namespace docview
