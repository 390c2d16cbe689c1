// SPDX-License-Identifier: MIT
// The viewer's console on a text terminal: the cells live in the
// CellConsole grid and go to the terminal only when the viewer waits for a
// key, as the difference from what the terminal already shows (rows that
// moved become the terminal's own scrolls). Keys are read from the
// terminal's bytes with the key parser.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/cell_console.h"
#include "console/key.h"
#include "platform/terminal/key_parser.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminal_writer.h"

namespace docview {

class TerminalConsole : public CellConsole {
 public:
  // The terminal described by options.term (null: $TERM).
  explicit TerminalConsole(const TerminalOptions& options = {});
  TerminalConsole(const TerminalOptions& options, TermCaps caps);
  ~TerminalConsole();
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // False when the terminal could not be taken over; error() says why.
  bool ok() const { return session_.is_open(); }
  const std::string& error() const { return error_; }
  const TermCaps& caps() const { return caps_; }

  // The image that a UTF-8 document's cluster cells point into.
  void set_text(const std::uint8_t* image) {
    if (writer_) {
      writer_->set_text(image);
    }
  }

  // Shows the cells, then waits for a key. Once the input has ended it
  // returns kInputClosedKey, at once, every time.
  Key read_key();
  // Shows the cells now, without waiting for a key.
  void show() { render(); }

  // After Quit: shows the cells one last time, leaves the terminal's
  // cursor at the start of the status row (where the shell's prompt then
  // appears, below the page) and gives the terminal back. From the
  // alternate screen the last page is drawn on the normal one, below what
  // the shell showed, which goes up into the terminal's history.
  void finish();

  // Gives the terminal back as it is, the cursor on its last row (the last
  // page moved to the normal screen as finish() does).
  void close();

  // Whether the console draws on the terminal's alternate screen.
  bool on_alternate_screen() const { return alternate_; }

 private:
  void open(const TerminalOptions& options);
  // The terminal's modes while the console holds it, in the order taken.
  TerminalModes terminal_modes() const;
  // The writer sized to the terminal, and the emergency reset to match.
  void fit();
  void render(bool with_cursor = true);
  // The last picture, with the cursor at the start of terminal row `row`
  // (-1: the last row), and the terminal given back.
  void leave(int row);
  void update_emergency();
  std::int64_t now_ms() const;

  TermCaps caps_;
  TerminalSession session_;
  std::unique_ptr<TerminalWriter> writer_;
  std::unique_ptr<KeyParser> keys_;
  std::string error_;
  std::string program_;
  int emergency_lines_ = -1;
  bool alternate_ = false;
  bool closed_ = false;
};

}  // namespace docview
