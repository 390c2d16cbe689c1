#include "platform/key_map.h"

#include <optional>

#include "cp437/cp437.h"

namespace docview {

namespace {

// Scan codes of the printable ASCII keys, unshifted and shifted.
struct CharKey {
  char plain;
  char shifted;
  std::uint8_t scan;
};

constexpr CharKey kCharKeys[] = {
    {'1', '!', 0x02},  {'2', '@', 0x03}, {'3', '#', 0x04},  {'4', '$', 0x05},
    {'5', '%', 0x06},  {'6', '^', 0x07}, {'7', '&', 0x08},  {'8', '*', 0x09},
    {'9', '(', 0x0A},  {'0', ')', 0x0B}, {'-', '_', 0x0C},  {'=', '+', 0x0D},
    {'q', 'Q', 0x10},  {'w', 'W', 0x11}, {'e', 'E', 0x12},  {'r', 'R', 0x13},
    {'t', 'T', 0x14},  {'y', 'Y', 0x15}, {'u', 'U', 0x16},  {'i', 'I', 0x17},
    {'o', 'O', 0x18},  {'p', 'P', 0x19}, {'[', '{', 0x1A},  {']', '}', 0x1B},
    {'a', 'A', 0x1E},  {'s', 'S', 0x1F}, {'d', 'D', 0x20},  {'f', 'F', 0x21},
    {'g', 'G', 0x22},  {'h', 'H', 0x23}, {'j', 'J', 0x24},  {'k', 'K', 0x25},
    {'l', 'L', 0x26},  {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29},
    {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D},  {'c', 'C', 0x2E},
    {'v', 'V', 0x2F},  {'b', 'B', 0x30}, {'n', 'N', 0x31},  {'m', 'M', 0x32},
    {',', '<', 0x33},  {'.', '>', 0x34}, {'/', '?', 0x35},  {' ', ' ', 0x39},
};

std::optional<std::uint8_t> printable_scan(std::uint32_t c) {
  for (const CharKey& k : kCharKeys) {
    if (c == static_cast<unsigned char>(k.plain) ||
        c == static_cast<unsigned char>(k.shifted)) {
      return k.scan;
    }
  }
  return std::nullopt;
}

bool is_letter(std::uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

Key key_from_char(std::uint32_t c, std::uint32_t erase) {
  if (c == 0x7F || c == 0x08 || (erase != 0 && c == erase)) {
    return {scan::kBackspace, chr::kBackspace};
  }
  switch (c) {
    case 0x09:
      return {scan::kTab, 0x09};
    case 0x0D:
    case 0x0A:  // a terminal that sends LF for Enter
      return {scan::kEnter, chr::kEnter};
    case 0x1B:
      return {scan::kEsc, chr::kEsc};
    default:
      break;
  }
  switch (c) {
    case 0x00:  // Ctrl+@
      return {0x03, 0};
    case 0x1C:  // Ctrl+backslash
      return {0x2B, 0x1C};
    case 0x1D:  // Ctrl+]
      return {0x1B, 0x1D};
    case 0x1E:  // Ctrl+^
      return {0x07, 0x1E};
    case 0x1F:  // Ctrl+_
      return {0x0C, 0x1F};
    default:
      break;
  }
  if (c >= 0x01 && c <= 0x1A) {
    // Ctrl+letter: the letter's scan code with the control character.
    std::optional<std::uint8_t> s = printable_scan('a' + c - 1);
    return {*s, static_cast<std::uint8_t>(c)};
  }
  if (c >= 0x20 && c < 0x7F) {
    std::optional<std::uint8_t> s = printable_scan(c);
    return {s.value_or(0), static_cast<std::uint8_t>(c)};
  }
  // Other characters with a code page 437 glyph arrive as the PC's
  // Alt+keypad entry does: no scan code, the byte as character.
  if (c >= 0x80) {
    std::optional<std::uint8_t> b = cp437_from_unicode(c);
    if (b && *b >= 0x80) {
      return {0, *b};
    }
  }
  return {0, 0};
}

Key alt_key(std::uint32_t c) {
  if (is_letter(c)) {
    return {*printable_scan(c), 0};
  }
  return {0, 0};
}

}  // namespace docview
