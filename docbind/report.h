// SPDX-License-Identifier: MIT
// docbind --check: what the viewer will meet in a document text, read the
// way the viewer reads it, and what the conversion changed on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binding/image_builder.h"
#include "binding/text_convert.h"

namespace docview {

struct AnchorFound {
  uint8_t character = 0;
  size_t line = 0;    // 1-based
  size_t column = 0;  // 1-based byte position of the marker's tilde
};

struct ColourFound {
  uint8_t attribute = 0;
  size_t line = 0;
  size_t column = 0;
  bool beyond_drawn_cells = false;  // after the 80th cell of its line
};

struct Remark {
  size_t line = 0;
  size_t column = 0;
  std::string text;
};

struct CheckReport {
  DocumentStats stats;
  std::optional<uint8_t> leading_colour;
  std::vector<AnchorFound> anchors;
  std::vector<ColourFound> colours;
  std::vector<Remark> remarks;  // what shows other than it may seem
};

// Reads a document text (ending in CR LF) the way the viewer will: the
// anchors as the function keys seek them, the colour codes and surprises
// as the line renderer draws each line from its start. The room left is
// counted below `limit`.
CheckReport check_document(const Bytes& text, uint32_t limit = kImageLimit);

// "F1".."F9", "F10" for '0', empty for a character no key seeks.
std::string function_key_for(uint8_t anchor_character);

// The report as plain text, one item a line. Places count bytes of the
// bound text, as the viewer's Col does.
std::string format_report(const CheckReport& report);

// What the conversion of the file `name` changed, one note a line, placed
// in the input as compilers place them.
std::string format_changes(const std::string& name,
                           const std::vector<Change>& changes);

}  // namespace docview
