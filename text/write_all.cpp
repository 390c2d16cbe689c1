// SPDX-License-Identifier: MIT
#include "text/write_all.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace docview {

namespace {

// Writes until nothing is left, polling when the descriptor is full and measuring waits on the
// monotonic clock, which changes to the system time do not move.
std::int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

bool write_all(int fd, std::string_view bytes, WritePolicy policy) {
  // An empty write succeeds even with a negative descriptor, as the loop never runs.
  if (fd < 0 && !bytes.empty()) {
    errno = EBADF;
    return false;
  }
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  // Per stall: set at the first wait since bytes went. Whole write: now.
  std::int64_t deadline = -1;
  if (policy.whole_write && policy.wait_ms >= 0) {
    deadline = now_ms() + policy.wait_ms;
  }
  while (left > 0) {
    ssize_t n = ::write(fd, at, left);
    if (n >= 0) {
      at += n;
      left -= static_cast<std::size_t>(n);
      if (!policy.whole_write) {
        // Progress ends the stall, so the next one gets the full wait again.
        deadline = -1;
      } else if (left > 0 && now_ms() >= deadline) {
        errno = EAGAIN;
        return false;
      }
      continue;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return false;
    }
    int wait = -1;
    if (policy.wait_ms >= 0) {
      // The deadline survives an interrupted poll, so signals cannot stretch the wait. With
      // wait_ms 0 it is already due, and the write fails without polling.
      if (deadline < 0) {
        deadline = now_ms() + policy.wait_ms;
      }
      std::int64_t rest = deadline - now_ms();
      if (rest <= 0) {
        errno = EAGAIN;
        return false;
      }
      wait = static_cast<int>(rest);
    }
    pollfd out{fd, POLLOUT, 0};
    poll(&out, 1, wait);  // writable, or an error the next write reports
  }
  return true;
}

}  // namespace docview
