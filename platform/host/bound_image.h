// SPDX-License-Identifier: MIT
// The bound document as the terminal viewer reads it: the 64 KB image in
// its slot, or a wide image mapped from behind the program's own bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "document/document_image.h"

namespace docview {

// A wide image stays in the program file's pages: mapped, never read in
// or copied, so start-up touches only what the first screen shows.
class BoundImage {
 public:
  // `slot` is the program's 64 KB image; `program` the file it was loaded
  // from (null: the running program's own, even when a loader ran it).
  explicit BoundImage(const uint8_t* slot, const char* program = nullptr);
  ~BoundImage();
  BoundImage(const BoundImage&) = delete;
  BoundImage& operator=(const BoundImage&) = delete;

  // Whether the image was found and its header words hold together.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const DocumentImage& document() const { return doc_; }
  // Whether the whole line table holds together too, which is checked in
  // the background from construction on; waits for the check. Until it
  // has said yes, only the first kFirstEntries entries, and the lines
  // they start, may be read: the first screen's.
  static constexpr uint32_t kFirstEntries = 64;
  bool sound();

 private:
  // Maps the image from `program`; false when that file does not hold it
  // (error_ says why), true when it does, whether or not it is sound.
  bool map_from(const uint8_t* slot, const char* program);
  void check_entries(const uint8_t* image);

  DocumentImage doc_;
  void* mapped_ = nullptr;
  size_t mapped_size_ = 0;
  std::string error_;
  std::vector<std::thread> checkers_;
  std::atomic<bool> entries_fall_{false};
};

}  // namespace docview
