// SPDX-License-Identifier: MIT
// Reading an author's file, bounded: reading stops as soon as the input
// can no longer fit, so an endless or huge input is refused at once
// rather than read into memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "binding/text_convert.h"

namespace docview {

struct InputRead {
  enum class Status { ok, too_large, failed, refused };
  Status status = Status::ok;
  Bytes bytes;        // what was read: at most limit + 1 bytes
  std::string error;  // for failed and refused: what went wrong, in words
};

// Why the first block of an input already shows it is no text (a binary
// format, say), or empty.
using FirstBlockCheck = std::function<std::string(const Bytes& block)>;

// Reads fd to its end, or to limit + 1 bytes, whichever comes first; with
// a check, the first block (64 KB at most) is read alone and put to it,
// and a refusal ends the read there.
InputRead read_bounded(int fd,
                       size_t limit,
                       size_t expected = 0,
                       const FirstBlockCheck& check = {});

// Reads the file at `path`, or standard input for "-".
InputRead read_input(const std::string& path,
                     size_t limit,
                     const FirstBlockCheck& check = {});

}  // namespace docview
