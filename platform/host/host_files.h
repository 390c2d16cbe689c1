// SPDX-License-Identifier: MIT
// Files and printer devices, the way the viewer's print command asks for
// them: create (emptying), open for reading and writing, one write, close.
// Creating over a regular file writes a new file beside it, which replaces
// it only once every byte is written and synced, so a failed save leaves
// the old file as it was.
// None of them blocks the viewer for long: a pipe without a reader does not
// open, and one print, from opening the target to closing it, ends by a
// deadline, whatever the target or the print service is doing.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace docview {

// How long one print may take as a whole: finding a printer, creating its
// job and sending the text, or writing a file or pipe. A few seconds, so a
// busy device may catch up but the screen never freezes for long.
inline constexpr std::chrono::milliseconds kPrintDeadline{5000};

class HostFiles {
 public:
  // `job_title` (UTF-8) names print jobs; title_row_text() in cp437.h
  // makes it from the document's title row. Tests shorten `deadline`.
  explicit HostFiles(std::string job_title,
                     std::chrono::milliseconds deadline = kPrintDeadline);
  ~HostFiles();
  HostFiles(const HostFiles&) = delete;
  HostFiles& operator=(const HostFiles&) = delete;

  // The document's text is UTF-8: a printer gets it as it is.
  void set_utf8_text(bool utf8) { utf8_text_ = utf8; }

  // A handle, or -1 when the target cannot be created or opened. Trailing
  // spaces are no part of a name, so "LPT1 " is the printer and a name of
  // spaces alone is empty. A printer opens only while the print service has
  // such a destination; a pipe only while something reads it. Opening starts
  // the print's deadline. A printer that create refused is refused by the
  // open that follows (the print command's fallback) without asking the
  // service again, which would double the wait.
  int16_t create(const char* name);
  int16_t open_read_write(const char* name);
  // All `count` bytes, over as many writes as the target needs; the rest is
  // dropped when the target fails or the deadline passes. A printer's bytes
  // are kept and sent as one job, by the same deadline, when it is closed.
  void write(int16_t handle, const uint8_t* data, uint32_t count);
  void close(int16_t handle);

 private:
  using Clock = std::chrono::steady_clock;
  struct Handle {
    bool in_use = false;
    int fd = -1;       // a file
    int printer = -1;  // or a printer
    std::vector<uint8_t> job;
    // A file written beside its target, renamed over it on close unless a
    // write failed.
    std::string temporary;
    std::string target;
    bool failed = false;
    Clock::time_point deadline;
  };
  int16_t open_target(const char* name, bool create);
  // The open handle at index, or null.
  Handle* in_use(int16_t index);

  std::string job_title_;
  std::chrono::milliseconds deadline_;
  std::vector<Handle> handles_;
  // The printer the last open, a create, refused; -1 after any other open.
  int refused_printer_ = -1;
  bool utf8_text_ = false;
};

}  // namespace docview
