// SPDX-License-Identifier: MIT
// The section guide: the title row from the headings, the sections on
// the function keys, and the lines that list them in the opening lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "binding/markdown.h"
#include "binding/markdown_fill.h"

namespace docview::markdown_render {

inline constexpr int kKeys = 10;
inline constexpr size_t kNone = static_cast<size_t>(-1);

struct Heading {
  int level = 0;
  std::string text;
  size_t line = 0;
  int source_line = 0;
};

// The title row: the first level-1 heading, cut to 80 cells, into
// `title`. Returns that heading's index when it opens the document and is
// its only level-1 heading, so is the title rather than a section; else
// kNone.
size_t choose_title(const std::vector<Heading>& headings, std::string& title);

struct GuideLine {
  Spans spans;
  int source_line = 0;
};

struct KeyGuide {
  std::vector<MarkdownSection> sections;  // each heading's anchor and line
  std::vector<GuideLine> lines;
};

// The sections and their guide, `width` cells wide; `title` (an index or
// kNone) takes no key.
KeyGuide key_guide(const std::vector<Heading>& headings,
                   size_t title,
                   int width);

}  // namespace docview::markdown_render
