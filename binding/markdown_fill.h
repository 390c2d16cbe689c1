// SPDX-License-Identifier: MIT
// The Markdown renderer's inline content and its filling into lines:
// runs of text in one colour, spaces where a line may break, and how many
// screen cells each takes once bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "binding/markdown.h"
#include "binding/markdown_tree.h"

namespace docview::markdown_render {

namespace colour = markdown_colour;

inline constexpr const char* kRule = "\u2500";  // ─

// How a rendering measures its text: as code page 437 takes it (a
// character one cell, or as many as its transliteration has), or, for a
// document bound as UTF-8, in the viewer's cells, cluster by cluster (a
// wide one two, marks none). Set for the span of one rendering.
class CellsAsUtf8 {
 public:
  explicit CellsAsUtf8(bool on);
  ~CellsAsUtf8();
  CellsAsUtf8(const CellsAsUtf8&) = delete;
  CellsAsUtf8& operator=(const CellsAsUtf8&) = delete;

 private:
  bool was_;
};

// One step through a UTF-8 text as it is measured: a character (a
// cluster, for UTF-8), its bytes and cells, and how many units of a
// sideways step it is once bound.
struct CellStep {
  size_t length = 1;
  int cells = 1;
  int bound = 1;
};
CellStep cell_step(std::string_view text, size_t at);

// A run of text in one attribute. Spaces are runs of their own, where a
// line may break; a hard break ends the line.
struct Span {
  enum Kind { text, space, hard_break };
  Kind kind = text;
  std::string utf8;
  uint8_t attribute = colour::kText;
  // Where the text from its `lead`th byte on stands in the input: byte
  // for byte when `verbatim`, else all of it from there.
  size_t source = kNoSource;
  bool verbatim = false;
  uint8_t lead = 0;
};

using Spans = std::vector<Span>;

int cells_of(const Spans& spans);

// The colour of inline text inside this many of each style, the
// strongest style winning.
uint8_t style_colour(int strong, int emphasis, int struck, int code);

// The spans' text, a hard break as a space.
std::string plain_text(const Spans& spans);

// Text added to inline content: runs of blanks become one breakable space.
// `source` is where the text stands in the input, `verbatim` whether it
// is the input's bytes from there.
void add_text(Spans& out,
              std::string_view text,
              uint8_t attribute,
              size_t source = kNoSource,
              bool verbatim = false);

// Where the word (the text spans next to each other) from span `i` ends,
// and in `cells` how many cells it takes.
size_t word_end(const Spans& spans, size_t i, int& cells);

// Inline content filled into lines of at most `width` cells, breaking only
// at spaces: a word wider than the line stands alone on one, whole.
std::vector<Spans> fill(const Spans& spans, int width);

// The text cut to `cells`, ending in "..." when it had to be cut.
std::string cut_to_cells(std::string_view text, int cells);

std::string repeat(const char* unit, int times);

}  // namespace docview::markdown_render
