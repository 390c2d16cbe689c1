// SPDX-License-Identifier: MIT
// Markdown (CommonMark with the tables, strikethrough, autolinks and task
// lists that READMEs use) rendered into document text for the viewer's
// screen: UTF-8 in, UTF-8 text with the tilde markup out, its sections
// on the function keys and a guide to them in the opening lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "binding/text_convert.h"

namespace docview {

// The colours, as PC text attributes on one blue background, so that
// every line's blank cells look alike whatever was drawn before them.
namespace markdown_colour {
inline constexpr uint8_t kText = 0x17;       // light grey on blue
inline constexpr uint8_t kStrong = 0x1F;     // white
inline constexpr uint8_t kEmphasis = 0x1D;   // light magenta
inline constexpr uint8_t kStruck = 0x1C;     // light red
inline constexpr uint8_t kCode = 0x1B;       // light cyan
inline constexpr uint8_t kCodeBlock = 0x0B;  // light cyan on black
inline constexpr uint8_t kHeading1 = 0x1F;   // white, double rule below
inline constexpr uint8_t kHeading2 = 0x1E;   // yellow, single rule below
inline constexpr uint8_t kHeading3 = 0x1A;   // light green, levels 3 to 6
inline constexpr uint8_t kFrame = 0x13;      // quote bars, rules, tables
inline constexpr uint8_t kNote = 0x13;       // notes' addresses
inline constexpr uint8_t kMark = 0x1A;       // light green: a note's mark
inline constexpr uint8_t kKey = 0x1E;        // key names in the guide
}  // namespace markdown_colour

struct MarkdownOptions {
  int width = 80;     // screen columns the text is wrapped to
  int tab_width = 8;  // tab stops inside code blocks
  // Widths in the viewer's cells, for a text bound as UTF-8; else as
  // code page 437 takes the text, transliterated.
  bool utf8 = false;
};

// A heading that a function key leads to.
struct MarkdownSection {
  int level = 0;
  std::string text;  // the heading as plain UTF-8
  char anchor = 0;   // the anchor character its key seeks: '1'..'9', '0'
  size_t line = 0;   // 0-based line of the rendered text
};

// Where a rendered line's text came from: from byte `at` of the line's
// markup on, the input's from byte `source` (byte for byte when
// `verbatim`, doubled tildes and colour codes aside; else all of it).
struct MarkdownSource {
  size_t line = 0;  // 0-based rendered line
  size_t at = 0;
  size_t source = 0;
  bool verbatim = false;
};

struct RenderedMarkdown {
  std::string text;   // UTF-8 with markup, each line ended by LF
  std::string title;  // the first level-1 heading, at most `width` cells
  std::vector<MarkdownSection> sections;  // in document order
  // For each rendered line, the Markdown line (1-based) it came from.
  std::vector<int> source_lines;
  std::vector<MarkdownSource> sources;  // by line, then byte
};

RenderedMarkdown render_markdown(std::string_view markdown,
                                 const MarkdownOptions& options = {});

// A Markdown file as document text, for docbind: decoded as `options`
// say (code page 437 input is read as its glyphs), rendered, and
// converted, each problem and change placed on the Markdown line it came
// from (column 0: the whole line). With `utf8_form` a rendering code page
// 437 cannot hold is kept as UTF-8, as plain text is; else, and always
// without it, characters code page 437 lacks are transliterated.
struct MarkdownDocument {
  Converted text;
  std::string title;  // UTF-8; empty when there is no level-1 heading
  std::vector<MarkdownSection> sections;
};
MarkdownDocument markdown_document(const Bytes& input,
                                   const TextOptions& options);

// The screen cells a UTF-8 text takes once bound as code page 437: one a
// character, or as many as its transliteration has (in UTF-8 cells while
// a UTF-8 rendering runs).
int markdown_cells(std::string_view text);

// Whether a file is Markdown by its name: .md or .markdown, any case,
// compressed (.md.gz) or not.
bool is_markdown_name(std::string_view path);

}  // namespace docview
