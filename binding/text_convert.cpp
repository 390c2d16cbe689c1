#include "binding/text_convert.h"

#include <cstdio>

#include "platform/cp437.h"

namespace docview {
namespace {

// Decodes one UTF-8 sequence at i; returns its length, or 0 if invalid.
size_t decode_one(const Bytes& in, size_t i, char32_t& out) {
  uint8_t b = in[i];
  size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3
                             : (b >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > in.size()) {
    return 0;
  }
  char32_t c = length == 1 ? b : b & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((in[i + k] & 0xC0) != 0x80) {
      return 0;
    }
    c = (c << 6) | (in[i + k] & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  out = c;
  return length;
}

}  // namespace

bool is_valid_utf8(const Bytes& input) {
  char32_t c;
  for (size_t i = 0; i < input.size();) {
    size_t n = decode_one(input, i, c);
    if (n == 0) {
      return false;
    }
    i += n;
  }
  return true;
}

Converted utf8_to_cp437(const Bytes& input) {
  Converted result;
  int line = 1;
  int column = 1;
  for (size_t i = 0; i < input.size();) {
    char32_t c = 0;
    size_t n = decode_one(input, i, c);
    if (n == 0) {
      result.ok = false;
      result.error = {line, column, 0, ""};
      result.error.message = "line " + std::to_string(line) + ", column " +
                             std::to_string(column) + ": not valid UTF-8";
      return result;
    }
    i += n;
    // CR and LF are line ends, not glyphs.
    std::optional<uint8_t> b =
        c == 0x0D || c == 0x0A ? std::optional<uint8_t>(static_cast<uint8_t>(c))
                               : cp437_from_unicode(c);
    if (!b) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      std::string glyph(input.begin() + static_cast<long>(i - n),
                        input.begin() + static_cast<long>(i));
      result.ok = false;
      result.error = {line, column, c, ""};
      result.error.message = "line " + std::to_string(line) + ", column " +
                             std::to_string(column) + ": character " + code +
                             " (" + glyph + ") has no code page 437 form";
      return result;
    }
    result.bytes.push_back(*b);
    if (c == 0x0A) {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return result;
}

Bytes normalize_line_ends(const Bytes& input) {
  Bytes out;
  out.reserve(input.size() + input.size() / 32 + 2);
  for (size_t i = 0; i < input.size(); ++i) {
    uint8_t b = input[i];
    if (b == 0x0D && i + 1 < input.size() && input[i + 1] == 0x0A) {
      continue;  // the LF that follows writes the pair
    }
    if (b == 0x0A) {
      out.push_back(0x0D);
    }
    out.push_back(b);
  }
  size_t n = out.size();
  if (n == 0 || !(n >= 2 && out[n - 2] == 0x0D && out[n - 1] == 0x0A)) {
    if (n > 0) {
      out.push_back(0x0D);
      out.push_back(0x0A);
    }
  }
  return out;
}

}  // namespace docview
