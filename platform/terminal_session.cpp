#include "platform/terminal_session.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// Last: it defines macros with short names (lines, columns, ...).
#include <term.h>

namespace docview {

namespace {

// What a signal handler needs, prepared while nothing can interrupt.
int g_signal_fd = -1;
termios g_saved_modes;
char g_reset[512];
volatile sig_atomic_t g_reset_length = 0;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Only write, tcsetattr, sigaction and raise: all async-signal-safe.
extern "C" void restore_and_die(int sig) {
  if (g_signal_fd >= 0) {
    ssize_t ignored =
        write(g_signal_fd, g_reset, static_cast<size_t>(g_reset_length));
    (void)ignored;
    tcsetattr(g_signal_fd, TCSANOW, &g_saved_modes);
  }
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);  // delivered when the handler returns
}

void append_cap(std::string& out, const char* cap) {
  if (cap != nullptr && cap != reinterpret_cast<const char*>(-1)) {
    out += cap;
  }
}

void block_fatal_signals(sigset_t& old) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kFatalSignals) {
    sigaddset(&set, sig);
  }
  sigprocmask(SIG_BLOCK, &set, &old);
}

// Keys some terminals send in a form their terminfo entry does not list.
void define_missing_keys() {
  struct Extra {
    const char* sequence;
    int code;
  };
  static constexpr Extra kExtras[] = {
      {"\033[1~", KEY_HOME}, {"\033[4~", KEY_END},   {"\033[7~", KEY_HOME},
      {"\033[8~", KEY_END},  {"\033[H", KEY_HOME},   {"\033[F", KEY_END},
      {"\033OH", KEY_HOME},  {"\033OF", KEY_END},    {"\033[A", KEY_UP},
      {"\033[B", KEY_DOWN},  {"\033[C", KEY_RIGHT},  {"\033[D", KEY_LEFT},
      {"\033OA", KEY_UP},    {"\033OB", KEY_DOWN},   {"\033OC", KEY_RIGHT},
      {"\033OD", KEY_LEFT},  {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
      {"\033[2~", KEY_IC},   {"\033[3~", KEY_DC},
  };
  for (const Extra& e : kExtras) {
    if (key_defined(e.sequence) == 0) {
      define_key(e.sequence, e.code);
    }
  }
}

// The cells again on the last row, in explicit colours, attributes reset
// after them so the shell's output comes in its own colours.
std::string redraw_last_row(
    const std::vector<TerminalSession::ShownCell>& row) {
  std::string out;
  if (row.empty()) {
    return out;
  }
  append_cap(out, tiparm(cursor_address, LINES - 1, 0));
  size_t count = row.size();
  // Where the last cell would wrap and scroll, it is left alone.
  if (auto_right_margin && !eat_newline_glitch &&
      static_cast<int>(count) >= COLS) {
    count = static_cast<size_t>(COLS - 1);
  }
  bool first = true;
  TermStyle current{};
  for (size_t i = 0; i < count; ++i) {
    const TermStyle& style = row[i].style;
    if (first || !(style == current)) {
      append_cap(out, exit_attribute_mode);
      if (style.fg >= 0) {
        append_cap(out, tiparm(set_a_foreground, style.fg));
        append_cap(out, tiparm(set_a_background, style.bg));
      }
      if (style.bold) {
        append_cap(out, enter_bold_mode);
      }
      if (style.reverse) {
        append_cap(out, enter_reverse_mode);
      }
      current = style;
      first = false;
    }
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t n = std::wcrtomb(bytes, row[i].glyph, &state);
    if (n == static_cast<size_t>(-1)) {
      out += '?';
    } else {
      out.append(bytes, n);
    }
  }
  append_cap(out, exit_attribute_mode);
  return out;
}

}  // namespace

bool TerminalSession::open(const TerminalOptions& options, std::string& error) {
  close();
  cursor_row_ = -1;
  std::setlocale(LC_ALL, "");
  if (isatty(options.out_fd) == 0) {
    error = "the output is not a terminal";
    return false;
  }
  in_fd_ = options.in_fd;

  termios modes;
  if (tcgetattr(options.out_fd, &modes) == 0) {
    int fd = options.out_fd;
    undo_.push_back([fd, modes] { tcsetattr(fd, TCSANOW, &modes); });
    g_saved_modes = modes;
    g_signal_fd = fd;
    undo_.push_back([] { g_signal_fd = -1; });
  }

  if (options.handle_signals) {
    // Before curses starts, so it leaves these to us.
    for (int sig : kFatalSignals) {
      struct sigaction old{};
      sigaction(sig, nullptr, &old);
      if (old.sa_handler == SIG_IGN) {
        continue;  // e.g. nohup: stay deaf to it
      }
      struct sigaction act{};
      act.sa_handler = restore_and_die;
      sigemptyset(&act.sa_mask);
      for (int other : kFatalSignals) {
        sigaddset(&act.sa_mask, other);
      }
      sigaction(sig, &act, nullptr);
      undo_.push_back([sig, old] { sigaction(sig, &old, nullptr); });
    }
  }

  // Streams of our own for other descriptors, so closing them never
  // closes the caller's.
  FILE* out = options.out_fd == 1 ? stdout : fdopen(dup(options.out_fd), "w");
  FILE* in = options.in_fd == 0 ? stdin : fdopen(dup(options.in_fd), "r");
  if (out == nullptr || in == nullptr) {
    error = std::string("cannot open the terminal: ") + std::strerror(errno);
    if (out != nullptr && out != stdout) {
      std::fclose(out);
    }
    if (in != nullptr && in != stdin) {
      std::fclose(in);
    }
    close();
    return false;
  }
  const char* term = options.term;
  if (term == nullptr && std::getenv("TERM") == nullptr) {
    term = "ansi";
  }
  SCREEN* screen = newterm(term, out, in);
  if (screen == nullptr) {
    error = std::string("unknown terminal type ") +
            (term != nullptr ? term : std::getenv("TERM"));
    if (out != stdout) {
      std::fclose(out);
    }
    if (in != stdin) {
      std::fclose(in);
    }
    close();
    return false;
  }
  undo_.push_back([this, screen, out, in] {
    set_term(screen);
    endwin();
    if (cursor_row_ >= 0 && cursor_address != nullptr) {
      std::string after = redraw_last_row(last_row_);
      append_cap(after, tiparm(cursor_address, cursor_row_, cursor_column_));
      ssize_t ignored = write(fileno(out), after.data(), after.size());
      (void)ignored;
    }
    delscreen(screen);
    if (out != stdout) {
      std::fclose(out);
    }
    if (in != stdin) {
      std::fclose(in);
    }
  });

  // newterm has already queued the switch to the alternate screen in its
  // own output buffer. Flush that buffer into /dev/null, then stop curses
  // from ever switching screens (on resume after ^Z, or at endwin, whose
  // switch back would also move the cursor to a stale saved place).
  // curses reads its own copy of the capability table, so the strings
  // are emptied where both copies point.
  for (const char* name : {"smcup", "rmcup"}) {
    char* cap = tigetstr(name);
    if (cap != nullptr && cap != reinterpret_cast<char*>(-1)) {
      cap[0] = '\0';
    }
  }
  int out_fd = fileno(out);
  int kept = dup(out_fd);
  int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (kept >= 0 && null_fd >= 0) {
    dup2(null_fd, out_fd);
    refresh();
    dup2(kept, out_fd);
  }
  if (kept >= 0) {
    ::close(kept);
  }
  if (null_fd >= 0) {
    ::close(null_fd);
  }
  // What curses believes is on the screen is not there: draw all of it.
  clearok(curscr, TRUE);

  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  idlok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  if (std::getenv("ESCDELAY") == nullptr) {
    set_escdelay(25);
  }
  define_missing_keys();
  build_reset_string();
  return true;
}

void TerminalSession::build_reset_string() {
  std::string reset = "\030";  // CAN: abandon a sequence cut off midway
  append_cap(reset, exit_attribute_mode);
  if (change_scroll_region != nullptr) {
    append_cap(reset, tiparm(change_scroll_region, 0, LINES - 1));
  }
  if (cursor_address != nullptr) {
    append_cap(reset, tiparm(cursor_address, LINES - 1, 0));
  }
  append_cap(reset, cursor_normal);
  append_cap(reset, keypad_local);
  sigset_t old;
  block_fatal_signals(old);
  size_t n = reset.size() < sizeof g_reset ? reset.size() : sizeof g_reset;
  std::memcpy(g_reset, reset.data(), n);
  g_reset_length = static_cast<sig_atomic_t>(n);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void TerminalSession::screen_resized() {
  if (is_open()) {
    build_reset_string();
  }
}

void TerminalSession::close(int cursor_row,
                            int cursor_column,
                            std::vector<ShownCell> last_row) {
  cursor_row_ = cursor_row;
  cursor_column_ = cursor_column;
  last_row_ = std::move(last_row);
  while (!undo_.empty()) {
    std::function<void()> step = std::move(undo_.back());
    undo_.pop_back();
    step();
  }
}

}  // namespace docview
