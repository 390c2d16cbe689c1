// SPDX-License-Identifier: MIT
// Turning an author's text into document text: UTF-8 to code page 437,
// tabs to spaces and line ends to CR LF, with every character that cannot
// be bound reported at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/document_image.h"

namespace docview {

using Bytes = std::vector<uint8_t>;

// How an author's file is read. Automatic takes valid UTF-8 as UTF-8 and
// anything else as code page 437 bytes.
enum class Encoding { automatic, utf8, cp437 };

// Parses "auto", "utf-8" (or "utf8") and "cp437"; false for anything else.
bool parse_encoding(const std::string& name, Encoding& out);

inline constexpr int kDefaultTabWidth = 8;
inline constexpr int kLongestTabWidth = 16;

struct TextOptions {
  Encoding encoding = Encoding::automatic;
  // Bytes exactly as they are; the text must end with CR LF.
  bool raw = false;
  // Characters without a code page 437 form become the closest text.
  bool transliterate = false;
  // Tab stops every this many screen columns (1 to kLongestTabWidth).
  int tab_width = kDefaultTabWidth;
};

// A place in the input: 1-based line and column, the column counted in
// characters (bytes for code page 437 input).
struct TextPlace {
  int line = 0;
  int column = 0;
};

// Why a character cannot be bound.
enum class Refusal {
  not_utf8,        // a byte that is no part of UTF-8 (with --encoding utf-8)
  control,         // a control other than tab, line ends and form feed
  line_end_glyph,  // a glyph whose byte is LF or CR (◙, ♪)
  no_form,         // no code page 437 form, nor a transliteration
};

struct Problem {
  TextPlace place;
  Refusal refusal = Refusal::no_form;
  char32_t character = 0;  // the byte itself for not_utf8
};

// What the conversion did to the text beyond mapping characters.
enum class ChangeKind { replaced, tabs_expanded, form_feed_dropped };

struct Change {
  TextPlace place;
  ChangeKind kind = ChangeKind::replaced;
  char32_t character = 0;
  std::string replacement;  // code page 437 bytes; empty when dropped
  int count = 0;            // tabs on the line, for tabs_expanded
};

struct Converted {
  Bytes bytes;
  std::vector<Problem> problems;  // in input order
  std::vector<Change> changes;    // in input order
  std::string error;              // what is wrong with the text as a whole
  bool ok() const { return problems.empty() && error.empty(); }
};

// "U+2013 EN DASH has no code page 437 form", without the place; never
// the character's own bytes, which could be terminal controls.
std::string problem_message(const Problem& problem);

// "U+2013 EN DASH became -", "2 tabs expanded", "form feed dropped".
std::string change_message(const Change& change);

// "NAME:LINE:COLUMN: " as compilers write it, so that editors can jump
// there; "NAME:LINE: " for a whole line. NAME is shown as printable().
std::string place_prefix(const std::string& name, TextPlace place);

bool is_valid_utf8(const Bytes& input);

// The most text bytes an image holds: one line, whose table takes 4 bytes.
inline constexpr size_t kMostTextBytes = kImageLimit - kTextAddress - 4;

// An input longer than this cannot become a text that fits: every text
// byte comes from at most 4 bytes of UTF-8 (a character beyond the 16-bit
// range, transliterated), and the margin covers what conversion drops
// (a byte order mark, form feeds, zero-width characters).
inline constexpr size_t kLongestInput = 4 * size_t{kMostWideTextBytes} + 4096;

// An author's file as document text: decoded per the options, tabs
// expanded, each LF, CR LF or lone CR made CR LF, a last line given its
// line end. A leading UTF-8 byte order mark is dropped. With `raw` the
// bytes are kept exactly. An empty document is an error too: the viewer
// needs at least one line.
Converted document_text(const Bytes& input, const TextOptions& options);

// A title as title-row cells: decoded like a document, one line of at
// most 80 cells.
Converted title_cells(const Bytes& input, const TextOptions& options);

}  // namespace docview
