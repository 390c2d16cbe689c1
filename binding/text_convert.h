// SPDX-License-Identifier: MIT
// Turning an author's text into document text: UTF-8 to code page 437,
// tabs to spaces and line ends to CR LF, with every character that cannot
// be bound reported at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/document_image.h"

namespace docview {

using Bytes = std::vector<uint8_t>;

// How an author's file is read. Automatic takes valid UTF-8 as UTF-8, a
// file with a UTF-16 or UTF-32 byte order mark as UTF-16 or UTF-32 and
// anything else as code page 437 bytes; named is any encoding the system's
// iconv knows.
enum class Encoding { automatic, utf8, cp437, named };

// Parses "auto", "utf-8" (or "utf8"), "cp437" (or "437", "ibm437") and any
// other name iconv can read from; false for a name nothing reads.
// `iconv_name` is set for Encoding::named.
bool parse_encoding(const std::string& name,
                    Encoding& out,
                    std::string& iconv_name);
bool parse_encoding(const std::string& name, Encoding& out);

inline constexpr int kDefaultTabWidth = 8;
inline constexpr int kLongestTabWidth = 16;

struct TextOptions {
  Encoding encoding = Encoding::automatic;
  std::string iconv_name;  // for Encoding::named
  // Bytes exactly as they are; the text must end with CR LF.
  bool raw = false;
  // Characters without a code page 437 form become the closest text.
  bool transliterate = false;
  // Every tilde as written: each is doubled, so the text has no markup.
  bool literal = false;
  // The code page 437 byte put for a character that still has no form.
  std::optional<uint8_t> replacement;
  // Tab stops every this many screen columns (1 to kLongestTabWidth).
  int tab_width = kDefaultTabWidth;
  // A text that code page 437 cannot hold is kept as UTF-8 (NFC), for a
  // viewer that shows it as written; else its characters are problems.
  bool utf8_form = false;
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
  not_encoding,    // a byte the named encoding cannot read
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

// Something a reader should know, where binding goes on anyway.
struct Warning {
  TextPlace place;
  std::string text;
};

struct Converted {
  Bytes bytes;
  // The input's place of each byte of `bytes`, for messages about the
  // bound text that point into the input.
  std::vector<TextPlace> places;
  std::vector<Problem> problems;  // in input order
  std::vector<Change> changes;    // in input order
  std::vector<Warning> warnings;  // in input order
  std::string reading;            // how the input was read, in words
  // The document's own title, in UTF-8, where its form has one (a
  // Markdown renderer gives its first level-1 heading): the title row
  // when no --title is given.
  std::optional<std::string> title;
  std::string error;  // what is wrong with the text as a whole
  bool utf8 = false;  // `bytes` are UTF-8 (TextOptions::utf8_form)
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

// An author's file as document text: a gzip file decompressed, binary
// data refused by what it is, decoded per the options, UTF-8 normalised to
// NFC, tabs expanded, each LF, CR LF or lone CR made CR LF, a last line
// given its line end. A leading byte order mark is dropped. With `raw` the
// bytes are kept exactly. An empty document is an error too: the viewer
// needs at least one line.
Converted document_text(const Bytes& input, const TextOptions& options);

// An input as UTF-8 text for a reader of another form (Markdown): unpacked,
// decoded and normalised as document_text does, with how it was read.
// A byte the encoding cannot read is a problem at its place, left out.
struct TextInput {
  std::string utf8;
  std::string reading;
  std::vector<Problem> problems;
  std::vector<Warning> warnings;
  std::string error;
};
TextInput input_as_utf8(const Bytes& input, const TextOptions& options);

// A title as title-row cells: decoded like a document, one line of at
// most 80 cells.
Converted title_cells(const Bytes& input, const TextOptions& options);

}  // namespace docview
