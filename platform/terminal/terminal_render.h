// SPDX-License-Identifier: MIT
// How the 80x25 PC cells are shown on a terminal: where they sit for its
// size, which colours stand for PC attributes, and which characters stand
// for code page 437 glyphs in the terminal's character set.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace docview {

enum class ScreenFit {
  whole,          // all 25 rows
  without_title,  // exactly 24 rows: rows 1-24, the title row left out
  too_small,      // a notice of the size needed instead
};

struct ScreenLayout {
  ScreenFit fit;
  int first_row;  // the cell row on terminal row 0
  int rows;       // cell rows shown
};

ScreenLayout layout_for(int lines, int columns);

// What a terminal too small for the screen shows instead, in the name the
// program goes by (set_notice_name; "docview" until then): a bound viewer
// is docview under another name.
std::string size_notice(int columns, int lines);
void set_notice_name(std::string name);

// A PC attribute in the terminal's colours. fg and bg are colour numbers,
// or -1 when the terminal has no colour at all; bold stands in for bright
// foregrounds and reverse for light backgrounds where colours are missing.
struct TermStyle {
  short fg;
  short bg;
  bool bold;
  bool reverse;
  bool operator==(const TermStyle&) const = default;
};

TermStyle style_for(std::uint8_t attr, int colours);

// The glyph of each byte in `codeset` (an iconv name such as the locale's
// nl_langinfo(CODESET)), "?" for glyphs that character set lacks.
std::array<std::string, 256> charset_glyphs(const char* codeset);

// The glyphs in the current locale's character set, each one cell wide:
// UTF-8 as they are, others through iconv, "?" for what the character set
// lacks or shows wider. 0x00 is a blank.
std::array<std::string, 256> locale_glyphs();

// UTF-8 text in the locale's character set: itself in a UTF-8 locale, else
// through iconv, "?" for each character the character set lacks.
std::string utf8_in_locale(const std::string& utf8);

}  // namespace docview
