// Turning an author's text into document text: UTF-8 to code page 437
// and line ends to CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace docview {

using Bytes = std::vector<uint8_t>;

// Where conversion failed: 1-based line and column (in characters).
struct ConvertError {
  int line = 0;
  int column = 0;
  char32_t character = 0;
  std::string message;  // one line, says what and where
};

struct Converted {
  Bytes bytes;
  bool ok = true;
  ConvertError error;
};

bool is_valid_utf8(const Bytes& input);

// Every character through the glyph table, inverted; one that code page
// 437 cannot hold is an error naming its line, column and code point.
Converted utf8_to_cp437(const Bytes& input);

// LF or CR LF line ends become CR LF; a last line without one gets one.
Bytes normalize_line_ends(const Bytes& input);

// How an author's file is read. Automatic takes valid UTF-8 as UTF-8 and
// anything else as code page 437 bytes.
enum class Encoding { automatic, utf8, cp437 };

// Parses "auto", "utf-8" (or "utf8") and "cp437"; false for anything else.
bool parse_encoding(const std::string& name, Encoding& out);

// An author's file as document text: decoded per `encoding`, line ends
// made CR LF. A leading UTF-8 byte order mark is dropped. With `raw` the
// bytes are kept exactly, and must end with CR LF. An empty document is an
// error too: the viewer needs at least one line.
Converted document_text(const Bytes& input, Encoding encoding, bool raw);

// A title as title-row cells: decoded like a document, one line of at most
// 80 cells.
Converted title_cells(const Bytes& input, Encoding encoding);

}  // namespace docview
