// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/terminal/locale_charset.h"
#include "platform/terminal/terminal_render.h"
#include "text/message_text.h"

namespace docview {

namespace {

// The line speed in bits a second, for padding; a pseudo-terminal says
// 38400.
int line_speed(speed_t speed) {
  // The termios speed codes are opaque constants that need not equal the rate they name, so a
  // table pairs each one with its number.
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
  // A speed the table lacks, B0 among them, counts as 38400, which is also what TermCaps assumes
  // until set_baud() is called.
  return 38400;
}

// Alternate-scroll mode: on the alternate screen the terminal sends the
// wheel as arrow keys rather than scrolling its own history. Not in the
// terminal database; terminals that lack it ignore it.
constexpr const char* kAlternateScrollOn = "\033[?1007h";
constexpr const char* kAlternateScrollOff = "\033[?1007l";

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
  program_ = options.program != nullptr ? options.program : "docview";
  set_notice_name(program_);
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
  alternate_ = options.alternate_screen && !caps_.alternate_on().empty();
  if (!session_.open(options, terminal_modes(), error_)) {
    closed_ = true;
    return;
  }
  // On the heap, as the writer keeps them: the table is 8 KB.
  auto glyphs = std::make_unique<std::array<std::string, 256>>(locale_glyphs());
  KeyParserOptions keys;
  keys.esc_delay_ms = esc_delay_from(std::getenv("ESCDELAY"));
  keys.erase = erase;
  keys.key_strings = caps_.key_strings();
  keys.utf8 = utf8_locale();
  if (!keys.utf8) {
    // A character set of one byte a character: the bytes that show a
    // code page 437 glyph type that byte.
    for (size_t b = 0x80; b < 256; ++b) {
      const std::string& g = (*glyphs)[b];
      size_t shown = g.size() == 1 ? static_cast<unsigned char>(g[0]) : 0;
      if (shown >= 0x80 && keys.high_bytes[shown - 0x80] == 0) {
        keys.high_bytes[shown - 0x80] = static_cast<uint8_t>(b);
      }
    }
  }
  keys_ = std::make_unique<KeyParser>(std::move(keys));
  writer_ = std::make_unique<TerminalWriter>(
      caps_, *glyphs, keys.utf8 ? "UTF-8" : nl_langinfo(CODESET));
  // The probe scribbles on a row the first frame clears: only on the
  // alternate screen, never over what the shell showed.
  const char* no_repeat = std::getenv("DOCVIEW_NO_REP");
  if (alternate_ && (no_repeat == nullptr || no_repeat[0] == '\0')) {
    writer_->probe_repeat();
  }
}

TerminalModes TerminalConsole::terminal_modes() const {
  TerminalModes modes;
  if (alternate_) {
    modes.push_back({caps_.alternate_on(), caps_.alternate_off()});
    modes.push_back({kAlternateScrollOn, kAlternateScrollOff});
  }
  // The keys' own strings, which the key parser reads through the entry.
  modes.push_back({caps_.keypad_on(), caps_.keypad_off()});
  return modes;
}

std::int64_t TerminalConsole::now_ms() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole milliseconds, rounded down: 2 s and 345678901 ns give 2345. The monotonic clock keeps
  // key timeouts right when the wall clock is changed.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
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
  std::string message;
  if (caps_.builtin()) {
    message =
        program_ +
        (caps_.name().empty()
             ? ": TERM is not set, so a built-in description of "
               "an ANSI terminal was used\n"
             : ": no terminal description for TERM=" + printable(caps_.name()) +
                   " is installed, so a built-in one of an ANSI "
                   "terminal was used\n");
  }
  session_.set_emergency(reset, message);
}

void TerminalConsole::fit() {
  int lines = 0;
  int columns = 0;
  session_.size(lines, columns);
  if (lines <= 0 || columns <= 0) {
    lines = kRows;
    columns = kColumns;
  }
  writer_->resize(lines, columns);
  update_emergency();
}

void TerminalConsole::render(bool with_cursor) {
  fit();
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
        if (std::optional<CursorReport> report = keys_->take_cursor_report()) {
          writer_->cursor_report(report->row, report->column);
        }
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
  leave(kRows - 1);
}

void TerminalConsole::close() {
  leave(-1);
}

void TerminalConsole::leave(int row) {
  if (!session_.is_open()) {
    return;
  }
  if (!writer_) {
    session_.close({});
  } else if (alternate_) {
    fit();
    std::string last = writer_->leave_alternate();
    std::string after(writer_->frame(cells_, cursor_, false));
    after += writer_->leave(row);
    session_.close(last, after);
  } else {
    if (row >= 0) {
      render(false);
    }
    session_.close(writer_->leave(row));
  }
  closed_ = true;
}

}  // namespace docview
