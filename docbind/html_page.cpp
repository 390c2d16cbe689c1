// SPDX-License-Identifier: MIT
#include "docbind/html_page.h"

#include <zlib.h>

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

// The gzip form of `bytes`, which the page's browser unpacks with its own
// DecompressionStream.
std::string gzipped(const std::vector<uint8_t>& bytes) {
  z_stream z{};
  // 15 + 16: a window of 32 KB with the gzip header and trailer.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return "";
  }
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END ? out : "";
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
  // A wide image travels compressed: a tenth of the page for a large
  // document, and its first screen sooner (bench/web). The 64 KB image
  // goes in as it always has.
  std::string carried;
  if (is_wide_image(image)) {
    std::string packed = gzipped(image);
    if (packed.empty()) {
      result.error = "the document could not be compressed for the page";
      return result;
    }
    carried =
        base64(reinterpret_cast<const uint8_t*>(packed.data()), packed.size());
  } else {
    carried = base64(image.data(), used_length(image));
  }
  std::string filled = fill_places(
      text, {{"TITLE", html_escaped(page_title(image))}, {"IMAGE", carried}});
  result.program.assign(filled.begin(), filled.end());
  return result;
}

}  // namespace docview
