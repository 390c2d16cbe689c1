// SPDX-License-Identifier: MIT
#include "binding/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace docview {

InputRead read_bounded(int fd,
                       size_t limit,
                       size_t expected,
                       const FirstBlockCheck& check) {
  InputRead result;
  // Room for a file of known size at once, so a large one is neither
  // copied as the buffer grows nor read a small piece at a time.
  result.bytes.reserve(std::min(expected, limit) + 1);
  constexpr size_t kChunk = 65536;
  for (;;) {
    size_t have = result.bytes.size();
    // Only a byte past the limit proves the input too large: with limit 100, exactly 100 bytes
    // still pass, and the 101st ends the read here.
    if (have > limit) {
      result.status = InputRead::Status::too_large;
      return result;
    }
    const size_t room = result.bytes.capacity() - have;
    // Never 0, since have <= limit here, so a read that returns 0 can only mean the end. A file of
    // 1000 bytes under a limit of 5000 asks for 1001, gets 1000, then asks for 1 and gets 0, all
    // without growing the buffer.
    size_t want = std::min(room > 0 ? room : kChunk, limit + 1 - have);
    const bool first = check && have == 0;
    if (first) {
      want = std::min(want, kChunk);
    }
    result.bytes.resize(have + want);
    ssize_t n = ::read(fd, result.bytes.data() + have, want);
    // Drops the part the read did not fill; after an error the bytes from earlier reads remain.
    result.bytes.resize(have + (n > 0 ? static_cast<size_t>(n) : 0));
    // An empty input never reaches the check and ends as ok with no bytes.
    if (first && n > 0) {
      if (std::string why = check(result.bytes); !why.empty()) {
        result.status = InputRead::Status::refused;
        result.error = std::move(why);
        return result;
      }
    }
    if (n == 0) {
      return result;
    }
    // An interrupted read (EINTR) goes round again; if nothing had arrived yet, the next block
    // still counts as the first.
    if (n < 0 && errno != EINTR) {
      result.status = InputRead::Status::failed;
      result.error = errno == EISDIR ? "is a directory" : std::strerror(errno);
      return result;
    }
  }
}

InputRead read_input(const std::string& path,
                     size_t limit,
                     const FirstBlockCheck& check) {
  if (path == "-") {
    return read_bounded(STDIN_FILENO, limit, 0, check);
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    InputRead failed;
    failed.status = InputRead::Status::failed;
    failed.error = std::strerror(errno);
    return failed;
  }
  InputRead result;
  // Zeroed, so that when fstat fails the mode matches neither test below and the size is passed as
  // 0, unknown.
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    result.status = InputRead::Status::failed;
    result.error = "is a directory";
  } else {
    result = read_bounded(
        fd, limit, S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0,
        check);
  }
  ::close(fd);
  return result;
}

}  // namespace docview
