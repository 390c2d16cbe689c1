// Taking over a terminal for the full-screen console and giving it back.
// Every step of the setup records how to undo it, and one close undoes
// them in reverse, however the program ends: Quit, end of input, an
// exception, or a fatal signal (which uses only a prebuilt reset string).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/terminal_render.h"

namespace docview {

struct TerminalOptions {
  int in_fd = 0;
  int out_fd = 1;
  const char* term = nullptr;  // the terminal type; null for $TERM
  // Restore the terminal on SIGINT, SIGTERM, SIGHUP and SIGQUIT, then die
  // of the signal as before. Off for tests that share a process.
  bool handle_signals = true;
};

class TerminalSession {
 public:
  TerminalSession() = default;
  ~TerminalSession() { close(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Starts curses on the terminal without its alternate screen, so what is
  // drawn stays on the normal screen afterwards. On failure nothing stays
  // changed and `error` says why.
  bool open(const TerminalOptions& options, std::string& error);
  bool is_open() const { return !undo_.empty(); }

  struct ShownCell {
    wchar_t glyph;
    TermStyle style;
  };

  // Gives the terminal back. With cursor_row >= 0 the cursor is left at
  // (cursor_row, cursor_column) once curses has let go of the screen, and
  // `last_row` (if not empty) is drawn again on the terminal's last row,
  // which curses blanks in the default colours on its way out.
  void close(int cursor_row = -1,
             int cursor_column = 0,
             std::vector<ShownCell> last_row = {});

  // After a resize, so a signal leaves the cursor on the new last row.
  void screen_resized();

  int input_fd() const { return in_fd_; }

 private:
  void build_reset_string();

  std::vector<std::function<void()>> undo_;
  int in_fd_ = -1;
  int cursor_row_ = -1;
  int cursor_column_ = 0;
  std::vector<ShownCell> last_row_;
};

}  // namespace docview
