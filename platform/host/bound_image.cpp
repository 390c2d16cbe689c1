// SPDX-License-Identifier: MIT
#include "platform/host/bound_image.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "document/image_damage.h"

namespace docview {
namespace {

bool same_file(const char* a, const char* b) {
  struct stat sa{};
  struct stat sb{};
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string link_target(const char* link) {
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : link;
}

}  // namespace

BoundImage::BoundImage(const uint8_t* slot, const char* program)
    : doc_(image_at(slot)) {
  if (!doc_.wide) {
    return;
  }
  const char* own = program != nullptr ? program : "/proc/self/exe";
  if (map_from(slot, own) || program != nullptr) {
    return;
  }
  // Run by the dynamic loader (ld.so ./prog, as noexec mounts and some
  // sandboxes do), /proc/self/exe is the loader, and AT_EXECFN, which the
  // loader sets to the program it loaded, names the program's own file.
  const char* named = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (named == nullptr || same_file(named, own)) {
    return;
  }
  const std::string loader = link_target(own);
  error_.clear();
  if (!map_from(slot, named)) {
    error_ =
        "cannot find the program's own file to read its document: "
        "neither " +
        std::string(own) + " (" + loader + ") nor " + named + " holds it";
  }
}

bool BoundImage::map_from(const uint8_t* slot, const char* program) {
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
    return false;
  }
  struct stat st{};
  const long page = ::sysconf(_SC_PAGESIZE);
  const uint64_t start =
      offset / static_cast<uint64_t>(page) * static_cast<uint64_t>(page);
  if (::fstat(fd, &st) != 0 || size < kWideTextAddress ||
      offset + size > static_cast<uint64_t>(st.st_size)) {
    ::close(fd);
    error_ = "the program's document is missing or cut short";
    return false;
  }
  mapped_size_ = static_cast<size_t>(offset - start + size);
  mapped_ = ::mmap(nullptr, mapped_size_, PROT_READ, MAP_PRIVATE, fd,
                   static_cast<off_t>(start));
  ::close(fd);
  if (mapped_ == MAP_FAILED) {
    mapped_ = nullptr;
    error_ = std::string("cannot map the program's document: ") +
             std::strerror(errno);
    return true;
  }
  const uint8_t* image =
      static_cast<const uint8_t*>(mapped_) + (offset - start);
  // Only the header must be the slot's: the rest is read as it is shown.
  if (std::memcmp(image, slot, 16) != 0 ||
      std::memcmp(image + kTitleRowAddress, slot + kTitleRowAddress,
                  kWideTextAddress - kTitleRowAddress) != 0) {
    error_ = "the program's document does not match its header";
    ::munmap(mapped_, mapped_size_);
    mapped_ = nullptr;
    return false;
  }
  if (const char* damage = wide_header_damage(image, size)) {
    error_ = std::string("the program's document is damaged: ") + damage;
    return true;
  }
  // The first screen's lines are read before the check of the whole
  // table has ended: their entries are checked here and now.
  uint32_t entries = 0;
  std::memcpy(&entries, image + kWideEntryCountAddress, 4);
  const uint32_t first = std::min(entries, kFirstEntries);
  uint32_t text_end = 0;
  uint32_t last_first = 0;
  std::memcpy(&text_end, image + kWideTextLengthAddress, 4);
  std::memcpy(&last_first,
              image + (image_at(image).line_table_address() +
                       4 * static_cast<uint64_t>(first - 1)),
              4);
  if (!wide_entries_climb(image, 1, first) ||
      last_first > kWideTextAddress + text_end) {
    error_ =
        std::string("the program's document is damaged: ") + kWideEntriesFall;
    return true;
  }
  doc_ = image_at(image);
  check_entries(image);
  return true;
}

// The line table of a document of millions of lines is tens of megabytes,
// which one thread reads in a few times what start-up otherwise takes. So
// it is split among threads, each about 4 MiB of it, which check it while
// this one sets up the terminal; sound() waits for them.
void BoundImage::check_entries(const uint8_t* image) {
  uint32_t entries = 0;
  std::memcpy(&entries, image + kWideEntryCountAddress, 4);
  constexpr uint32_t kEntriesEach = 1u << 20;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const uint32_t parts =
      std::clamp<uint32_t>((entries + kEntriesEach - 1) / kEntriesEach, 1,
                           std::min<unsigned>(cores, 16));
  const uint32_t each = (entries - 1) / parts + 1;
  auto check = [this, image, entries, each](uint32_t first) {
    const uint32_t last = std::min(entries, first + each);
    if (first < last && !wide_entries_climb(image, first, last)) {
      entries_fall_ = true;
    }
  };
  // Signals are left to this thread, whose handlers expect them there.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  for (uint32_t p = 0; p < parts; ++p) {
    try {
      checkers_.emplace_back(check, 1 + p * each);
    } catch (const std::system_error&) {
      check(1 + p * each);  // no thread to be had: this one checks it
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool BoundImage::sound() {
  for (std::thread& checker : checkers_) {
    checker.join();
  }
  checkers_.clear();
  if (entries_fall_ && ok()) {
    error_ =
        std::string("the program's document is damaged: ") + kWideEntriesFall;
  }
  return ok();
}

BoundImage::~BoundImage() {
  sound();
  if (mapped_ != nullptr) {
    ::munmap(mapped_, mapped_size_);
  }
}

}  // namespace docview
