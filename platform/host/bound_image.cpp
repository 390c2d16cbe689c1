// SPDX-License-Identifier: MIT
#include "platform/host/bound_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace docview {

BoundImage::BoundImage(const uint8_t* slot, const char* program)
    : doc_(image_at(slot)) {
  // A document that is not wide is read from the slot itself, so no file is opened or mapped.
  if (!doc_.wide) {
    return;
  }
  uint64_t offset = 0;
  uint64_t size = 0;
  std::memcpy(&offset, slot + kWidePlaceOffsetAddress, 8);
  std::memcpy(&size, slot + kWidePlaceSizeAddress, 8);
  int fd = ::open(program, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = std::string(
                 "cannot open the program's own file to read its "
                 "document: ") +
             std::strerror(errno);
    return;
  }
  struct stat st{};
  const long page = ::sysconf(_SC_PAGESIZE);
  // mmap takes only page-aligned offsets, so the mapping starts at the page holding the image.
  // With 4096-byte pages, offset 10000 gives start 8192, and the image begins 1808 bytes into the
  // mapping.
  const uint64_t start =
      offset / static_cast<uint64_t>(page) * static_cast<uint64_t>(page);
  // A size below kWideTextAddress could not hold the header compared further down.
  if (::fstat(fd, &st) != 0 || size < kWideTextAddress ||
      offset + size > static_cast<uint64_t>(st.st_size)) {
    ::close(fd);
    error_ = "the program's document is missing or cut short";
    return;
  }
  mapped_size_ = static_cast<size_t>(offset - start + size);
  mapped_ = ::mmap(nullptr, mapped_size_, PROT_READ, MAP_PRIVATE, fd,
                   static_cast<off_t>(start));
  ::close(fd);
  if (mapped_ == MAP_FAILED) {
    // MAP_FAILED is not null, so it is cleared to keep the destructor from unmapping it.
    mapped_ = nullptr;
    error_ = std::string("cannot map the program's document: ") +
             std::strerror(errno);
    return;
  }
  const uint8_t* image =
      static_cast<const uint8_t*>(mapped_) + (offset - start);
  // Only the header must be the slot's: the rest is read as it is shown.
  if (std::memcmp(image, slot, 16) != 0 ||
      std::memcmp(image + kTitleRowAddress, slot + kTitleRowAddress,
                  kWideTextAddress - kTitleRowAddress) != 0) {
    // The mapping stays until the destructor, and doc_ still describes the slot.
    error_ = "the program's document does not match its header";
    return;
  }
  // From here the document is read from the mapping, so it must not be used after this object is
  // gone.
  doc_ = image_at(image);
}

BoundImage::~BoundImage() {
  if (mapped_ != nullptr) {
    ::munmap(mapped_, mapped_size_);
  }
}

}  // namespace docview
