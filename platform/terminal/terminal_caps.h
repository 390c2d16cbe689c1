// SPDX-License-Identifier: MIT
// What a terminal can do, read from its terminal database entry through
// unibilium, or a built-in description of an ANSI (xterm-compatible)
// terminal when TERM names no installed entry. Capability strings come out
// formatted, their padding applied, ready to write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/terminal/key_parser.h"

struct unibi_term;

namespace docview {

class TermCaps {
 public:
  // `term` null: $TERM. A missing entry (or TERM unset or empty) gives the
  // built-in description, and builtin() says so.
  static TermCaps load(const char* term);
  // The built-in description by itself.
  static TermCaps ansi();

  TermCaps(TermCaps&&) noexcept;
  TermCaps& operator=(TermCaps&&) noexcept;
  ~TermCaps();

  const std::string& name() const { return name_; }
  bool builtin() const { return builtin_; }

  // The cursor can be put on any cell: not a dumb or hard-copy terminal.
  bool can_address() const;
  // Erasing and scrolling fill with the current background colour.
  bool back_colour_erase() const { return bce_; }
  // Writing the last column wraps, and the wrap waits for the next
  // character (so the bottom-right cell can be written without a scroll).
  bool auto_margin() const { return am_; }
  bool late_wrap() const { return xenl_; }
  int colours() const { return colours_; }
  // The entry's setaf and setab take 24-bit colours (0xRRGGBB), which
  // foreground() and background() then send in the PC's palette.
  bool direct_colour() const { return direct_; }

  // Padding is sent as the terminal's pad character at this line speed.
  void set_baud(int baud);

  // Strings with no parameter, padded for the line speed; empty where the
  // terminal has none. terminal_caps.cpp has each one's capability and
  // built-in value in one table, in this order.
  enum class Plain : std::uint8_t {
    clear_screen,     // clear
    erase_line,       // el
    index,            // ind
    reverse_index,    // ri
    insert_line,      // il1
    delete_line,      // dl1
    carriage_return,  // cr
    home,             // home
    forward,          // cuf1
    backward,         // cub1
    down,             // cud1
    attributes_off,   // sgr0
    bold,             // bold
    reverse,          // rev
    keypad_on,        // smkx
    keypad_off,       // rmkx
    cursor_shown,     // cnorm
    cursor_hidden,    // civis
    alternate_on,     // smcup
    alternate_off,    // rmcup
  };
  static constexpr int kPlains = 20;
  const std::string& get(Plain s) const { return plains_[index(s)]; }
  // The same by name, as the writer asks for them.
  const std::string& clear_screen() const { return get(Plain::clear_screen); }
  const std::string& erase_line() const { return get(Plain::erase_line); }
  const std::string& index() const { return get(Plain::index); }
  const std::string& reverse_index() const { return get(Plain::reverse_index); }
  const std::string& insert_line() const { return get(Plain::insert_line); }
  const std::string& delete_line() const { return get(Plain::delete_line); }
  const std::string& carriage_return() const {
    return get(Plain::carriage_return);
  }
  const std::string& home() const { return get(Plain::home); }
  const std::string& forward() const { return get(Plain::forward); }
  const std::string& backward() const { return get(Plain::backward); }
  const std::string& down() const { return get(Plain::down); }
  const std::string& attributes_off() const {
    return get(Plain::attributes_off);
  }
  const std::string& bold() const { return get(Plain::bold); }
  const std::string& reverse() const { return get(Plain::reverse); }
  const std::string& keypad_on() const { return get(Plain::keypad_on); }
  const std::string& keypad_off() const { return get(Plain::keypad_off); }
  const std::string& cursor_shown() const { return get(Plain::cursor_shown); }
  const std::string& cursor_hidden() const { return get(Plain::cursor_hidden); }
  // The alternate screen, which leaves the normal one and its history as
  // they were; empty where the terminal has none.
  const std::string& alternate_on() const { return get(Plain::alternate_on); }
  const std::string& alternate_off() const { return get(Plain::alternate_off); }

  // Strings with parameters (rows and columns from 0); empty where the
  // terminal lacks the capability.
  std::string cursor_to(int row, int column) const;
  std::string scroll_region(int top, int bottom) const;
  bool has_scroll_region() const;
  // ANSI colour numbers (0-7, 8-15 bright); on a direct-colour entry that
  // colour of the PC's palette, as RGB.
  std::string foreground(int colour) const;
  std::string background(int colour) const;

  // The strings with parameters that a frame uses many times, formatted
  // into the caller's buffer. Rows and columns from 0; counts from 1.
  // terminal_caps.cpp has each one's capability and built-in value in one
  // table, in this order.
  enum class Param : std::uint8_t {
    cursor_to,         // cup (row, column)
    column_to,         // hpa (column)
    row_to,            // vpa (row)
    right_by,          // cuf (count)
    left_by,           // cub (count)
    scroll_region,     // csr (top row, bottom row)
    index_by,          // indn (count)
    reverse_index_by,  // rin (count)
    insert_lines,      // il (count)
    delete_lines,      // dl (count)
  };
  static constexpr int kParams = 10;
  bool has(Param p) const { return params_[index(p)].cap != nullptr; }
  // The scroll region in ECMA-48's form, whose defaults (CSI r) are the
  // whole screen.
  bool ansi_scroll_region() const { return ansi_csr_; }
  // Appends the string (nothing where the terminal lacks it) and returns
  // how many bytes it took.
  std::size_t append(Param p, std::string& out, int p1, int p2 = 0) const;
  // Writes the string's length(p, p1, p2) bytes to `out`.
  void write(Param p, char* out, int p1, int p2 = 0) const;
  // The fewest bytes the string takes with any parameters (1 where the
  // library formats it); 0 where the terminal lacks it.
  std::size_t least_length(Param p) const {
    const ParamCap& c = params_[index(p)];
    if (!c.simple) {
      return c.cap != nullptr ? 1 : 0;
    }
    return c.ansi_cup ? 4 : c.text_length + c.uses[0] + c.uses[1];
  }
  // The same count without the bytes.
  std::size_t length(Param p, int p1, int p2 = 0) const {
    const ParamCap& c = params_[index(p)];
    if (!c.simple) {
      return c.cap != nullptr ? formatted(c.cap, p1, p2).size() : 0;
    }
    if (c.ansi_cup && p2 == 0) {
      return 3 + digits(p1 + 1);
    }
    int add = c.one_based ? 1 : 0;
    return c.text_length + c.uses[0] * digits(p1 + add) +
           c.uses[1] * digits(p2 + add);
  }

  // Repeating a character (rep), where the entry sends it as the character
  // and then a sequence that repeats it: that sequence for `count` more
  // of it (count >= 1), valid until the next call. Empty where the entry
  // has no rep of that form.
  std::string_view repeat_after(int count) const;
  bool has_repeat() const { return repeat_ != nullptr; }

  // The entry's strings for the keys that stand for PC keys (arrows, Home,
  // the keypad, F1-F10, ...), for KeyParserOptions::key_strings; keys the
  // entry lacks are left out.
  std::vector<KeyString> key_strings() const;

 private:
  // A parameterised string made of text, %i, %p1, %p2, %d and %% only,
  // as the moves and scrolls of ANSI terminals are: formatted here in a few
  // dozen instructions, where the library's interpreter takes thousands.
  // Others (padding, arithmetic, conditions) go to the library.
  struct ParamCap {
    const char* cap = nullptr;  // as in the entry; null: missing
    bool simple = false;
    bool one_based = false;  // %i
    bool ansi_cup = false;   // "\e[%i%p1%d;%p2%dH": column 1 may go unsaid
    // Pieces in order: text of `text` (param 0), or the digits of
    // parameter 1 or 2.
    struct Piece {
      std::uint8_t offset;
      std::uint8_t length;
      std::uint8_t param;
    };
    std::array<Piece, 8> pieces{};
    std::uint8_t count = 0;
    std::string text;
    // For length(): the text's bytes and how often each parameter shows.
    std::size_t text_length = 0;
    std::array<std::size_t, 2> uses{};
  };
  static std::size_t digits(int n) {
    unsigned v =
        n < 0 ? 0U - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    std::size_t d = n < 0 ? 2 : 1;
    for (; v >= 10; v /= 10) {
      ++d;
    }
    return d;
  }
  static std::size_t index(Param p) { return static_cast<std::size_t>(p); }
  static std::size_t index(Plain s) { return static_cast<std::size_t>(s); }
  TermCaps() = default;
  void read_entry();
  // Whether setaf and setab take 24-bit colours.
  void read_direct_colour();
  // The strings with no parameter, padded for the line speed.
  void read_plain_strings();
  std::string format(const char* cap, int p1, int p2 = 0) const;
  // The colour set by a direct-colour setaf or setab.
  std::string direct(const char* cap, int colour) const;
  void compile(Param p, const char* cap);
  const std::string& formatted(const char* cap, int p1, int p2) const;

  struct Deleter {
    void operator()(unibi_term* t) const;
  };
  std::unique_ptr<unibi_term, Deleter> term_;
  std::string name_;
  bool builtin_ = false;
  bool bce_ = false;
  bool direct_ = false;
  bool am_ = false;
  bool xenl_ = false;
  bool xon_ = false;
  bool hard_copy_ = false;
  int colours_ = 0;
  int padding_baud_ = 0;
  int baud_ = 38400;
  char pad_char_ = '\0';
  std::array<ParamCap, kParams> params_{};
  bool ansi_csr_ = false;
  const char* repeat_ = nullptr;  // rep, of the form repeat_after() uses
  // What the library formatted, by string and parameters: the same few
  // are asked for again and again.
  mutable std::unordered_map<std::uint64_t, std::string> formatted_;
  std::array<std::string, kPlains> plains_{};
};

}  // namespace docview
