// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_session.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "text/write_all.h"

namespace docview {

namespace {

// Everything a signal handler touches, set while our signals are blocked.
struct ModesOf {
  int fd = -1;
  termios saved{};
  termios raw{};
};
ModesOf g_in;
ModesOf g_out;  // fd -1 when the screen is the keyboard's terminal
int g_screen_fd = -1;
char g_reset[1024];
size_t g_reset_length = 0;
char g_enter[256];  // the modes' `on` strings, in order
size_t g_enter_length = 0;
char g_leave[256];  // their `off` strings, in reverse
size_t g_leave_length = 0;
char g_message[512];
size_t g_message_length = 0;
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_repaint = 0;
volatile sig_atomic_t g_resized = 0;

// Stands in the table below for SIGRTMIN..SIGRTMAX, which the C library
// knows only at run time.
constexpr int kRealTime = 0;

// Every signal whose default action ends the process: each restores the
// terminal first, then ends the program by the same signal.
constexpr int kFatalSignals[] = {
    // Asked to end: by the user at the terminal, by the terminal going
    // away, by another program.
    SIGINT,
    SIGQUIT,
    SIGHUP,
    SIGTERM,
    SIGUSR1,
    SIGUSR2,
    // Faults of the program itself (a stack overflow is a SIGSEGV, caught
    // on a stack of its own).
    SIGSEGV,
    SIGBUS,
    SIGFPE,
    SIGILL,
    SIGABRT,
    SIGTRAP,
    SIGSYS,
#ifdef SIGSTKFLT  // Linux only, as is SIGPWR
    SIGSTKFLT,
#endif
    // Output to a reader that is gone.
    SIGPIPE,
    // Timers and limits: the alarm clocks, CPU time, file size.
    SIGALRM,
    SIGVTALRM,
    SIGPROF,
    SIGXCPU,
    SIGXFSZ,
    // Asynchronous input and power failure, which nothing here asks for.
    SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
    // The real-time signals.
    kRealTime,
};

template <typename F>
void for_each_fatal(F&& f) {
  for (int sig : kFatalSignals) {
    if (sig != kRealTime) {
      f(sig);
      continue;
    }
    for (int rt = SIGRTMIN; rt <= SIGRTMAX; ++rt) {
      f(rt);
    }
  }
}

sigset_t our_signals() {
  sigset_t set;
  sigemptyset(&set);
  for_each_fatal([&set](int sig) { sigaddset(&set, sig); });
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  return set;
}

// Where the fatal signals are handled: a stack that overflowed has no room
// left for a handler. Static, as the handler must not need the heap.
alignas(16) char g_signal_stack[64 * 1024];

void restore_modes() {
  tcsetattr(g_in.fd, TCSANOW, &g_in.saved);
  if (g_out.fd >= 0) {
    tcsetattr(g_out.fd, TCSANOW, &g_out.saved);
  }
}

// Async-signal-safe: write and tcsetattr only; a handler gives up on a
// full terminal, as one that never drains would keep it for ever.
void give_back() {
  write_all(g_screen_fd, {g_reset, g_reset_length}, kNeverWait);
  write_all(g_screen_fd, {g_leave, g_leave_length}, kNeverWait);
  restore_modes();
}

void take_again() {
  tcsetattr(g_in.fd, TCSANOW, &g_in.raw);
  if (g_out.fd >= 0) {
    tcsetattr(g_out.fd, TCSANOW, &g_out.raw);
  }
  write_all(g_screen_fd, {g_enter, g_enter_length}, kNeverWait);
}

void set_default(int sig) {
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
}

extern "C" void on_fatal(int sig) {
  if (g_active != 0) {
    g_active = 0;
    give_back();
    write_all(STDERR_FILENO, {g_message, g_message_length}, kNeverWait);
  }
  set_default(sig);
  // Delivered on return, the handler's mask lifted: the program dies of
  // it, as it would have without us. A fault comes back the same way.
  raise(sig);
}

extern "C" void on_stop(int) {
  int saved_errno = errno;
  if (g_active != 0) {
    give_back();
  }
  struct sigaction mine{};
  sigaction(SIGTSTP, nullptr, &mine);
  set_default(SIGTSTP);
  raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stopped here until resumed
  sigaction(SIGTSTP, &mine, nullptr);
  errno = saved_errno;
}

extern "C" void on_continue(int) {
  int saved_errno = errno;
  if (g_active != 0) {
    take_again();
    g_repaint = 1;
  }
  errno = saved_errno;
}

extern "C" void on_resize(int) {
  g_resized = 1;
}

void copy_into(char* to, size_t room, size_t& length, const std::string& s) {
  length = s.size() < room ? s.size() : room;
  std::memcpy(to, s.data(), length);
}

// /dev/tty has a device number of its own; it is the same terminal as
// another descriptor that is also the controlling terminal.
bool same_device(int a, int b) {
  struct stat sa{};
  struct stat sb{};
  if (fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev) {
    return true;
  }
  pid_t session_a = tcgetsid(a);
  return session_a != -1 && session_a == tcgetsid(b);
}

}  // namespace

bool TerminalSession::open(const TerminalOptions& options,
                           const TerminalModes& modes,
                           std::string& error) {
  close({});
  termios in_modes{};
  if (!find_terminals(options, in_modes, error)) {
    return false;
  }
  in_fd_ = options.in_fd;
  out_fd_ = options.out_fd;
  signals_ = options.handle_signals;
  hold_signals();
  prepare_modes(in_modes, modes);
  if (signals_ && !use_signal_stack(error)) {
    unwind();
    return false;
  }
  if (signals_) {
    catch_signals();
  }
  take_terminal();
  let_signals_in();
  return true;
}

bool TerminalSession::find_terminals(const TerminalOptions& options,
                                     termios& in_modes,
                                     std::string& error) {
  if (isatty(options.out_fd) == 0) {
    error = "the output is not a terminal";
    return false;
  }
  if (isatty(options.in_fd) == 0 || tcgetattr(options.in_fd, &in_modes) != 0) {
    error = "there is no terminal to read keys from";
    return false;
  }
  return true;
}

// Our signals wait while the setup changes what their handlers read. The
// undo writes a notice the setup left for the end, while no signal can cut
// it off, then lets through any signal that came meanwhile, which now acts
// as it would without us.
void TerminalSession::hold_signals() {
  sigset_t ours = our_signals();
  sigprocmask(SIG_BLOCK, &ours, &before_);
  wait_mask_ = before_;
  undo_.push_back([this] {
    write_all(STDERR_FILENO, {g_message, g_message_length}, kNeverWait);
    g_message_length = 0;
    g_reset_length = 0;
    g_leave_length = 0;
    sigprocmask(SIG_SETMASK, &before_, nullptr);
  });
}

// The modes to take and to give back, in the globals the handlers read.
void TerminalSession::prepare_modes(const termios& in_modes,
                                    const TerminalModes& modes) {
  g_in = {in_fd_, in_modes, in_modes};
  termios& raw = g_in.raw;
  // Keys as typed: no echo, no line editing, and none of the characters
  // that the terminal driver would act on (Ctrl+V, Ctrl+O) eaten.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  // Ctrl+C and Ctrl+Z keep their signals; the quit character goes, so
  // Ctrl+\ is the key 0x1C as on a PC.
  raw.c_lflag |= ISIG;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  // Ctrl+S and Ctrl+Q are keys, not flow control; CR stays CR and every
  // byte keeps all eight bits.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR |
                                        IGNCR | ISTRIP | INPCK | PARMRK);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Output exactly as sent: LF is the terminal's index, nothing added.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);

  g_out = {};
  if (!same_device(in_fd_, out_fd_)) {
    termios out_modes{};
    if (tcgetattr(out_fd_, &out_modes) == 0) {
      g_out = {out_fd_, out_modes, out_modes};
      g_out.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    }
  }
  g_screen_fd = out_fd_;
  g_reset_length = 0;
  g_message_length = 0;
  std::string enter;
  std::string leave;
  for (const TerminalMode& mode : modes) {
    enter += mode.on;
    leave.insert(0, mode.off);
  }
  copy_into(g_enter, sizeof g_enter, g_enter_length, enter);
  copy_into(g_leave, sizeof g_leave, g_leave_length, leave);
}

bool TerminalSession::use_signal_stack(std::string& error) {
  stack_t ours{};
  ours.ss_sp = g_signal_stack;
  ours.ss_size = sizeof g_signal_stack;
  stack_t old{};
  if (sigaltstack(&ours, &old) != 0) {
    error = std::string("no stack for signals: ") + std::strerror(errno);
    return false;
  }
  undo_.push_back([old] {
    // A stack that was in use stays as it is (it cannot be changed then).
    if ((old.ss_flags & SS_ONSTACK) == 0) {
      sigaltstack(&old, nullptr);
    }
  });
  return true;
}

void TerminalSession::catch_signals() {
  sigset_t ours = our_signals();
  auto install = [this, &ours](int sig, void (*handler)(int), int flags) {
    struct sigaction old{};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) {
      return;  // e.g. under nohup: stay deaf to it
    }
    struct sigaction act{};
    act.sa_handler = handler;
    act.sa_mask = ours;
    sigdelset(&act.sa_mask, SIGCONT);
    act.sa_flags = SA_RESTART | flags;
    sigaction(sig, &act, nullptr);
    undo_.push_back([sig, old] { sigaction(sig, &old, nullptr); });
  };
  for_each_fatal([&install](int sig) { install(sig, on_fatal, SA_ONSTACK); });
  install(SIGTSTP, on_stop, 0);
  install(SIGCONT, on_continue, 0);
  install(SIGWINCH, on_resize, 0);
  // Resume and resize are taken only while waiting for a key, so none is
  // missed between a check and the wait.
  sigdelset(&wait_mask_, SIGCONT);
  sigdelset(&wait_mask_, SIGWINCH);
}

// Raw modes and the modes taken; the handlers act from here on.
void TerminalSession::take_terminal() {
  undo_.push_back(restore_modes);
  take_again();
  g_active = 1;
  g_repaint = 0;
  g_resized = 0;
  size_known_ = false;
  undo_.push_back([] { g_active = 0; });
}

// The fatal signals come through again; resume and resize stay blocked
// outside the wait. (The undo is hold_signals'.)
void TerminalSession::let_signals_in() {
  sigset_t running = before_;
  if (signals_) {
    sigaddset(&running, SIGCONT);
    sigaddset(&running, SIGWINCH);
  }
  sigprocmask(SIG_SETMASK, &running, nullptr);
}

void TerminalSession::unwind() {
  while (!undo_.empty()) {
    std::function<void()> step = std::move(undo_.back());
    undo_.pop_back();
    step();
  }
}

void TerminalSession::set_emergency(const std::string& reset,
                                    const std::string& message) {
  sigset_t ours = our_signals();
  sigset_t old;
  sigprocmask(SIG_BLOCK, &ours, &old);
  copy_into(g_reset, sizeof g_reset, g_reset_length, reset);
  copy_into(g_message, sizeof g_message, g_message_length, message);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool TerminalSession::write(std::string_view bytes) {
  return write_all(out_fd_, bytes, kWaitAsLongAsItTakes);
}

bool TerminalSession::wait(int timeout_ms) {
  pollfd p{in_fd_, POLLIN, 0};
  int r;
  if (signals_) {
    timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    r = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &ts, &wait_mask_);
  } else {
    r = poll(&p, 1, timeout_ms);
  }
  return r > 0 && p.revents != 0;
}

bool TerminalSession::take_repaint() {
  bool was = g_repaint != 0;
  g_repaint = 0;
  size_known_ = size_known_ && !was;
  return was;
}

bool TerminalSession::take_resized() {
  bool was = g_resized != 0;
  g_resized = 0;
  size_known_ = size_known_ && !was;
  return was;
}

void TerminalSession::size(int& lines, int& columns) const {
  // With the signals caught, a change of size says so; asked for once,
  // the size holds until then.
  if (!size_known_ || !signals_) {
    winsize ws{};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0) {
      lines_ = ws.ws_row;
      columns_ = ws.ws_col;
    } else {
      lines_ = 0;
      columns_ = 0;
    }
    size_known_ = true;
  }
  lines = lines_;
  columns = columns_;
}

void TerminalSession::close(const std::string& last, const std::string& after) {
  if (undo_.empty()) {
    return;
  }
  sigset_t ours = our_signals();
  sigprocmask(SIG_BLOCK, &ours, nullptr);
  write(last);
  write({g_leave, g_leave_length});
  write(after);
  // The rest of a key half read must not reach the shell.
  tcflush(in_fd_, TCIFLUSH);
  unwind();
}

}  // namespace docview
