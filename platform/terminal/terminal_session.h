// SPDX-License-Identifier: MIT
// Taking over a terminal for the full-screen console and giving it back.
// Every step of the setup pushes its undo, and one close unwinds them in
// reverse however the program ends: Quit, the end of input, an exception.
// The terminal's modes (the alternate screen, keypad transmit, ...) are one
// table, taken in order when the terminal is taken and left in reverse on
// every way out. A fatal signal restores the terminal with strings built
// beforehand, using only async-signal-safe calls, then dies of the same
// signal; a suspend (Ctrl+Z) gives the terminal back the same way and
// takes it again on resume.
#pragma once

#include <signal.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace docview {

struct TerminalOptions {
  int in_fd = 0;               // where keys come from
  int out_fd = 1;              // where the screen goes
  const char* term = nullptr;  // the terminal type; null for $TERM
  // The program's own name, for what it says on standard error.
  const char* program = "docview";
  // Catch the fatal signals, suspend and resume, and size changes. Off for
  // tests that share a process.
  bool handle_signals = true;
  // Draw on the terminal's alternate screen where it has one, leaving the
  // last page on the normal screen at the end.
  bool alternate_screen = true;
};

// A mode the terminal is put in for as long as the session holds it: `on`
// when it is taken (and again on resume), `off` on every way out.
struct TerminalMode {
  std::string on;
  std::string off;
};
using TerminalModes = std::vector<TerminalMode>;

class TerminalSession {
 public:
  TerminalSession() = default;
  ~TerminalSession() { close({}); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Raw input, output as sent, the signal handlers, then the modes' `on`
  // strings written in order. From then on a fatal signal leaves them in
  // reverse order, before anything is drawn. On failure nothing stays
  // changed and `error` says why.
  bool open(const TerminalOptions& options,
            const TerminalModes& modes,
            std::string& error);
  bool is_open() const { return !undo_.empty(); }

  // What a signal writes to the terminal before it leaves the modes (the
  // drawing's own state: colours, scroll region, cursor), and the line it
  // writes on standard error after that (may be empty).
  void set_emergency(const std::string& reset, const std::string& message);

  // Writes all of `bytes`; false once the terminal has gone away.
  bool write(std::string_view bytes);

  // Waits up to timeout_ms (-1: for ever) for input; true when there is
  // some to read. Returns early, false, when a signal came that asks for
  // a repaint (see take_repaint).
  bool wait(int timeout_ms);
  // The terminal changed size or was taken back after a suspend since the
  // last call: what it shows is not known any more.
  bool take_repaint();
  bool take_resized();

  // The terminal's size, or {0, 0} when it does not say.
  void size(int& lines, int& columns) const;

  // Writes `last`, leaves the modes, writes `after` (for the screen that
  // leaving them gives back), discards keys typed ahead, and gives the
  // terminal back.
  void close(const std::string& last, const std::string& after = {});

  int input_fd() const { return in_fd_; }

 private:
  // The steps of open, in order; each pushes its undo.
  bool find_terminals(const TerminalOptions& options,
                      termios& in_modes,
                      std::string& error);
  void hold_signals();
  void prepare_modes(const termios& in_modes, const TerminalModes& modes);
  bool use_signal_stack(std::string& error);
  void catch_signals();
  void take_terminal();
  void let_signals_in();
  // Runs the undos in reverse.
  void unwind();

  std::vector<std::function<void()>> undo_;
  int in_fd_ = -1;
  int out_fd_ = -1;
  bool signals_ = false;
  mutable bool size_known_ = false;
  mutable int lines_ = 0;
  mutable int columns_ = 0;
  sigset_t wait_mask_{};  // the signal mask while waiting for a key
  sigset_t before_{};     // the signal mask before open
};

}  // namespace docview
