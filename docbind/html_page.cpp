// SPDX-License-Identifier: MIT
#include "docbind/html_page.h"

#include <string>
#include <string_view>

#include "binding/image_builder.h"
#include "document/document_image.h"
#include "document/markup.h"
#include "text/cp437.h"
#include "text/page_fill.h"

namespace docview {

namespace {

// The title row as the page's title; a page needs one even when the row is
// blank.
std::string page_title(const std::vector<uint8_t>& image) {
  std::string title = title_row_text(image.data() + kTitleRowAddress,
                                     static_cast<size_t>(kTitleWidth));
  return title.empty() ? "docview" : title;
}

// The document's text for the page's readers that are no eyes on the
// screen (the browser's find, screen readers, reader modes, pages without
// script): every line whole, in order, the markup read as the screen reads
// it, so colour codes and anchor markers take no room.
std::string page_text(const std::vector<uint8_t>& image) {
  DocumentImage doc{image.data()};
  std::string out;
  int lines = doc.entry_count() - 1;  // the last entry is the end sentinel
  for (int line = 0; line < lines; ++line) {
    uint16_t p = doc.line_address(static_cast<int16_t>(line));
    std::string utf8;
    // Addresses wrap at 64 KB: a line with no end stops after one round.
    for (uint32_t taken = 0; taken < kImageSize;) {
      MarkupItem item = read_markup(doc, p);
      if (item.kind == Markup::line_end) {
        break;
      }
      if (item.kind == Markup::cell) {
        append_utf8(utf8, kCp437Glyphs[item.value]);
      }
      p = static_cast<uint16_t>(p + item.length);
      taken += item.length;
    }
    out += html_escaped(utf8);
    out += '\n';
  }
  return out;
}

}  // namespace

BoundProgram bind_page(const PageTemplate& page,
                       const std::vector<uint8_t>& image) {
  BoundProgram result;
  if (page.size == 0) {
    result.error =
        "this docbind was built without the web page (it needs clang with "
        "lld and binaryen at build time)";
    return result;
  }
  result.error = image_size_error(image);
  if (!result.ok()) {
    return result;
  }
  std::string_view text(reinterpret_cast<const char*>(page.bytes), page.size);
  std::string filled =
      fill_places(text, {{"TITLE", html_escaped(page_title(image))},
                         {"TEXT", page_text(image)},
                         {"IMAGE", base64(image.data(), used_length(image))}});
  result.program.assign(filled.begin(), filled.end());
  return result;
}

}  // namespace docview
