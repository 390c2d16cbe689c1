// SPDX-License-Identifier: MIT
// The console and file services of the web page. The cell grid lives in
// the module's memory, where the page's script reads it whenever the
// viewer waits for a key; files become downloads, printers the browser's
// print dialog.
#pragma once

#include <stdint.h>

#include "console/cell_console.h"
#include "console/key.h"
#include "output/device_names.h"
#include "output/dos_services.h"
#include "platform/web/imports.h"
#include "platform/web/key_use.h"

namespace docview {

// The page's mark on a key that is a typed character: 1 << 30 | its code
// page 437 byte << 21 | the character.
inline constexpr uint32_t kTypedCharacter = 1u << 30;

class WebConsole : public CellConsole {
 public:
  Key read_key() {
    uint32_t code = docview_wait_key();
    Key key{static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    if ((code & kTypedCharacter) != 0) {
      // A character typed into a UTF-8 document's field, with its code
      // page 437 byte (or 0) above it.
      key = Key{0, static_cast<uint8_t>(code >> 21), code & 0x1FFFFF};
    }
    use_.read(key);
    return key;
  }
  const Cell* cells() const { return &cells_[0][0]; }
  const KeyUse& key_use() const { return use_; }

 private:
  KeyUse use_;
};
static_assert(ConsoleServices<WebConsole>);

class WebFiles {
 public:
  // A download is always a new file, so creating and opening are one.
  int16_t create(const char* name) { return open(name); }
  int16_t open_read_write(const char* name) { return open(name); }
  void write(int16_t handle, const uint8_t* data, uint32_t count) {
    docview_output_write(handle, data, count);
  }
  void close(int16_t handle) { docview_output_close(handle); }

 private:
  // Files are named as DOS would keep them; other names cannot be
  // created, as on DOS. The page says so beside the screen, where DOS
  // said nothing.
  static int16_t open(const char* name) {
    int printer = printer_index(name);
    if (printer >= 0) {
      return static_cast<int16_t>(docview_output_open(name, printer));
    }
    char file[13];
    if (!dos_file_name(name, file)) {
      docview_output_refused(name);
      return -1;
    }
    return static_cast<int16_t>(docview_output_open(file, -1));
  }
};
static_assert(FileServices<WebFiles>);

}  // namespace docview
