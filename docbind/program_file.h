// SPDX-License-Identifier: MIT
// docbind's writing: a viewer program with a new document image in place
// of its own, and putting it in place so that a failure, or a signal,
// never leaves half of one behind and never replaces what is not a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "binding/text_convert.h"

namespace docview {

// The bytes of a viewer executable whose bound image starts with
// kImageMagic.
struct ViewerProgram {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};

struct BoundProgram {
  Bytes program;
  std::string error;  // empty when bound
  bool ok() const { return error.empty(); }
};

// Empty for an image of the whole 65536 bytes or a wide image, else what is
// wrong with it; each binder refuses anything else.
std::string image_size_error(const std::vector<uint8_t>& image);

bool is_wide_image(const std::vector<uint8_t>& image);

// A copy of `viewer` whose 65536 image bytes, found by their magic, are
// replaced by `image`, or for a wide image by its header and where the
// image lies: appended behind the program, on a page boundary. The magic must
// occur exactly once: with none or several there is no telling which bytes the
// viewer reads.
BoundProgram bind_viewer(const ViewerProgram& viewer,
                         const std::vector<uint8_t>& image);

// Why `path` may not be written, in words ("is a directory"), or empty
// when it may: it does not exist yet, or it is a regular file (or a link
// to one). Anything else would be replaced by a file, which as root could
// be /dev/null itself.
std::string output_refusal(const std::string& path);

// Called after each piece of the program is written, with the bytes
// written so far.
using WriteProgress = std::function<void(size_t written)>;

// Writes `bytes` to a temporary file beside `path`, makes it executable
// if asked (as far as the umask allows) and renames it into place. Any
// signal whose default action ends the process (SIGINT, SIGXFSZ, SIGUSR1,
// the real-time ones...) while the temporary file exists removes it
// before the program dies of the signal.
bool write_program(const std::string& path,
                   const Bytes& bytes,
                   bool executable,
                   std::string& error,
                   const WriteProgress& progress = {});

}  // namespace docview
