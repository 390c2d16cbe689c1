// SPDX-License-Identifier: MIT
// The tilde markup of the document text, read in one place: the line
// renderer, the searches, the plain-text export and docbind's report all
// go through these routines, so they can never disagree about a byte.
//
// A text is anything with `uint8_t at(Index) const`: the bound image by
// address, or a host-side buffer. The routines never read past a line's
// CR LF when they start inside the line.
#pragma once

#include <stdint.h>

namespace docview {

inline constexpr uint8_t kCR = 0x0D;
inline constexpr uint8_t kLF = 0x0A;
inline constexpr uint8_t kTilde = '~';
inline constexpr uint8_t kAnchorMark = '#';

// The view shifts sideways by this many bytes of a line at a time.
inline constexpr int kSideStep = 20;

// Hex digits in either case, as colour codes use them.
inline bool is_hex_digit(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
         (c >= 'a' && c <= 'f');
}

// A letter's value is (c - 7) & 0x0F, which serves both cases.
inline uint8_t hex_value(uint8_t c) {
  return c <= '9' ? static_cast<uint8_t>(c - 0x30)
                  : static_cast<uint8_t>((c - 7) & 0x0F);
}

// The attribute two hex digits stand for: background nibble first.
inline uint8_t colour_attribute(uint8_t high, uint8_t low) {
  return static_cast<uint8_t>(hex_value(high) * 16 + hex_value(low));
}

inline bool is_colour_code(uint8_t high, uint8_t low) {
  return is_hex_digit(high) && is_hex_digit(low);
}

// What the line renderer makes of the bytes at one position.
enum class Markup : uint8_t {
  cell,           // one cell: `value` is the character
  colour,         // "~" h h: `value` is the new attribute
  anchor,         // "~#" c: `value` is the anchor character c
  dropped_tilde,  // "~" h x: the tilde vanishes, h is read next as text
  line_end,       // CR or LF: the drawn line ends here
};

struct MarkupItem {
  Markup kind;
  uint8_t value;
  uint8_t length;  // bytes taken; 0 for line_end
};

// Reads the item that starts at p as the renderer does: "~~" is one tilde,
// "~#" takes the byte after it (whatever it is) as the anchor character, a
// tilde before two hex digits is a colour code, before one it vanishes, and
// before anything else it is a tilde of its own.
template <class Text, class Index>
MarkupItem read_markup(const Text& text, Index p) {
  uint8_t b = text.at(p);
  if (b == kCR || b == kLF) {
    return {Markup::line_end, b, 0};
  }
  if (b != kTilde) {
    return {Markup::cell, b, 1};
  }
  uint8_t n = text.at(static_cast<Index>(p + 1));
  if (n == kTilde) {
    return {Markup::cell, kTilde, 2};
  }
  if (n == kAnchorMark) {
    return {Markup::anchor, text.at(static_cast<Index>(p + 2)), 3};
  }
  if (is_hex_digit(n)) {
    uint8_t x = text.at(static_cast<Index>(p + 2));
    if (is_hex_digit(x)) {
      return {Markup::colour, colour_attribute(n, x), 3};
    }
    return {Markup::dropped_tilde, n, 1};
  }
  return {Markup::cell, kTilde, 1};
}

// The document's default attribute: a colour code as its first three bytes.
struct LeadingColour {
  bool present;
  uint8_t attribute;
};

template <class Text, class Index>
LeadingColour leading_colour(const Text& text, Index first) {
  if (text.at(first) != kTilde) {
    return {false, 0};
  }
  uint8_t high = text.at(static_cast<Index>(first + 1));
  uint8_t low = text.at(static_cast<Index>(first + 2));
  if (!is_colour_code(high, low)) {
    return {false, 0};
  }
  return {true, colour_attribute(high, low)};
}

struct AnchorMarker {
  bool found;
  uint8_t character;
};

// The next anchor marker from p as the section keys seek it, which is not
// quite the renderer's reading: a line ends only at CR, the byte after any
// other tilde is passed over, and a marker's character is read again as an
// ordinary byte when the caller moves on. On a hit p is the marker's tilde.
template <class Text, class Index>
AnchorMarker next_anchor(const Text& text, Index& p) {
  for (;;) {
    uint8_t b = text.at(p);
    if (b == kCR) {
      return {false, 0};
    }
    if (b != kTilde) {
      p = static_cast<Index>(p + 1);
      continue;
    }
    uint8_t n = text.at(static_cast<Index>(p + 1));
    if (n == kCR) {
      return {false, 0};
    }
    if (n != kAnchorMark) {
      p = static_cast<Index>(p + 2);  // a doubled tilde, or any other pair
      continue;
    }
    uint8_t c = text.at(static_cast<Index>(p + 2));
    if (c == kCR) {
      return {false, 0};
    }
    return {true, c};
  }
}

// The section keys: F1-F9 seek the anchor characters 1-9, F10 seeks 0.
inline constexpr uint8_t kSectionKeyCount = 10;

// The anchor character function key n (1-10) seeks.
constexpr uint8_t anchor_for_function_key(uint8_t n) {
  uint8_t c = static_cast<uint8_t>('0' + n);
  return c == '0' + kSectionKeyCount ? uint8_t{'0'} : c;
}

// The function key (1-10) that seeks anchor character c, or 0 for none.
constexpr uint8_t function_key_for_anchor(uint8_t c) {
  if (c == '0') {
    return kSectionKeyCount;
  }
  return c >= '1' && c <= '9' ? static_cast<uint8_t>(c - '0') : uint8_t{0};
}

// The search's case folding: ASCII letters only.
inline uint8_t ascii_upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 0x20) : c;
}

}  // namespace docview
