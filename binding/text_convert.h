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

}  // namespace docview
