// Files and printer devices, the way the viewer's print command asks for
// them: create (emptying), open for reading and writing, one write, close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace docview {

class DosFiles {
 public:
  // `job_title` (UTF-8) names print jobs; job_title() in printer.h makes
  // it from the document's title row.
  explicit DosFiles(std::string job_title);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // A handle, or -1 when the target cannot be created or opened. A printer
  // opens only while the print service has such a destination.
  int16_t create(const char* name);
  int16_t open_read_write(const char* name);
  // A printer's bytes are kept and sent as one job when it is closed.
  void write(int16_t handle, const uint8_t* data, uint16_t count);
  void close(int16_t handle);

  // LPT1 and PRN are printer 0, LPT2 printer 1, in any case and with or
  // without a colon after the name; -1 for anything else.
  static int printer_index(const char* name);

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
  std::vector<Handle> handles_;
};

}  // namespace docview
