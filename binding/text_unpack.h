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

// The byte order mark a text starts with. The four-byte marks are looked
// for first: UTF-32LE's begins with UTF-16LE's.
enum class ByteOrderMark { none, utf8, utf16le, utf16be, utf32le, utf32be };
ByteOrderMark byte_order_mark(const Bytes& text);

// Why a text whose first bytes (or all of them) are `start` is no text: a
// binary format known by name, or a NUL byte, unless `nul_allowed` or a
// UTF-16 or UTF-32 byte order mark lets it be a character's part. Empty
// when it may be a text; a gzip file is judged once decompressed. The
// first block read is enough, so an endless input is refused at once.
std::string binary_refusal(const Bytes& start, bool nul_allowed);

// Decompresses gzip input (every member of it) up to `limit` + 1 bytes,
// which is too large; refuses known binary formats by name. NUL bytes are
// refused too unless `nul_allowed` (an encoding whose characters take more
// than one byte) or the text starts with a UTF-16 or UTF-32 byte order
// mark.
Unpacked unpack(const Bytes& input, size_t limit, bool nul_allowed);

}  // namespace docview
