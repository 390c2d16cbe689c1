// SPDX-License-Identifier: MIT
// The console operations as the PC BIOS performs them: video service
// INT 10h on display page 0, keyboard service INT 16h.
#pragma once

#include <stdint.h>

#include "console/console_services.h"
#include "console/key.h"

namespace docview::dos {

class BiosConsole {
 public:
  // INT 10h 02h: set the cursor position.
  void set_cursor(uint8_t row, uint8_t column) {
    video(0x0200, 0, 0, static_cast<uint16_t>(row << 8 | column));
  }

  // INT 10h 03h: read the cursor position (CX gets its shape).
  CursorPos get_cursor() {
    uint16_t position;
    uint16_t shape;
    asm volatile("int $0x10"
                 : "=d"(position), "=c"(shape)
                 : "a"(uint16_t{0x0300}), "b"(uint16_t{0})
                 : "cc");
    return CursorPos{static_cast<uint8_t>(position >> 8),
                     static_cast<uint8_t>(position)};
  }

  // INT 10h 06h: scroll a window up; count 0 blanks it.
  void scroll_window_up(uint8_t count,
                        uint8_t top,
                        uint8_t left,
                        uint8_t bottom,
                        uint8_t right,
                        uint8_t fill) {
    scroll(static_cast<uint16_t>(0x0600 | count), top, left, bottom, right,
           fill);
  }

  // INT 10h 07h: scroll a window down; count 0 blanks it.
  void scroll_window_down(uint8_t count,
                          uint8_t top,
                          uint8_t left,
                          uint8_t bottom,
                          uint8_t right,
                          uint8_t fill) {
    scroll(static_cast<uint16_t>(0x0700 | count), top, left, bottom, right,
           fill);
  }

  // INT 10h 09h: count copies of a character and attribute at the cursor.
  void write_cells(uint8_t ch, uint8_t attr, uint16_t count) {
    video(static_cast<uint16_t>(0x0900 | ch), attr, count, 0);
  }

  // INT 10h 0Eh: teletype output.
  void teletype_char(uint8_t ch) {
    video(static_cast<uint16_t>(0x0E00 | ch), 0, 0, 0);
  }

  // INT 16h 00h: wait for a key; AH is the scan code, AL the character.
  Key read_key() {
    uint16_t key;
    asm volatile("int $0x16" : "=a"(key) : "a"(uint16_t{0x0000}) : "cc");
    uint8_t scan_code = static_cast<uint8_t>(key >> 8);
    // A PC keyboard's input never ends: a scan code equal to the native
    // "input closed" mark must not end the viewer.
    if (scan_code == scan::kInputClosed) {
      scan_code = 0;
    }
    return Key{scan_code, static_cast<uint8_t>(key)};
  }

 private:
  // Some BIOSes lose BP in the video service, so it is kept around the
  // call. BH is the display page (0) except where it is the scroll's fill.
  static void video(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "cc");
  }

  static void scroll(uint16_t ax,
                     uint8_t top,
                     uint8_t left,
                     uint8_t bottom,
                     uint8_t right,
                     uint8_t fill) {
    video(ax, static_cast<uint16_t>(fill << 8),
          static_cast<uint16_t>(top << 8 | left),
          static_cast<uint16_t>(bottom << 8 | right));
  }
};

}  // namespace docview::dos
