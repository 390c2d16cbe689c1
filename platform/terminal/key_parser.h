// SPDX-License-Identifier: MIT
// Terminal input bytes to the keys of a PC keyboard, by way of the key
// table (console/key_table.h). The parser knows no file descriptor and no
// clock: the caller pushes the bytes with the time they arrived and asks
// for keys, so tests can play any bytes at any pace.
//
// A lone Esc is told from the start of a sequence by time: bytes that
// follow each other within the Esc delay belong together, a pause of the
// delay or more ends what came before it. A caller reads keys so:
//
//   for (;;) {
//     if (std::optional<Key> key = parser.next(now())) return *key;
//     wait for input at most parser.timeout_ms(now()) ms (-1: no limit);
//     parser.push(what was read, now());
//   }
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace docview {

// Under 50 ms from the key to the program's end, and longer than a
// terminal takes between the bytes of one key on a local machine.
inline constexpr int kDefaultEscDelayMs = 25;

// The Esc delay from ESCDELAY's value (milliseconds, nullptr when unset):
// a decimal number up to 10000 (larger ones are taken as 10000); anything
// else gives the default.
int esc_delay_from(const char* value);

// A key string from the terminal database and the key it stands for
// (TermCaps::key_strings gives a terminal's).
struct KeyString {
  std::string bytes;
  Key key;
};

struct KeyParserOptions {
  int esc_delay_ms = kDefaultEscDelayMs;
  // How long after a sequence was cut short by the Esc delay its late rest
  // is still recognised and swallowed rather than typed (see key_parser.cpp).
  int late_tail_ms = 500;
  // The terminal's erase character (termios VERASE): Backspace, like DEL
  // and BS. Only control characters other than Esc, CR and LF count.
  std::uint8_t erase = 0x7F;
  // Key strings of the terminal database, matched before the built-in
  // forms. Those the built-in forms read as a key anyway are left to them
  // (they are what the terminals in use send, and TERM may name another
  // terminal: vt100's entry calls keypad keys F5-F10); only strings that
  // start with Esc are used. One that begins a longer built-in key waits
  // for it as a lone Esc does.
  std::vector<KeyString> key_strings;
  // Input is UTF-8. Otherwise each byte is one character, and bytes
  // 0x80-0xFF stand for the code page 437 bytes in high_bytes (0: none).
  bool utf8 = true;
  std::array<std::uint8_t, 128> high_bytes{};
};

// Where the terminal said its cursor is, rows and columns from 1.
struct CursorReport {
  int row = 0;
  int column = 0;
  bool operator==(const CursorReport&) const = default;
};

class KeyParser {
 public:
  explicit KeyParser(KeyParserOptions options = {});

  // Bytes as they arrived, at now_ms on a clock that never goes back.
  void push(std::string_view bytes, std::int64_t now_ms);

  // The next key, or nothing while what has arrived is not a whole key
  // yet. Sequences that are no PC key (mouse reports, paste markers, focus
  // events, replies, keys the PC has no form for) are swallowed. Every key
  // it gives is one the key table knows (is_known_key).
  std::optional<Key> next(std::int64_t now_ms);

  // How long the caller may wait for input before calling next() again:
  // -1 when nothing is pending (wait for input as long as it takes), 0 when
  // next() has something to give now.
  int timeout_ms(std::int64_t now_ms) const;

  // When the pending bytes are resolved without more input; nothing when
  // no bytes are pending.
  std::optional<std::int64_t> deadline() const;

  // The last cursor position report that next() swallowed, once. Only
  // reports of rows below the first are told from keys (the first row's,
  // "ESC [ 1 ; m R", are a modified F3), so a query is asked there.
  std::optional<CursorReport> take_cursor_report() {
    std::optional<CursorReport> r = cursor_report_;
    cursor_report_.reset();
    return r;
  }

  // Forgets every byte not yet read and any late rest still expected (the
  // terminal was given back, or taken again after a stop).
  void clear();

 private:
  // What the next bytes are read as.
  enum class State : std::uint8_t {
    key,            // the start of a key
    late_rest,      // perhaps the rest of a sequence the delay cut short
    skip_sequence,  // the rest of an overlong control sequence, dropped
    skip_string,    // the rest of an overlong control string, dropped
  };

  std::size_t view_end(std::size_t limit) const;
  bool closed_at(std::size_t end, std::int64_t now_ms) const;
  bool skip_rest(std::int64_t now_ms);
  void drop(std::size_t count);

  KeyParserOptions options_;
  std::int64_t delay_;
  // The bytes not yet read, from head_ on, and when each arrived.
  std::string bytes_;
  std::vector<std::int64_t> times_;
  std::size_t head_ = 0;
  std::int64_t last_time_ = 0;
  bool fresh_ = false;  // bytes came since next() last found nothing whole
  State state_ = State::key;
  // When the last byte of what set the state came (the sequence cut short,
  // or the last byte dropped).
  std::int64_t state_last_ = 0;
  // The sequence cut short by the delay, in State::late_rest.
  std::string tail_prefix_;
  std::optional<CursorReport> cursor_report_;
};

}  // namespace docview
