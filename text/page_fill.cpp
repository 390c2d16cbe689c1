// SPDX-License-Identifier: MIT
#include "text/page_fill.h"

namespace docview {

// Turns bytes and text into forms a web page can carry, and puts values into its template. The
// three functions share no state and each returns a new string. fill_places inserts values exactly
// as given, so a caller must encode or escape them first where the page needs it.
std::string base64(const uint8_t* bytes, size_t size) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes takes four digits: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < size; i += 3) {
    uint32_t v = static_cast<uint32_t>(bytes[i] << 16 | bytes[i + 1] << 8 |
                                       bytes[i + 2]);
    // The 24 bits are cut into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22, 5, 46, or
    // "TWFu".
    out += kDigits[v >> 18];
    out += kDigits[v >> 12 & 63];
    out += kDigits[v >> 6 & 63];
    out += kDigits[v & 63];
  }
  // One or two bytes remain, with zero bits in place of the absent ones. One byte gives two digits
  // and "==", so "M" becomes "TQ=="; two give three digits and "=".
  if (i < size) {
    uint32_t v = static_cast<uint32_t>(bytes[i] << 16);
    if (i + 1 < size) {
      v |= static_cast<uint32_t>(bytes[i + 1] << 8);
    }
    out += kDigits[v >> 18];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < size ? kDigits[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string fill_places(std::string_view page,
                        const std::map<std::string, std::string>& values) {
  static constexpr std::string_view kOpen = "@DOCVIEW_";
  std::string out;
  out.reserve(page.size());
  size_t at = 0;
  for (size_t start; (start = page.find(kOpen, at)) != page.npos;) {
    size_t end = start + kOpen.size();
    while (end < page.size() &&
           ((page[end] >= 'A' && page[end] <= 'Z') || page[end] == '_')) {
      ++end;
    }
    auto value = values.end();
    if (end < page.size() && page[end] == '@') {
      value = values.find(std::string(
          page.substr(start + kOpen.size(), end - start - kOpen.size())));
    }
    if (value == values.end()) {
      // Not a place, or one for a later fill: kept, and its closing @
      // may still open the next place.
      out.append(page.substr(at, end - at));
      // With only B in `values`, "@DOCVIEW_A@DOCVIEW_B@" resumes at the middle @, so B is still
      // filled.
      at = end;
      continue;
    }
    out.append(page.substr(at, start - at));
    out.append(value->second);
    at = end + 1;
  }
  out.append(page.substr(at));
  return out;
}

// Going byte by byte is sound for UTF-8, as no byte of a multi-byte sequence equals one of these
// ASCII characters.
std::string html_escaped(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace docview
