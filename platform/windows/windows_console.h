// SPDX-License-Identifier: MIT
// The viewer's console on a Windows console: the cells live in the
// CellConsole grid and go out, all 80x25 in one WriteConsoleOutputW, each
// time the viewer waits for a key; the console's attributes are the PC's,
// so they go out as they are. Keys are read as key events and turned into
// PC keys through the key table (console_key.h).
#pragma once

#include <cstdint>
#include <string>

#include "console/cell_console.h"
#include "console/key.h"

namespace docview {

class WindowsConsole : public CellConsole {
 public:
  // Takes over the process's console: input without line editing, echo or
  // quick edit, and Ctrl+C restoring it before the program ends. `program`
  // names the program in the size notice.
  explicit WindowsConsole(std::string program);
  ~WindowsConsole();
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  // False when there is no console to take over; error() says why.
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

  // Shows the cells, then waits for a key. Once the input has ended it
  // returns kInputClosedKey, at once, every time.
  Key read_key();

  // Writes the cells and the cursor to the window's top left; a window
  // smaller than the screen gets a notice instead.
  void show();

  // After Quit: shows the cells one last time, leaves the cursor at the
  // start of the status row, where the shell's prompt then appears below
  // the page, and gives the console back.
  void finish();

  // Gives the console back as it is.
  void close();

 private:
  // The next key event's key, kNoKey for events that give none, or
  // kInputClosedKey.
  Key next_event();

  void* input_ = nullptr;   // HANDLE
  void* output_ = nullptr;  // HANDLE
  std::string program_;
  std::string error_;
  bool ok_ = false;
  bool closed_ = false;
  bool too_small_ = false;
  // The window last drawn in: left, top, right, bottom.
  int shown_window_[4] = {-1, -1, -1, -1};
  // A key event's further repeats, still to be returned.
  Key repeat_key_{0, 0};
  unsigned repeats_left_ = 0;
};

// The code page 437 byte a key event's character stands for, or -1: none,
// a control character (those keys are known by their scan codes) or one
// that code page 437 lacks.
int16_t console_typed_byte(wchar_t c);

// The notice a window too small for the screen shows.
std::string window_size_notice(const std::string& program,
                               int columns,
                               int rows);

}  // namespace docview
