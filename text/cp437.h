// SPDX-License-Identifier: MIT
// The IBM PC glyphs of code page 437 in Unicode: one table for showing
// cells and, inverted, for turning UTF-8 text into code page 437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace docview {

// The glyph of each byte; 0x00 shows as a blank.
extern const char32_t kCp437Glyphs[256];

// The byte whose glyph is c, if any. Also takes the alternative forms of
// 0x10/0x11 (U+25B6/U+25C0) that some terminals use.
std::optional<uint8_t> cp437_from_unicode(char32_t c);

// Appends the UTF-8 form of c.
void append_utf8(std::string& out, char32_t c);

// Code page 437 bytes as UTF-8 through the glyph table; CR and LF are kept
// as line ends rather than shown as glyphs.
std::string cp437_to_utf8(const uint8_t* bytes, size_t length);

// How a title row's text is spelt: through the glyph table, or for a
// terminal that may not take UTF-8 as printable ASCII with '?' for the rest.
enum class TitleForm : uint8_t { utf8, ascii };

// A title row's text, as print jobs, pages and --help name it: its cells
// without the blank cells around them. Zero bytes, spaces and 0xFF (the
// PC's no-break space) all show as blanks, so all three are trimmed.
std::string title_row_text(const uint8_t* row,
                           size_t length,
                           TitleForm form = TitleForm::utf8);

}  // namespace docview
