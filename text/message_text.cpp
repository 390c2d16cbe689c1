// SPDX-License-Identifier: MIT
#include "text/message_text.h"

#include <cstdint>
#include <cstdio>

#include "text/utf8.h"

namespace docview {
namespace {

// Builds message pieces by copying text through and replacing or quoting what a terminal or shell
// would misread, with shell_word passing its quoted result through printable.
void append_escaped(std::string& out, uint8_t b) {
  char code[8];
  std::snprintf(code, sizeof code, "\\x%02X", b);
  out += code;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    size_t n = decode_utf8(text, i, c);
    bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    if (n == 0 || control) {
      append_escaped(out, static_cast<uint8_t>(text[i]));
      // A byte that does not decode is skipped alone, so the bytes after it are each tried as a
      // new start.
      i += n == 0 ? 1 : n;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string shell_word(std::string_view text) {
  // Empty text counts as not plain and comes out as '', since a bare empty word would vanish from
  // a command line.
  bool plain = !text.empty();
  for (char ch : text) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
              (ch >= '0' && ch <= '9') ||
              std::string_view("@%+=:,./_-").find(ch) != std::string_view::npos;
    plain = plain && ok;
  }
  if (plain) {
    return std::string(text);
  }
  std::string quoted = "'";
  for (char ch : text) {
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and reopens: it's becomes 'it'\''s'.
    quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  }
  quoted += "'";
  return printable(quoted);
}

}  // namespace docview
