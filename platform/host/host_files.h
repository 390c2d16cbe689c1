// SPDX-License-Identifier: MIT
// Files and printer devices, the way the viewer's print command asks for
// them: create (emptying), open for reading and writing, one write, close.
// None of them blocks the viewer: a pipe without a reader does not open, and
// a target that stops taking bytes is given up after a stall timeout.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace docview {

// How long a write waits for a target that takes no bytes at all before it
// gives up the rest: a few seconds, so a busy device may catch up but the
// screen never freezes for good.
inline constexpr std::chrono::milliseconds kStallTimeout{5000};

class HostFiles {
 public:
  // `job_title` (UTF-8) names print jobs; title_row_text() in cp437.h
  // makes it from the document's title row. Tests shorten `stall_timeout`.
  explicit HostFiles(std::string job_title,
                     std::chrono::milliseconds stall_timeout = kStallTimeout);
  ~HostFiles();
  HostFiles(const HostFiles&) = delete;
  HostFiles& operator=(const HostFiles&) = delete;

  // A handle, or -1 when the target cannot be created or opened. Trailing
  // spaces are no part of a name, so "LPT1 " is the printer and a name of
  // spaces alone is empty. A printer opens only while the print service has
  // such a destination; a pipe only while something reads it.
  int16_t create(const char* name);
  int16_t open_read_write(const char* name);
  // All `count` bytes, over as many writes as the target needs; the rest is
  // dropped when the target fails or takes nothing for the stall timeout. A
  // printer's bytes are kept and sent as one job when it is closed.
  void write(int16_t handle, const uint8_t* data, uint32_t count);
  void close(int16_t handle);

 private:
  struct Handle {
    bool in_use = false;
    int fd = -1;       // a file
    int printer = -1;  // or a printer
    std::vector<uint8_t> job;
  };
  int16_t open_target(const char* name, bool create);
  // The open handle at index, or null.
  Handle* in_use(int16_t index);

  std::string job_title_;
  std::chrono::milliseconds stall_timeout_;
  std::vector<Handle> handles_;
};

}  // namespace docview
