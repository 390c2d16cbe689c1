// SPDX-License-Identifier: MIT
// What an input file holds before it is read as text: a gzip file is
// decompressed, and binary data (programs, images, archives, anything
// with NUL bytes) is refused by what it is rather than bound as garbage.
#pragma once

#include <cstddef>
#include <string>

#include "binding/text_convert.h"

namespace docview {

struct Unpacked {
  Bytes bytes;
  bool gzip = false;  // the input was gzip-compressed
  std::string error;  // why it is no text, or cannot be decompressed
};

// Decompresses gzip input (every member of it) up to `limit` + 1 bytes,
// which is too large; refuses known binary formats by name. NUL bytes are
// refused too unless `nul_allowed` (an encoding whose characters take more
// than one byte) or the text starts with a UTF-16 byte order mark.
Unpacked unpack(const Bytes& input, size_t limit, bool nul_allowed);

}  // namespace docview
