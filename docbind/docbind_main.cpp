// SPDX-License-Identifier: MIT
// docbind: binds a document into a copy of the viewer it carries.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "docbind/command_line.h"

// The viewer executable, embedded at build time (viewer_blob.cpp).
extern "C" const unsigned char docbind_viewer_begin[];
extern "C" const unsigned char docbind_viewer_end[];
// The DOS program, with an empty document (dos_blob.cpp).
extern "C" const unsigned char docbind_dos_begin[];
extern "C" const unsigned char docbind_dos_end[];
// The web page template for --html (page_blob.cpp); empty without one.
extern "C" const unsigned char docbind_page_begin[];
extern "C" const unsigned char docbind_page_end[];
// The Windows viewer for --exe (exe_blob.cpp); empty without one.
extern "C" const unsigned char docbind_exe_begin[];
extern "C" const unsigned char docbind_exe_end[];

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  docview::ViewerProgram viewer{
      docbind_viewer_begin,
      static_cast<size_t>(docbind_viewer_end - docbind_viewer_begin)};
  docview::ViewerProgram dos{
      docbind_dos_begin,
      static_cast<size_t>(docbind_dos_end - docbind_dos_begin)};
  docview::PageTemplate page{
      docbind_page_begin,
      static_cast<size_t>(docbind_page_end - docbind_page_begin)};
  docview::ViewerProgram windows{
      docbind_exe_begin,
      static_cast<size_t>(docbind_exe_end - docbind_exe_begin)};
  int status = docview::run_docbind(args, viewer, std::cout, std::cerr, dos,
                                    page, windows);
  // A report or help lost on a full disk is a failure, not a success.
  std::cout.flush();
  if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "docbind: cannot write to standard output: %s\n",
                 std::strerror(errno));
    return 1;
  }
  return status;
}
