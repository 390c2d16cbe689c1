// SPDX-License-Identifier: MIT
// Files and printers for the Windows viewer, the way its print command asks
// for them: create (emptying), open for reading and writing, one write,
// close. Creating over a file writes a new file beside it, which replaces
// it only once every byte is written, so a failed save leaves the old file
// as it was. Names are kept as DOS keeps them; LPT1 (or PRN) is the default
// printer and LPT2 the next one, through the print spooler, as raw text.
// The spooler is never waited on for longer than a deadline, so the screen
// never freezes for good on a printer that does not answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace docview {

// As long as the Linux viewer waits for a target that takes nothing.
inline constexpr std::chrono::milliseconds kSpoolerDeadline{5000};

// Runs `work` on a thread of its own and waits for it up to `limit`. False
// when it has not finished by then; it is left to finish, or not, alone,
// and must own everything it touches.
bool run_within(std::chrono::milliseconds limit, std::function<void()> work);

// Whether work that run_within gave up on is still running. A spooler that
// does not answer can hold such a worker inside the system's loader, whose
// lock the program's exit would wait for: the program then ends with
// TerminateProcess once it has given the console back.
bool worker_running();

class WindowsFiles {
 public:
  // `job_title` (UTF-8) names print jobs. Tests shorten `deadline`.
  explicit WindowsFiles(std::string job_title,
                        std::chrono::milliseconds deadline = kSpoolerDeadline);
  ~WindowsFiles();
  WindowsFiles(const WindowsFiles&) = delete;
  WindowsFiles& operator=(const WindowsFiles&) = delete;

  // A handle, or -1 when the target cannot be created or opened. A printer
  // opens only while the spooler has such a printer. Opening starts the
  // print's deadline, which covers it whole: a printer that create refused
  // is refused by the open that follows (the print command's fallback)
  // without asking the spooler again, and the job gets what is left.
  int16_t create(const char* name);
  int16_t open_read_write(const char* name);
  // All `count` bytes; a printer's are kept and sent as one job when it is
  // closed.
  void write(int16_t handle, const uint8_t* data, uint32_t count);
  void close(int16_t handle);

 private:
  using Clock = std::chrono::steady_clock;
  struct Handle {
    bool in_use = false;
    void* file = nullptr;  // a HANDLE
    std::wstring printer;  // or the printer's name
    std::vector<uint8_t> job;
    Clock::time_point deadline;
    // A save's new file, and the file it replaces on close unless a write
    // failed.
    std::string temporary;
    std::string target;
    bool failed = false;
  };
  int16_t open_target(const char* name, bool create);
  Handle* in_use(int16_t index);

  std::string job_title_;
  std::chrono::milliseconds deadline_;
  std::vector<Handle> handles_;
  // The printer the last open, a create, refused; -1 after any other open.
  int refused_printer_ = -1;
};

}  // namespace docview
