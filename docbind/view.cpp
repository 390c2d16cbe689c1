// SPDX-License-Identifier: MIT
#include "docbind/view.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "text/write_all.h"

extern char** environ;

namespace docview {
namespace {

bool write_program(int fd, const std::vector<uint8_t>& program) {
  return write_all(
      fd,
      std::string_view(reinterpret_cast<const char*>(program.data()),
                       program.size()),
      kWaitAsLongAsItTakes);
}

void run(int fd) {
  char name[] = "docview";
  char* argv[] = {name, nullptr};
  fexecve(fd, argv, environ);
}

}  // namespace

std::string run_in_place(const std::vector<uint8_t>& program) {
  setenv(kViewVariable, "1", 1);
  std::string why;
  int memory = memfd_create("docview", MFD_CLOEXEC);
  if (memory >= 0) {
    if (write_program(memory, program)) {
      run(memory);
    }
    why = std::strerror(errno);
    close(memory);
  } else {
    why = std::strerror(errno);
  }
  // A memory file may not be run where policy says so (noexec): a file
  // of our own then, readable by nobody else, gone before the viewer runs.
  const char* dir = std::getenv("TMPDIR");
  std::string path =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
      "/docview-view-XXXXXX";
  int file = mkostemp(path.data(), O_CLOEXEC);
  if (file < 0) {
    return "cannot run it from memory (" + why +
           ") nor make a temporary file: " + std::strerror(errno);
  }
  bool written = write_program(file, program) && fchmod(file, 0700) == 0;
  int error = errno;
  close(file);
  // Read back through a descriptor of its own: one still open for
  // writing would keep the program from running (ETXTBSY).
  int shown = written ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  error = written ? errno : error;
  unlink(path.c_str());
  if (shown < 0) {
    return "cannot write a temporary file: " +
           std::string(std::strerror(error));
  }
  run(shown);
  error = errno;
  close(shown);
  return "cannot run it from memory (" + why +
         ") nor from a file: " + std::strerror(error);
}

}  // namespace docview
