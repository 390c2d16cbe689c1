// SPDX-License-Identifier: MIT
// Reading an author's file, bounded: reading stops as soon as the input
// can no longer fit, so an endless or huge input is refused at once
// rather than read into memory.
#pragma once

#include <cstddef>
#include <string>

#include "binding/text_convert.h"

namespace docview {

struct InputRead {
  enum class Status { ok, too_large, failed };
  Status status = Status::ok;
  Bytes bytes;        // what was read: at most limit + 1 bytes
  std::string error;  // for failed: what went wrong, in words
};

// Reads fd to its end, or to limit + 1 bytes, whichever comes first.
InputRead read_bounded(int fd, size_t limit, size_t expected = 0);

// Reads the file at `path`, or standard input for "-".
InputRead read_input(const std::string& path, size_t limit);

}  // namespace docview
