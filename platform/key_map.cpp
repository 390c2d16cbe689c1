/*
 * Maps curses key codes and terminal characters to PC scan code and character pairs, without
 * keeping any state. Codes are looked up in a table first and then, for function keys, computed
 * from their distance to the start of a range; characters go to the shared key table, and Alt keys
 * are built on that character path.
 */
#include "platform/key_map.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "console/key_table.h"
#include "platform/key_parser.h"

namespace docview {

namespace {

struct CodeKey {
  int code;
  Key key;
};

// Shifted movement keys give the same scan codes as plain ones on a PC.
constexpr CodeKey kCodeKeys[] = {
    {KEY_UP, {scan::kUp, 0}},
    {KEY_SR, {scan::kUp, 0}},
    {KEY_DOWN, {scan::kDown, 0}},
    {KEY_SF, {scan::kDown, 0}},
    {KEY_LEFT, {scan::kLeft, 0}},
    {KEY_SLEFT, {scan::kLeft, 0}},
    {KEY_RIGHT, {scan::kRight, 0}},
    {KEY_SRIGHT, {scan::kRight, 0}},
    {KEY_HOME, {scan::kHome, 0}},
    {KEY_SHOME, {scan::kHome, 0}},
    {KEY_A1, {scan::kHome, 0}},
    {KEY_FIND, {scan::kHome, 0}},
    {KEY_END, {scan::kEnd, 0}},
    {KEY_SEND, {scan::kEnd, 0}},
    {KEY_C1, {scan::kEnd, 0}},
    {KEY_SELECT, {scan::kEnd, 0}},
    {KEY_PPAGE, {scan::kPgUp, 0}},
    {KEY_SPREVIOUS, {scan::kPgUp, 0}},
    {KEY_A3, {scan::kPgUp, 0}},
    {KEY_NPAGE, {scan::kPgDn, 0}},
    {KEY_SNEXT, {scan::kPgDn, 0}},
    {KEY_C3, {scan::kPgDn, 0}},
    {KEY_B2, {0x4C, 0}},
    {KEY_IC, {scan::kIns, 0}},
    {KEY_SIC, {scan::kIns, 0}},
    {KEY_DC, {scan::kDel, 0}},
    {KEY_SDC, {scan::kDel, 0}},
    {KEY_BACKSPACE, {scan::kBackspace, chr::kBackspace}},
    {KEY_ENTER, {scan::kEnter, chr::kEnter}},
    {KEY_BTAB, {scan::kTab, 0}},
};

}  // namespace

// Each function key range maps ten codes to ten scan codes in a row: KEY_F(14) gives 0x54 + 1 =
// 0x55, and KEY_F(58) gives 0x68 + 9 = 0x71. Codes between the ranges, such as KEY_F(23), fall
// through to {0, 0}.
Key key_from_code(int code) {
  for (const CodeKey& k : kCodeKeys) {
    if (k.code == code) {
      return k.key;
    }
  }
  // F1-F10, then their Shift, Ctrl and Alt forms as terminfo numbers
  // them (13-22, 25-34, 49-58); a PC has no F11/F12 on this service.
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    return {static_cast<std::uint8_t>(scan::kF1 + (code - KEY_F(1))), 0};
  }
  if (code >= KEY_F(13) && code <= KEY_F(22)) {
    return {static_cast<std::uint8_t>(0x54 + (code - KEY_F(13))), 0};
  }
  if (code >= KEY_F(25) && code <= KEY_F(34)) {
    return {static_cast<std::uint8_t>(0x5E + (code - KEY_F(25))), 0};
  }
  if (code >= KEY_F(49) && code <= KEY_F(58)) {
    return {static_cast<std::uint8_t>(0x68 + (code - KEY_F(49))), 0};
  }
  return {0, 0};
}

Key key_from_char(std::uint32_t c, std::uint32_t erase) {
  // A value too large for a byte becomes 0 instead of being truncated, as 0x141 would otherwise
  // turn into 0x41 and name the letter A.
  std::uint8_t e = erase < 0x100 ? static_cast<std::uint8_t>(erase) : 0;
  return key_for_terminal_char(c, e).value_or(kNoKey);
}

Key alt_key(std::uint32_t c) {
  return alt_form(key_from_char(c, 0));
}

}  // namespace docview
