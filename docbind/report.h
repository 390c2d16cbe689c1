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
  // Markup that plain text holds by accident ("~20 ms", "~~old~~"): a
  // bind warns of it too, and --literal takes such text as written.
  bool accidental = false;
};

struct CheckReport {
  DocumentStats stats;
  std::optional<uint8_t> leading_colour;
  std::vector<AnchorFound> anchors;
  std::vector<ColourFound> colours;
  std::vector<Remark> remarks;  // what shows other than it may seem
  std::vector<size_t> starts;   // where each line of the text starts
};

// Reads a document text (ending in CR LF) the way the viewer will: the
// anchors as the function keys seek them, the colour codes and surprises
// as the line renderer draws each line from its start. The room left is
// counted below `limit`.
// Markup that looks accidental in plain text is marked so, unless the
// text is `literal` or opens with a colour code (then it is written in the
// markup).
CheckReport check_document(const Bytes& text,
                           uint32_t limit = kImageLimit,
                           bool literal = false);

// "F1".."F9", "F10" for '0', empty for a character no key seeks.
std::string function_key_for(uint8_t anchor_character);

// The input's place of a place in the bound text, through the places the
// conversion kept (none: the bound text's own lines and bytes).
TextPlace input_place(const CheckReport& report,
                      const std::vector<TextPlace>& places,
                      size_t line,
                      size_t column);

// The report's figures, anchors and colour codes, one item a line, each
// placed in the input.
std::string format_report(const CheckReport& report,
                          const std::vector<TextPlace>& places = {});

// Every message about a text is one of these, written as compilers write
// theirs so that editors can jump to it.
enum class Severity { error, warning, note };

struct Diagnostic {
  TextPlace place;
  Severity severity = Severity::warning;
  std::string text;
};

// Problems shown one a line before the rest are only counted, so that a
// report fits a screen with its summary; the same for every kind.
inline constexpr size_t kDiagnosticsShown = 20;

// "NAME:LINE:COLUMN: warning: text" a line, the first kDiagnosticsShown of
// each severity; past that, one line that says how many there were (for
// errors the caller's summary says it, with what to do about them).
std::string format_diagnostics(const std::string& name,
                               const std::vector<Diagnostic>& diagnostics);

// The report's remarks as warnings placed in the input; only the
// accidental ones when `accidental_only`.
std::vector<Diagnostic> remark_diagnostics(const CheckReport& report,
                                           const std::vector<TextPlace>& places,
                                           bool accidental_only);

// A conversion's problems (errors), warnings and changes (notes).
std::vector<Diagnostic> conversion_diagnostics(const Converted& converted);

}  // namespace docview
