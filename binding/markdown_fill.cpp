// SPDX-License-Identifier: MIT
#include "binding/markdown_fill.h"

#include <optional>

#include "binding/transliterate.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace docview::markdown_render {

int character_cells(char32_t c) {
  if (cp437_from_unicode(c)) {
    return 1;
  }
  std::optional<std::string> text = transliterate(c);
  return text ? static_cast<int>(text->size()) : 1;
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
    out.push_back({Span::text, std::string(text.substr(i, end - i)), attribute,
                   source == kNoSource || !verbatim ? source : source + i,
                   verbatim});
    i = end;
  }
}

size_t word_end(const Spans& spans, size_t i, int& cells) {
  cells = 0;
  for (; i < spans.size() && spans[i].kind == Span::text; ++i) {
    cells += markdown_cells(spans[i].utf8);
  }
  return i;
}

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
      space_pending = column > 0;
      space = s;
      ++i;
      continue;
    }
    int word = 0;
    size_t end = word_end(spans, i, word);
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
    char32_t c = 0;
    size_t n = decode_utf8(text, i, c);
    n = n == 0 ? 1 : n;
    int w = character_cells(c);
    if (used + w > cells - 3) {
      break;
    }
    out.append(text.substr(i, n));
    used += w;
    i += n;
  }
  return out + "...";
}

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
