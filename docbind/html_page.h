// SPDX-License-Identifier: MIT
// docbind --html: the viewer as one web page, the document inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "docbind/program_file.h"

namespace docview {

// The web page that --html fills, with the viewer module and script in it
// and places left for a document's title and image; docbind carries it as
// it carries the viewer program. Empty when docbind was built without it.
struct PageTemplate {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};

// The page showing `image` (65536 bytes, or a wide image, which goes in
// gzip-compressed), titled by the image's title row.
// The image goes in without the zero bytes at its end, which the page
// puts back.
BoundProgram bind_page(const PageTemplate& page,
                       const std::vector<uint8_t>& image);

}  // namespace docview
