// SPDX-License-Identifier: MIT
// The document as plain text, for output that is no terminal and for
// terminals that cannot move their cursor: one line per document line,
// LF ends, the markup read as the line renderer reads it (colour codes
// and anchor markers take no room, "~~" is one tilde) and no cut at 80
// cells.
#pragma once

#include <array>
#include <string>

#include "document/document_image.h"

namespace docview {

// `glyphs`: the bytes that show each code page 437 byte. A UTF-8
// document's text beyond ASCII comes out as its own UTF-8 bytes.
std::string plain_text(const DocumentImage& doc,
                       const std::array<std::string, 256>& glyphs);

}  // namespace docview
