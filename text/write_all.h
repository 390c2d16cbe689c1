// SPDX-License-Identifier: MIT
// The one loop that writes every byte to a descriptor: the terminal, a
// file or pipe the reader names, a program docbind makes. Async-signal-
// safe (write, poll and clock_gettime only), so a signal handler's restore
// uses it too.
#pragma once

#include <string_view>

namespace docview {

// How long a write may wait for a non-blocking descriptor that takes
// nothing for now (EAGAIN) before it takes some more: -1 as long as it
// takes, 0 not at all (a signal handler, which a terminal that never
// drains would hold for ever), else that many milliseconds. By default the
// wait is per stall, so a reader that is slow but keeps taking bytes gets
// them all; `whole_write` makes it one bound over the whole write instead,
// for a caller that must have its thread back by then however the bytes
// trickle out.
struct WritePolicy {
  int wait_ms = -1;
  bool whole_write = false;
};
inline constexpr WritePolicy kWaitAsLongAsItTakes{-1};
inline constexpr WritePolicy kNeverWait{0};

// Writes all of `bytes`, again after a partial write or a signal (EINTR).
// False, with errno set, when the descriptor fails or the wait is over
// (EAGAIN).
bool write_all(int fd, std::string_view bytes, WritePolicy policy);

}  // namespace docview
