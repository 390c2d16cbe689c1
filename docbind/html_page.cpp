// SPDX-License-Identifier: MIT
#include "docbind/html_page.h"

#include <string>
#include <string_view>

#include "binding/image_builder.h"
#include "document/document_image.h"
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
                         {"IMAGE", base64(image.data(), used_length(image))}});
  result.program.assign(filled.begin(), filled.end());
  return result;
}

}  // namespace docview
