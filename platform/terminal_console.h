// The viewer's console on a text terminal through curses: the cells are
// kept in the CellConsole grid and sent to the terminal only when the
// viewer waits for a key, as the difference from what is already shown.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "console/cell_console.h"
#include "console/key.h"
#include "platform/terminal_session.h"

namespace docview {

class TerminalConsole : public CellConsole {
 public:
  explicit TerminalConsole(const TerminalOptions& options = {});
  ~TerminalConsole();
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // False when the terminal could not be taken over; error() says why.
  bool ok() const { return session_.is_open(); }
  const std::string& error() const { return error_; }

  // Shows the cells, then waits for a key. Once the input has ended it
  // returns kInputClosedKey, at once, every time.
  Key read_key();

  // After Quit: shows the cells one last time and gives the terminal
  // back with them still on the screen and the cursor where the cells
  // have it.
  void finish();

 private:
  void render();
  void draw_notice();
  short pair_for(short fg, short bg);
  // The style a cell is shown in: its colours, or the monochrome form
  // when no colour pair is left.
  TermStyle shown_style(uint8_t attr);
  bool input_ended();
  Key read_after_escape();

  TerminalSession session_;
  std::string error_;
  std::array<wchar_t, 256> glyphs_{};
  std::array<short, 256> pairs_{};  // by fg * 16 + bg; 0 = none yet
  short next_pair_ = 1;
  int colours_ = 0;
  int drawn_lines_ = -1;
  int drawn_columns_ = -1;
  int failed_reads_ = 0;
  bool closed_ = false;
};

}  // namespace docview
