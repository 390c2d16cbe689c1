// SPDX-License-Identifier: MIT
// The bound document as the terminal viewer reads it: the 64 KB image in
// its slot, or a wide image mapped from behind the program's own bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/document_image.h"

namespace docview {

// A wide image stays in the program file's pages: mapped, never read in
// or copied, so start-up touches only what the first screen shows.
class BoundImage {
 public:
  // `slot` is the program's 64 KB image; `program` the file it was loaded
  // from (the running program's own by default).
  explicit BoundImage(const uint8_t* slot,
                      const char* program = "/proc/self/exe");
  ~BoundImage();
  BoundImage(const BoundImage&) = delete;
  BoundImage& operator=(const BoundImage&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const DocumentImage& document() const { return doc_; }

 private:
  DocumentImage doc_;
  void* mapped_ = nullptr;
  size_t mapped_size_ = 0;
  std::string error_;
};

}  // namespace docview
