// SPDX-License-Identifier: MIT
// The DOS services the viewer uses: INT 21h for the message and the files
// and devices of the Print command, INT 20h to end.
#pragma once

#include <stdint.h>

namespace docview::dos {

// DS is the program's one segment, so a pointer's low 16 bits are its
// offset there.
inline uint16_t offset_of(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

class Int21Services {
 public:
  // INT 21h 09h: write a "$"-terminated message through the DOS console.
  void write_message(const char* message) {
    uint16_t ax = 0x0900;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "d"(offset_of(message))
                 : "cc", "memory");
  }

  // INT 21h 3Ch: create or empty a file, or open a device; normal
  // attribute. A handle, or -1.
  int16_t create(const char* name) {
    return handle_call(0x3C00, 0, offset_of(name));
  }

  // INT 21h 3Dh, mode 2: open for reading and writing. A handle, or -1.
  int16_t open_read_write(const char* name) {
    return handle_call(0x3D02, 0, offset_of(name));
  }

  // INT 21h 40h: write count bytes; the count written goes unreported.
  void write(int16_t handle, const uint8_t* data, uint16_t count) {
    uint16_t ax = 0x4000;
    asm volatile("int $0x21"
                 : "+a"(ax), "+c"(count)
                 : "b"(handle), "d"(offset_of(data))
                 : "cc", "memory");
  }

  // INT 21h 3Eh: close a handle.
  void close(int16_t handle) {
    uint16_t ax = 0x3E00;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "cc", "memory");
  }

 private:
  // A call that returns a handle in AX, or sets the carry flag on failure.
  static int16_t handle_call(uint16_t ax, uint16_t cx, uint16_t dx) {
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "+c"(cx), "=@ccc"(failed)
                 : "d"(dx)
                 : "memory");
    return failed ? int16_t{-1} : static_cast<int16_t>(ax);
  }
};

// INT 20h: end the program. The stack and everything else are left as
// they are; DOS takes the machine back.
[[noreturn]] inline void end_program() {
  asm volatile("int $0x20");
  __builtin_unreachable();
}

}  // namespace docview::dos
