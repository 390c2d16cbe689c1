// What a terminal can do, read from its terminal database entry through
// unibilium, or a built-in description of an ANSI (xterm-compatible)
// terminal when TERM names no installed entry. Capability strings come out
// formatted, their padding applied, ready to write.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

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

  // Padding is sent as the terminal's pad character at this line speed.
  void set_baud(int baud) {
    baud_ = baud;
    formatted_.clear();
  }

  // Strings with no parameter; empty where the terminal has none.
  const std::string& clear_screen() const { return clear_; }
  const std::string& erase_line() const { return el_; }
  const std::string& index() const { return ind_; }
  const std::string& reverse_index() const { return ri_; }
  const std::string& insert_line() const { return il1_; }
  const std::string& delete_line() const { return dl1_; }
  const std::string& carriage_return() const { return cr_; }
  const std::string& home() const { return home_; }
  const std::string& forward() const { return cuf1_; }
  const std::string& backward() const { return cub1_; }
  const std::string& down() const { return cud1_; }
  const std::string& attributes_off() const { return sgr0_; }
  const std::string& bold() const { return bold_; }
  const std::string& reverse() const { return rev_; }
  const std::string& keypad_on() const { return smkx_; }
  const std::string& keypad_off() const { return rmkx_; }
  const std::string& cursor_shown() const { return cnorm_; }
  const std::string& cursor_hidden() const { return civis_; }

  // Strings with parameters (rows and columns from 0); empty where the
  // terminal lacks the capability.
  std::string cursor_to(int row, int column) const;
  std::string column_to(int column) const;
  std::string row_to(int row) const;
  std::string right_by(int n) const;
  std::string left_by(int n) const;
  std::string scroll_region(int top, int bottom) const;
  std::string index_by(int n) const;
  std::string reverse_index_by(int n) const;
  std::string insert_lines(int n) const;
  std::string delete_lines(int n) const;
  bool has_scroll_region() const;
  // ANSI colour numbers (0-7, 8-15 bright).
  std::string foreground(int colour) const;
  std::string background(int colour) const;

  // A key string by its terminfo name ("kcuu1"); empty when it has none.
  std::string key_string(const char* name) const;

 private:
  TermCaps() = default;
  void read_entry();
  std::string format(const char* cap, int p1, int p2 = 0) const;
  std::string plain(int which) const;

  struct Deleter {
    void operator()(unibi_term* t) const;
  };
  std::unique_ptr<unibi_term, Deleter> term_;
  std::string name_;
  bool builtin_ = false;
  bool bce_ = false;
  bool am_ = false;
  bool xenl_ = false;
  bool xon_ = false;
  bool hard_copy_ = false;
  int colours_ = 0;
  int padding_baud_ = 0;
  int baud_ = 38400;
  char pad_char_ = '\0';
  // Formatting goes through the library's interpreter, thousands of
  // instructions a move; the writer asks for the same few moves often.
  mutable std::unordered_map<std::uint64_t, std::string> formatted_;
  std::string clear_, el_, ind_, ri_, il1_, dl1_, cr_, home_, cuf1_, cub1_,
      cud1_;
  std::string sgr0_, bold_, rev_, smkx_, rmkx_, cnorm_, civis_;
};

}  // namespace docview
