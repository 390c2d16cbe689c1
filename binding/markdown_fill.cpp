// SPDX-License-Identifier: MIT
#include "binding/markdown_fill.h"

#include <optional>

#include "binding/transliterate.h"
#include "document/unicode.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace docview::markdown_render {

namespace {

// Decides how cell_step measures. It is kept per thread, so a CellsAsUtf8 on one thread leaves
// widths measured on another alone.
thread_local bool utf8_cells = false;

// A string read as the viewer reads a text: past its end, a line end,
// which ends every cluster.
struct Utf8Text {
  std::string_view text;
  uint8_t at(size_t i) const {
    return i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{'\n'};
  }
};

// A transliteration counts one cell for each of its bytes; a character with neither a glyph nor a
// transliteration still counts as one.
int character_cells(char32_t c) {
  if (cp437_from_unicode(c)) {
    return 1;
  }
  std::optional<std::string> text = transliterate(c);
  return text ? static_cast<int>(text->size()) : 1;
}

}  // namespace

CellsAsUtf8::CellsAsUtf8(bool on) : was_(utf8_cells) {
  utf8_cells = on;
}

// Puts back the mode found at construction rather than false, so nested scopes unwind correctly.
CellsAsUtf8::~CellsAsUtf8() {
  utf8_cells = was_;
}

CellStep cell_step(std::string_view text, size_t at) {
  if (utf8_cells) {
    // The viewer's own reading, so that docbind and it agree on widths.
    unicode::Cluster c = unicode::read_cluster(Utf8Text{text}, at);
    return {c.length, c.width, 1};
  }
  char32_t c = 0;
  size_t n = decode_utf8(text, at, c);
  if (n == 0) {
    // Bytes that do not decode advance by one, so that loops stepping by length, as in
    // cut_to_cells, still move on.
    return {1, 1, 1};
  }
  int cells = character_cells(c);
  return {n, cells, cells};
}

int cells_of(const Spans& spans) {
  int n = 0;
  for (const Span& s : spans) {
    n += markdown_cells(s.utf8);
  }
  return n;
}

std::string plain_text(const Spans& spans) {
  std::string out;
  for (const Span& s : spans) {
    out += s.kind == Span::hard_break ? " " : s.utf8;
  }
  return out;
}

// Each run of blanks becomes one space span, so fill can break lines only there or at a hard
// break.
void add_text(Spans& out,
              std::string_view text,
              uint8_t attribute,
              size_t source,
              bool verbatim) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n') {
      while (i < text.size() &&
             (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) {
        ++i;
      }
      out.push_back({Span::space, " ", attribute});
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' &&
           text[end] != '\n') {
      ++end;
    }
    // Verbatim words at source 10, "ab cd", get sources 10 and 13. Otherwise offsets do not
    // correspond and each word keeps the start; kNoSource must stay unshifted to remain
    // recognisable.
    out.push_back({Span::text, std::string(text.substr(i, end - i)), attribute,
                   source == kNoSource || !verbatim ? source : source + i,
                   verbatim});
    i = end;
  }
}

// Text spans with no space between them are one word, so a change of style inside a word gives no
// place to break.
size_t word_end(const Spans& spans, size_t i, int& cells) {
  cells = 0;
  for (; i < spans.size() && spans[i].kind == Span::text; ++i) {
    cells += markdown_cells(spans[i].utf8);
  }
  return i;
}

// Greedy filling; even empty input yields one empty line.
std::vector<Spans> fill(const Spans& spans, int width) {
  std::vector<Spans> lines(1);
  int column = 0;
  bool space_pending = false;
  Span space;
  for (size_t i = 0; i < spans.size();) {
    const Span& s = spans[i];
    if (s.kind == Span::hard_break) {
      lines.emplace_back();
      column = 0;
      space_pending = false;
      ++i;
      continue;
    }
    if (s.kind == Span::space) {
      // A space is held back until a word follows it on the same line, so lines neither start nor
      // end with one.
      space_pending = column > 0;
      space = s;
      ++i;
      continue;
    }
    int word = 0;
    size_t end = word_end(spans, i, word);
    // At width 10 and column 6 with a space pending, a word of 3 cells fits exactly and one of 4
    // wraps. A word wider than the line stays whole, and the column test avoids an empty line
    // before it.
    if (column > 0 && column + (space_pending ? 1 : 0) + word > width) {
      lines.emplace_back();
      column = 0;
      space_pending = false;
    }
    if (space_pending) {
      lines.back().push_back(space);
      ++column;
      space_pending = false;
    }
    lines.back().insert(lines.back().end(), spans.begin() + long(i),
                        spans.begin() + long(end));
    column += word;
    i = end;
  }
  return lines;
}

std::string cut_to_cells(std::string_view text, int cells) {
  if (markdown_cells(text) <= cells) {
    return std::string(text);
  }
  std::string out;
  int used = 0;
  for (size_t i = 0; i < text.size();) {
    CellStep step = cell_step(text, i);
    // Three cells are kept for the dots: a limit of 10 leaves 7 for text. Steps are taken whole,
    // so the result may fall short of the limit.
    if (used + step.cells > cells - 3) {
      break;
    }
    out.append(text.substr(i, step.length));
    used += step.cells;
    i += step.length;
  }
  return out + "...";
}

// Where styles overlap the first match wins: strong text inside emphasis is kStrong.
uint8_t style_colour(int strong, int emphasis, int struck, int code) {
  return strong > 0     ? colour::kStrong
         : emphasis > 0 ? colour::kEmphasis
         : struck > 0   ? colour::kStruck
         : code > 0     ? colour::kCode
                        : colour::kText;
}

std::string repeat(const char* unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += unit;
  }
  return out;
}

}  // namespace docview::markdown_render
