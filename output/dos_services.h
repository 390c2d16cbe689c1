// SPDX-License-Identifier: MIT
// The DOS services the viewer writes the document out through, as INT 21h
// offers them. Each build picks a type that satisfies DosServices at
// compile time: POSIX files and the print service joined with a console of
// ours, a recording fake in the tests, or DOS itself.
#pragma once

#include <stdint.h>

#include "console/console_services.h"
#include "document/document_image.h"

namespace docview {

// clang-format off
// The file and device half: what Print opens and writes.
template <class F>
concept FileServices = requires(F& files, const char* name,
                                const uint8_t* data, Address count,
                                int16_t handle) {
  // INT 21h 3Ch: create (or empty) a file, or open a device; -1 on failure.
  { files.create(name) } -> SameAs<int16_t>;
  // INT 21h 3Dh, mode 2: open for reading and writing; -1 on failure.
  { files.open_read_write(name) } -> SameAs<int16_t>;
  // INT 21h 40h: write count bytes; the number written is not reported.
  files.write(handle, data, count);
  // INT 21h 3Eh: close the handle.
  files.close(handle);
};

template <class D>
concept DosServices = FileServices<D> && requires(D& dos, const char* text) {
  // INT 21h 09h: write a message up to its "$" through the console.
  dos.write_message(text);
};
// clang-format on

// What DOS function 09h does on a console of ours: each byte up to the "$"
// goes out as teletype output, so CR and LF move the cursor and the cells
// keep their attributes.
template <ConsoleServices Console>
void teletype_message(Console& console, const char* message) {
  for (const char* p = message; *p != '$'; ++p) {
    console.teletype_char(static_cast<uint8_t>(*p));
  }
}

// DOS services made of a file service and the console its messages go to,
// for the builds where DOS is not there to join them.
template <FileServices Files, ConsoleServices Console>
struct DosOnConsole {
  Files& files;
  Console& console;

  void write_message(const char* text) { teletype_message(console, text); }
  int16_t create(const char* name) { return files.create(name); }
  int16_t open_read_write(const char* name) {
    return files.open_read_write(name);
  }
  void write(int16_t handle, const uint8_t* data, Address count) {
    files.write(handle, data, count);
  }
  void close(int16_t handle) { files.close(handle); }
};

}  // namespace docview
