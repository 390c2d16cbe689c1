// docbind --html: the viewer as one web page, the document inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "docbind/bind.h"

namespace docview {

// The page showing `image` (65536 bytes), titled by the image's title row.
// The image goes in without the zero bytes at its end, which the page
// puts back.
BoundProgram bind_page(const PageTemplate& page,
                       const std::vector<uint8_t>& image);

}  // namespace docview
