#include "binding/text_convert.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "cp437/cp437.h"

namespace docview {
namespace {

// Decodes one UTF-8 sequence at i; returns its length, or 0 if invalid.
size_t decode_one(const Bytes& in, size_t i, char32_t& out) {
  uint8_t b = in[i];
  size_t length = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 0;
  if (length == 0 || i + length > in.size()) {
    return 0;
  }
  char32_t c = length == 1 ? b : static_cast<char32_t>(b & (0x7F >> length));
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

namespace {

bool ends_with_crlf(const Bytes& text) {
  size_t n = text.size();
  return n >= 2 && text[n - 2] == 0x0D && text[n - 1] == 0x0A;
}

Converted failure(const std::string& message) {
  Converted result;
  result.ok = false;
  result.error.message = message;
  return result;
}

// Decodes per `encoding` without touching line ends.
Converted decode(const Bytes& input, Encoding encoding) {
  static constexpr uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};
  bool utf8 = encoding == Encoding::utf8 ||
              (encoding == Encoding::automatic && is_valid_utf8(input));
  if (!utf8) {
    Converted result;
    result.bytes = input;
    return result;
  }
  // Editors on some systems start UTF-8 files with a byte order mark; it is
  // no character of the text.
  if (input.size() >= 3 && std::equal(kBom, kBom + 3, input.begin())) {
    return utf8_to_cp437(Bytes(input.begin() + 3, input.end()));
  }
  return utf8_to_cp437(input);
}

}  // namespace

bool parse_encoding(const std::string& name, Encoding& out) {
  if (name == "auto") {
    out = Encoding::automatic;
  } else if (name == "utf-8" || name == "utf8" || name == "UTF-8") {
    out = Encoding::utf8;
  } else if (name == "cp437" || name == "CP437") {
    out = Encoding::cp437;
  } else {
    return false;
  }
  return true;
}

Converted document_text(const Bytes& input, Encoding encoding, bool raw) {
  if (raw) {
    if (!ends_with_crlf(input)) {
      return failure(input.empty()
                         ? "the document is empty"
                         : "the text does not end with CR LF, which --raw "
                           "requires");
    }
    Converted result;
    result.bytes = input;
    return result;
  }
  Converted result = decode(input, encoding);
  if (!result.ok) {
    return result;
  }
  result.bytes = normalize_line_ends(result.bytes);
  if (result.bytes.empty()) {
    return failure("the document is empty");
  }
  return result;
}

Converted title_cells(const Bytes& input, Encoding encoding) {
  Converted result = decode(input, encoding);
  if (!result.ok) {
    result.error.message = "title: " + result.error.message;
    return result;
  }
  for (uint8_t b : result.bytes) {
    if (b == 0x0D || b == 0x0A) {
      return failure("the title must be one line");
    }
  }
  if (result.bytes.size() > 80) {
    return failure("the title has " + std::to_string(result.bytes.size()) +
                   " characters; the title row holds at most 80");
  }
  return result;
}

}  // namespace docview
