// SPDX-License-Identifier: MIT
#include "platform/terminal/plain_text.h"

#include "document/markup.h"

namespace docview {

std::string plain_text(const DocumentImage& doc,
                       const std::array<std::string, 256>& glyphs) {
  std::string out;
  int lines = doc.entry_count() - 1;  // the last entry is the end sentinel
  for (int line = 0; line < lines; ++line) {
    Address p = doc.line_address(line);
    // A 64 KB image's addresses wrap: a text with no line end stops after
    // one round instead of never.
    for (uint32_t taken = 0; taken < kImageSize || doc.wide;) {
      MarkupItem item = read_markup(doc, p);
      if (item.kind == Markup::line_end) {
        break;
      }
      if (item.kind == Markup::cell) {
        // UTF-8 text is its own bytes.
        if (doc.utf8 && item.value >= 0x80) {
          out += static_cast<char>(item.value);
        } else {
          out += glyphs[item.value];
        }
      }
      p += item.length;
      taken += item.length;
    }
    out += '\n';
  }
  return out;
}

}  // namespace docview
