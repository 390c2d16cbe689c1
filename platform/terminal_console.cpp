#include "platform/terminal_console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/terminal_render.h"

namespace docview {

namespace {

// Under 50 ms from Esc to the program's end, yet longer than a terminal
// takes between the bytes of one key on a local machine.
constexpr int kDefaultEscDelayMs = 25;

int esc_delay() {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr || *value == '\0') {
    return kDefaultEscDelayMs;
  }
  char* end = nullptr;
  long ms = std::strtol(value, &end, 10);
  if (*end != '\0' || ms < 0) {
    return kDefaultEscDelayMs;
  }
  return ms > 10000 ? 10000 : static_cast<int>(ms);
}

// Terminal database keys and the PC keys they are. Shifted movement keys
// are the plain ones on a PC; Shift, Ctrl and Alt with F1-F10 (kf13-22,
// kf25-34, kf49-58) and F11/F12 have scan codes of their own, which the
// viewer ignores.
struct NamedKey {
  const char* name;
  Key key;
};
constexpr NamedKey kTerminfoKeys[] = {
    {"kcuu1", {scan::kUp, 0}},    {"kri", {scan::kUp, 0}},
    {"kcud1", {scan::kDown, 0}},  {"kind", {scan::kDown, 0}},
    {"kcub1", {scan::kLeft, 0}},  {"kLFT", {scan::kLeft, 0}},
    {"kcuf1", {scan::kRight, 0}}, {"kRIT", {scan::kRight, 0}},
    {"khome", {scan::kHome, 0}},  {"kHOM", {scan::kHome, 0}},
    {"ka1", {scan::kHome, 0}},    {"kfnd", {scan::kHome, 0}},
    {"kend", {scan::kEnd, 0}},    {"kEND", {scan::kEnd, 0}},
    {"kc1", {scan::kEnd, 0}},     {"kslt", {scan::kEnd, 0}},
    {"kpp", {scan::kPgUp, 0}},    {"kPRV", {scan::kPgUp, 0}},
    {"ka3", {scan::kPgUp, 0}},    {"knp", {scan::kPgDn, 0}},
    {"kNXT", {scan::kPgDn, 0}},   {"kc3", {scan::kPgDn, 0}},
    {"kb2", {0x4C, 0}},           {"kich1", {scan::kIns, 0}},
    {"kIC", {scan::kIns, 0}},     {"kdch1", {scan::kDel, 0}},
    {"kDC", {scan::kDel, 0}},     {"kent", {scan::kEnter, chr::kEnter}},
    {"kcbt", {scan::kTab, 0}},    {"kf1", {0x3B, 0}},
    {"kf2", {0x3C, 0}},           {"kf3", {0x3D, 0}},
    {"kf4", {0x3E, 0}},           {"kf5", {0x3F, 0}},
    {"kf6", {0x40, 0}},           {"kf7", {0x41, 0}},
    {"kf8", {0x42, 0}},           {"kf9", {0x43, 0}},
    {"kf10", {0x44, 0}},
};

// The line speed in bits a second, for padding; a pseudo-terminal says
// 38400.
int line_speed(speed_t speed) {
  struct Speed {
    speed_t code;
    int baud;
  };
  constexpr Speed kSpeeds[] = {
      {B300, 300},     {B1200, 1200},   {B2400, 2400},
      {B4800, 4800},   {B9600, 9600},   {B19200, 19200},
      {B38400, 38400}, {B57600, 57600}, {B115200, 115200},
  };
  for (const Speed& s : kSpeeds) {
    if (s.code == speed) {
      return s.baud;
    }
  }
  return 38400;
}

}  // namespace

TerminalConsole::TerminalConsole(const TerminalOptions& options)
    : caps_(TermCaps::load(options.term)) {
  open(options);
}

TerminalConsole::TerminalConsole(const TerminalOptions& options, TermCaps caps)
    : caps_(std::move(caps)) {
  open(options);
}

TerminalConsole::~TerminalConsole() {
  close();
}

void TerminalConsole::open(const TerminalOptions& options) {
  if (!caps_.can_address()) {
    error_ = "the terminal cannot move its cursor";
    closed_ = true;
    return;
  }
  termios modes{};
  uint8_t erase = 0x7F;
  if (tcgetattr(options.in_fd, &modes) == 0) {
    caps_.set_baud(line_speed(cfgetospeed(&modes)));
    erase = modes.c_cc[VERASE];
  }
  if (!session_.open(options, caps_.keypad_on(), error_)) {
    closed_ = true;
    return;
  }
  writer_ = std::make_unique<TerminalWriter>(caps_, locale_glyphs());
  std::vector<std::pair<std::string, Key>> strings;
  for (const NamedKey& k : kTerminfoKeys) {
    std::string s = caps_.key_string(k.name);
    if (!s.empty()) {
      strings.emplace_back(std::move(s), k.key);
    }
  }
  keys_ = std::make_unique<InterimKeyParser>(std::move(strings), erase,
                                             esc_delay());
}

std::int64_t TerminalConsole::now_ms() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void TerminalConsole::scroll_window_up(uint8_t count,
                                       uint8_t top,
                                       uint8_t left,
                                       uint8_t bottom,
                                       uint8_t right,
                                       uint8_t fill) {
  CellConsole::scroll_window_up(count, top, left, bottom, right, fill);
  if (writer_) {
    writer_->scrolled(top, left, bottom, right, count, fill);
  }
}

void TerminalConsole::scroll_window_down(uint8_t count,
                                         uint8_t top,
                                         uint8_t left,
                                         uint8_t bottom,
                                         uint8_t right,
                                         uint8_t fill) {
  CellConsole::scroll_window_down(count, top, left, bottom, right, fill);
  if (writer_) {
    writer_->scrolled(top, left, bottom, right, -count, fill);
  }
}

void TerminalConsole::update_emergency() {
  int lines = writer_->lines();
  if (lines == emergency_lines_) {
    return;
  }
  emergency_lines_ = lines;
  // CAN first: it ends any sequence a signal cut off midway.
  std::string reset = "\030" + caps_.attributes_off();
  if (caps_.has_scroll_region()) {
    reset += caps_.scroll_region(0, lines - 1);
  }
  reset += caps_.cursor_to(lines - 1, 0);
  reset += caps_.cursor_shown();
  reset += caps_.keypad_off();
  std::string message;
  if (caps_.builtin()) {
    message =
        caps_.name().empty()
            ? "docview: TERM is not set, so a built-in description of "
              "an ANSI terminal was used\n"
            : "docview: no terminal description for TERM=" + caps_.name() +
                  " is installed, so a built-in one of an ANSI "
                  "terminal was used\n";
  }
  session_.set_emergency(reset, message);
}

void TerminalConsole::render(bool with_cursor) {
  int lines = 0;
  int columns = 0;
  session_.size(lines, columns);
  if (lines <= 0 || columns <= 0) {
    lines = kRows;
    columns = kColumns;
  }
  writer_->resize(lines, columns);
  update_emergency();
  if (!session_.write(writer_->frame(cells_, cursor_, with_cursor))) {
    closed_ = true;
  }
}

Key TerminalConsole::read_key() {
  for (;;) {
    if (closed_) {
      return kInputClosedKey;
    }
    std::optional<Key> key = keys_->next(now_ms());
    if (!key) {
      render();
      for (;;) {
        if (closed_) {
          return kInputClosedKey;
        }
        bool ready = session_.wait(keys_->timeout_ms(now_ms()));
        if (session_.take_repaint()) {
          // Taken back after a stop: the screen may hold anything.
          writer_->forget();
          keys_->clear();
          render();
          continue;
        }
        if (session_.take_resized()) {
          render();
          continue;
        }
        if (ready) {
          char buffer[256];
          ssize_t n = ::read(session_.input_fd(), buffer, sizeof buffer);
          if (n > 0) {
            keys_->push({buffer, static_cast<size_t>(n)}, now_ms());
          } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The end of input, or the terminal has gone away.
            closed_ = true;
            return kInputClosedKey;
          }
        }
        key = keys_->next(now_ms());
        if (key) {
          break;
        }
      }
    }
    // Behind the size notice only Esc works, so there is a way out.
    if (writer_->layout().fit == ScreenFit::too_small &&
        key->scan != scan::kEsc) {
      continue;
    }
    return *key;
  }
}

void TerminalConsole::finish() {
  if (!session_.is_open()) {
    return;
  }
  render(false);
  session_.close(writer_->leave(kRows - 1) + caps_.keypad_off());
  closed_ = true;
}

void TerminalConsole::close() {
  if (!session_.is_open()) {
    return;
  }
  session_.close(writer_->leave(-1) + caps_.keypad_off());
  closed_ = true;
}

}  // namespace docview
