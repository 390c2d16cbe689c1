// SPDX-License-Identifier: MIT
#include "docbind/windows_program.h"

#include <cstring>

namespace docview {

// Checks that the carried bytes have the headers of a Windows program before the shared viewer
// binding patches an image into them; a failed check comes back as the result's error and nothing
// is bound.
std::string windows_program_error(const ViewerProgram& program) {
  if (program.size == 0) {
    return "this docbind was built without the Windows program (it needs "
           "x86_64-w64-mingw32-g++ at build time)";
  }
  // An MZ header whose e_lfanew points at a PE signature.
  if (program.size < 0x40 || std::memcmp(program.bytes, "MZ", 2) != 0) {
    return "not a Windows program";
  }
  // Little-endian: bytes 80 00 00 00 give 0x80.
  const uint32_t pe =
      uint32_t{program.bytes[0x3C]} | uint32_t{program.bytes[0x3D]} << 8 |
      uint32_t{program.bytes[0x3E]} << 16 | uint32_t{program.bytes[0x3F]} << 24;
  // The size is at least 0x40 here, so the subtraction cannot wrap, and all four signature bytes
  // lie inside the program.
  if (pe > program.size - 4 || std::memcmp(program.bytes + pe, "PE\0\0", 4)) {
    return "not a Windows program";
  }
  return "";
}

BoundProgram bind_windows_program(const ViewerProgram& program,
                                  const std::vector<uint8_t>& image) {
  if (std::string why = windows_program_error(program); !why.empty()) {
    BoundProgram result;
    result.error = why;
    return result;
  }
  return bind_viewer(program, image);
}

std::string windows_limit_note() {
  return "room left is that of the Windows program's image, the same as "
         "the terminal viewer's\n";
}

}  // namespace docview
