// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_caps.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "console/key_table.h"
#include "console/pc_palette.h"
#include "platform/terminal/terminfo_format.h"

extern "C" {
#include <unibilium.h>
}

namespace docview {

namespace {

// Each capability string: where the entry has it, and its value in the
// built-in description of an ANSI (ECMA-48) terminal as xterm and its many
// followers implement it. Each table's rows follow its enum.
template <typename Name>
struct CapRow {
  Name name;
  unibi_string cap;
  const char* builtin;
};

using Plain = TermCaps::Plain;
constexpr CapRow<Plain> kPlainCaps[] = {
    {Plain::clear_screen, unibi_clear_screen, "\033[H\033[2J"},
    {Plain::erase_line, unibi_clr_eol, "\033[K"},
    {Plain::index, unibi_scroll_forward, "\n"},
    {Plain::reverse_index, unibi_scroll_reverse, "\033M"},
    {Plain::insert_line, unibi_insert_line, "\033[L"},
    {Plain::delete_line, unibi_delete_line, "\033[M"},
    {Plain::carriage_return, unibi_carriage_return, "\r"},
    {Plain::home, unibi_cursor_home, "\033[H"},
    {Plain::forward, unibi_cursor_right, "\033[C"},
    {Plain::backward, unibi_cursor_left, "\b"},
    {Plain::down, unibi_cursor_down, "\n"},
    {Plain::attributes_off, unibi_exit_attribute_mode, "\033[m"},
    {Plain::bold, unibi_enter_bold_mode, "\033[1m"},
    {Plain::reverse, unibi_enter_reverse_mode, "\033[7m"},
    {Plain::keypad_on, unibi_keypad_xmit, "\033[?1h\033="},
    {Plain::keypad_off, unibi_keypad_local, "\033[?1l\033>"},
    {Plain::cursor_shown, unibi_cursor_normal, "\033[?25h"},
    {Plain::cursor_hidden, unibi_cursor_invisible, "\033[?25l"},
    {Plain::alternate_on, unibi_enter_ca_mode, "\033[?1049h"},
    {Plain::alternate_off, unibi_exit_ca_mode, "\033[?1049l"},
};

// ECMA-48's cursor position and scroll region, which the layer formats
// faster than any entry's string.
constexpr const char* kAnsiCup = "\033[%i%p1%d;%p2%dH";
constexpr const char* kAnsiCsr = "\033[%i%p1%d;%p2%dr";

using Param = TermCaps::Param;
constexpr CapRow<Param> kParamCaps[] = {
    {Param::cursor_to, unibi_cursor_address, kAnsiCup},
    {Param::column_to, unibi_column_address, "\033[%i%p1%dG"},
    {Param::row_to, unibi_row_address, "\033[%i%p1%dd"},
    {Param::right_by, unibi_parm_right_cursor, "\033[%p1%dC"},
    {Param::left_by, unibi_parm_left_cursor, "\033[%p1%dD"},
    {Param::scroll_region, unibi_change_scroll_region, kAnsiCsr},
    {Param::index_by, unibi_parm_index, "\033[%p1%dS"},
    {Param::reverse_index_by, unibi_parm_rindex, "\033[%p1%dT"},
    {Param::insert_lines, unibi_parm_insert_line, "\033[%p1%dL"},
    {Param::delete_lines, unibi_parm_delete_line, "\033[%p1%dM"},
};

template <typename Name, std::size_t N>
constexpr bool in_enum_order(const CapRow<Name> (&rows)[N], int count) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(rows[i].name) != i) {
      return false;
    }
  }
  return static_cast<int>(N) == count;
}
static_assert(in_enum_order(kPlainCaps, TermCaps::kPlains));
static_assert(in_enum_order(kParamCaps, TermCaps::kParams));

// The colours: 8, then 16 as the bright SGR numbers, then 256. Back colour
// erase is left out of the built-in description: where it is wrongly
// claimed, blanks would come out in the terminal's default colours, while
// leaving it out only costs bytes.
constexpr const char* kAnsiSetaf =
    "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
constexpr const char* kAnsiSetab =
    "\033[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";

const char* str_or_null(const unibi_term* t, unibi_string cap) {
  const char* s = unibi_get_str(t, cap);
  return s != nullptr && s[0] != '\0' ? s : nullptr;
}

// The entry for `term`, searched for as the library does (TERMINFO, then
// ~/.terminfo, TERMINFO_DIRS, then the library's own list; in each, a
// folder named by the first letter, then by its hex code). The paths are
// joined here: the library's search formats them with sprintf, and with it
// the C library's printf would take its pages in every viewer.
unibi_term* find_entry(const char* term) {
  if (term[0] == '\0' || term[0] == '.' || std::strchr(term, '/') != nullptr) {
    return nullptr;
  }
  auto in_dir = [term](std::string_view dir) -> unibi_term* {
    if (dir.empty()) {
      return nullptr;
    }
    constexpr char kHex[] = "0123456789abcdef";
    auto first = static_cast<unsigned char>(term[0]);
    std::string path(dir);
    path += '/';
    size_t folder = path.size();
    path += term[0];
    path += '/';
    path += term;
    if (unibi_term* t = unibi_from_file(path.c_str())) {
      return t;
    }
    path.resize(folder);
    path += kHex[first >> 4];
    path += kHex[first & 15];
    path += '/';
    path += term;
    return unibi_from_file(path.c_str());
  };
  auto in_list = [&in_dir](std::string_view list) -> unibi_term* {
    while (!list.empty()) {
      size_t colon = list.find(':');
      if (unibi_term* t = in_dir(list.substr(0, colon))) {
        return t;
      }
      list = colon == std::string_view::npos ? std::string_view()
                                             : list.substr(colon + 1);
    }
    return nullptr;
  };
  if (const char* dir = std::getenv("TERMINFO")) {
    if (unibi_term* t = in_dir(dir)) {
      return t;
    }
  }
  if (const char* home = std::getenv("HOME")) {
    if (unibi_term* t = in_dir(std::string(home) + "/.terminfo")) {
      return t;
    }
  }
  if (const char* dirs = std::getenv("TERMINFO_DIRS")) {
    if (unibi_term* t = in_list(dirs)) {
      return t;
    }
  }
  return in_list(unibi_terminfo_dirs);
}

}  // namespace

void TermCaps::Deleter::operator()(unibi_term* t) const {
  unibi_destroy(t);
}

TermCaps::TermCaps(TermCaps&&) noexcept = default;
TermCaps& TermCaps::operator=(TermCaps&&) noexcept = default;
TermCaps::~TermCaps() = default;

TermCaps TermCaps::ansi() {
  TermCaps caps;
  unibi_term* t = unibi_dummy();
  unibi_set_name(t, "ansi (built in)");
  unibi_set_bool(t, unibi_auto_right_margin, 1);
  unibi_set_bool(t, unibi_eat_newline_glitch, 1);
  unibi_set_num(t, unibi_max_colors, 256);
  unibi_set_str(t, unibi_set_a_foreground, kAnsiSetaf);
  unibi_set_str(t, unibi_set_a_background, kAnsiSetab);
  for (const auto& row : kPlainCaps) {
    unibi_set_str(t, row.cap, row.builtin);
  }
  for (const auto& row : kParamCaps) {
    unibi_set_str(t, row.cap, row.builtin);
  }
  caps.term_.reset(t);
  caps.builtin_ = true;
  caps.name_ = "ansi";
  caps.read_entry();
  return caps;
}

TermCaps TermCaps::load(const char* term) {
  if (term == nullptr) {
    term = std::getenv("TERM");
  }
  unibi_term* t =
      term != nullptr && term[0] != '\0' ? find_entry(term) : nullptr;
  if (t == nullptr) {
    TermCaps caps = ansi();
    caps.name_ = term != nullptr ? term : "";
    return caps;
  }
  TermCaps caps;
  caps.term_.reset(t);
  caps.name_ = term;
  caps.read_entry();
  return caps;
}

void TermCaps::read_entry() {
  const unibi_term* t = term_.get();
  bce_ = unibi_get_bool(t, unibi_back_color_erase) > 0;
  am_ = unibi_get_bool(t, unibi_auto_right_margin) > 0;
  xenl_ = unibi_get_bool(t, unibi_eat_newline_glitch) > 0;
  xon_ = unibi_get_bool(t, unibi_xon_xoff) > 0;
  hard_copy_ = unibi_get_bool(t, unibi_hard_copy) > 0 ||
               unibi_get_bool(t, unibi_generic_type) > 0;
  colours_ = unibi_get_num(t, unibi_max_colors);
  if (colours_ < 0 || (str_or_null(t, unibi_set_a_foreground) == nullptr &&
                       str_or_null(t, unibi_set_foreground) == nullptr)) {
    colours_ = 0;
  }
  read_direct_colour();
  padding_baud_ = unibi_get_num(t, unibi_padding_baud_rate);
  const char* pad = str_or_null(t, unibi_pad_char);
  pad_char_ = pad != nullptr ? pad[0] : '\0';
  read_plain_strings();
  for (const auto& row : kParamCaps) {
    compile(row.name, str_or_null(t, row.cap));
  }
  const char* csr = str_or_null(t, unibi_change_scroll_region);
  ansi_csr_ = csr != nullptr && std::strcmp(csr, kAnsiCsr) == 0;
  // rep as xterm's entry has it, "%p1%c\E[%p2%{1}%-%db": the character,
  // then the same sequence whatever the character, which then follows any
  // glyph the writer sends, in its own bytes.
  repeat_ = str_or_null(t, unibi_repeat_char);
  if (repeat_ != nullptr) {
    std::string a = format(repeat_, 'a', 4);
    std::string b = format(repeat_, 'b', 4);
    if (a.size() < 2 || a[0] != 'a' || b[0] != 'b' ||
        a.compare(1, std::string::npos, b, 1) != 0 ||
        a.find('a', 1) != std::string::npos || format(repeat_, 'a', 5) == a) {
      repeat_ = nullptr;
    }
  }
}

std::string_view TermCaps::repeat_after(int count) const {
  if (repeat_ == nullptr || count < 1) {
    return {};
  }
  return std::string_view(formatted(repeat_, 'a', count + 1)).substr(1);
}

void TermCaps::read_plain_strings() {
  for (const auto& row : kPlainCaps) {
    plains_[index(row.name)] = format(str_or_null(term_.get(), row.cap), 0);
  }
}

void TermCaps::set_baud(int baud) {
  baud_ = baud;
  formatted_.clear();
  read_plain_strings();
}

bool TermCaps::can_address() const {
  return !hard_copy_ &&
         str_or_null(term_.get(), unibi_cursor_address) != nullptr;
}

const std::string& TermCaps::formatted(const char* cap, int p1, int p2) const {
  // Capability strings live as long as the entry, so their address names
  // them; parameters are screen positions and counts, well under 2^16.
  std::uint64_t key = (reinterpret_cast<std::uintptr_t>(cap) << 32) ^
                      (static_cast<std::uint64_t>(p1 & 0xFFFF) << 16) ^
                      static_cast<std::uint64_t>(p2 & 0xFFFF);
  auto known = formatted_.find(key);
  if (known != formatted_.end()) {
    return known->second;
  }
  if (formatted_.size() > 4096) {
    formatted_.clear();
  }
  std::string out;
  format_terminfo(cap, p1, p2, {baud_, padding_baud_, xon_, pad_char_}, out);
  return formatted_.emplace(key, std::move(out)).first->second;
}

std::string TermCaps::format(const char* cap, int p1, int p2) const {
  return cap != nullptr ? formatted(cap, p1, p2) : std::string();
}

void TermCaps::compile(Param p, const char* cap) {
  ParamCap& c = params_[index(p)];
  c = ParamCap{};
  c.cap = cap;
  if (cap == nullptr) {
    return;
  }
  c.ansi_cup = p == Param::cursor_to && std::strcmp(cap, kAnsiCup) == 0;
  int pushed = 0;  // the parameter pushed and not yet printed
  bool any_param = false;
  auto piece = [&c](std::uint8_t param) {
    if (c.count == c.pieces.size()) {
      return false;
    }
    c.pieces[c.count++] = {static_cast<std::uint8_t>(c.text.size()), 0, param};
    return true;
  };
  auto literal = [&c, &piece](char ch) {
    if (c.count == 0 || c.pieces[c.count - 1].param != 0) {
      if (!piece(0)) {
        return false;
      }
    }
    c.text += ch;
    ++c.pieces[c.count - 1].length;
    return c.text.size() < 256;
  };
  for (const char* q = cap; *q != '\0'; ++q) {
    bool ok = true;
    if (*q == '$' && q[1] == '<') {
      return;  // padding: the library's
    }
    if (*q != '%') {
      ok = pushed == 0 && literal(*q);
    } else {
      char op = *++q;
      if (op == '%') {
        ok = pushed == 0 && literal('%');
      } else if (op == 'i') {
        ok = pushed == 0 && !any_param && !c.one_based;
        c.one_based = true;
      } else if (op == 'p' && (q[1] == '1' || q[1] == '2')) {
        ok = pushed == 0;
        pushed = *++q - '0';
      } else if (op == 'd') {
        ok = pushed != 0 && piece(static_cast<std::uint8_t>(pushed));
        pushed = 0;
        any_param = true;
      } else {
        ok = false;  // arithmetic, conditions, other output forms
      }
    }
    if (!ok) {
      return;
    }
  }
  c.simple = pushed == 0;
  c.text_length = c.text.size();
  for (std::uint8_t i = 0; i < c.count; ++i) {
    if (c.pieces[i].param != 0) {
      ++c.uses[c.pieces[i].param - 1U];
    }
  }
}

namespace {

unsigned magnitude(int n) {
  return n < 0 ? 0U - static_cast<unsigned>(n) : static_cast<unsigned>(n);
}

}  // namespace

namespace {

char* put_number(char* out, int n) {
  char digits[12];
  char* end = digits + sizeof digits;
  char* p = end;
  unsigned v = magnitude(n);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (n < 0) {
    *--p = '-';
  }
  while (p != end) {
    *out++ = *p++;
  }
  return out;
}

}  // namespace

void TermCaps::write(Param p, char* out, int p1, int p2) const {
  const ParamCap& c = params_[index(p)];
  if (c.cap == nullptr) {
    return;
  }
  if (!c.simple) {
    const std::string& s = formatted(c.cap, p1, p2);
    std::memcpy(out, s.data(), s.size());
  } else if (c.ansi_cup && p2 == 0) {
    // ECMA-48's default column, 1, needs no number.
    *out++ = '\033';
    *out++ = '[';
    out = put_number(out, p1 + 1);
    *out = 'H';
  } else {
    int add = c.one_based ? 1 : 0;
    for (std::uint8_t i = 0; i < c.count; ++i) {
      const ParamCap::Piece& piece = c.pieces[i];
      if (piece.param == 0) {
        std::memcpy(out, c.text.data() + piece.offset, piece.length);
        out += piece.length;
      } else {
        out = put_number(out, (piece.param == 1 ? p1 : p2) + add);
      }
    }
  }
}

std::size_t TermCaps::append(Param p, std::string& out, int p1, int p2) const {
  std::size_t n = length(p, p1, p2);
  std::size_t at = out.size();
  out.resize(at + n);
  write(p, out.data() + at, p1, p2);
  return n;
}

std::string TermCaps::cursor_to(int row, int column) const {
  std::string out;
  append(Param::cursor_to, out, row, column);
  return out;
}

std::string TermCaps::scroll_region(int top, int bottom) const {
  std::string out;
  append(Param::scroll_region, out, top, bottom);
  return out;
}

bool TermCaps::has_scroll_region() const {
  return has(Param::scroll_region);
}

namespace {

// The last three numbers written in a formatted colour string: where they
// are a colour's red, green and blue, the string sent it as RGB.
bool ends_in_rgb(const std::string& s, int rgb) {
  int want[3] = {(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF};
  int numbers[3] = {-1, -1, -1};
  for (size_t i = 0; i < s.size();) {
    if (s[i] < '0' || s[i] > '9') {
      ++i;
      continue;
    }
    int n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 1000; ++i) {
      n = n * 10 + (s[i] - '0');
    }
    numbers[0] = numbers[1];
    numbers[1] = numbers[2];
    numbers[2] = n;
  }
  return numbers[0] == want[0] && numbers[1] == want[1] &&
         numbers[2] == want[2];
}

// The entry says its colours are 24-bit: the RGB extended capability
// (a flag, a number or a string), or more than 256 colours.
bool says_direct(const unibi_term* t, int colours) {
  if (colours > 256) {
    return true;
  }
  for (size_t i = 0; i < unibi_count_ext_bool(t); ++i) {
    if (std::strcmp(unibi_get_ext_bool_name(t, i), "RGB") == 0 &&
        unibi_get_ext_bool(t, i)) {
      return true;
    }
  }
  for (size_t i = 0; i < unibi_count_ext_num(t); ++i) {
    if (std::strcmp(unibi_get_ext_num_name(t, i), "RGB") == 0) {
      return true;
    }
  }
  for (size_t i = 0; i < unibi_count_ext_str(t); ++i) {
    if (std::strcmp(unibi_get_ext_str_name(t, i), "RGB") == 0) {
      return true;
    }
  }
  return false;
}

constexpr int kRgbProbe = 0x123456;

int rgb_of(int ansi_colour) {
  const Rgb& c = kPcPalette[kPcAnsiSwap[ansi_colour & 7] + (ansi_colour & 8)];
  return c.red << 16 | c.green << 8 | c.blue;
}

}  // namespace

void TermCaps::read_direct_colour() {
  const unibi_term* t = term_.get();
  const char* setaf = str_or_null(t, unibi_set_a_foreground);
  const char* setab = str_or_null(t, unibi_set_a_background);
  // Said, and true of both strings: each splits a value into its bytes.
  auto splits = [this](const char* cap) {
    std::string s;
    format_terminfo(cap, kRgbProbe, 0, {baud_, padding_baud_, xon_, pad_char_},
                    s);
    return ends_in_rgb(s, kRgbProbe);
  };
  direct_ = setaf != nullptr && setab != nullptr && says_direct(t, colours_) &&
            splits(setaf) && splits(setab);
}

std::string TermCaps::direct(const char* cap, int colour) const {
  // Such strings send small values as palette numbers (below 8, 16 or
  // 256): a colour there goes as the nearest that is sent as RGB, its red
  // one step up, which no eye tells apart.
  // Formatted past the cache, which keys on values of 16 bits.
  auto sent = [this, cap](int rgb) {
    std::string s;
    format_terminfo(cap, rgb, 0, {baud_, padding_baud_, xon_, pad_char_}, s);
    return s;
  };
  int rgb = rgb_of(colour);
  std::string s = sent(rgb);
  if (!ends_in_rgb(s, rgb)) {
    rgb |= 0x010000;
    s = sent(rgb);
  }
  return s;
}

std::string TermCaps::foreground(int colour) const {
  if (const char* setaf = str_or_null(term_.get(), unibi_set_a_foreground)) {
    return direct_ ? direct(setaf, colour) : format(setaf, colour);
  }
  // Terminals that only have the older setf/setb number colours in the
  // PC's order (blue before red).
  return format(str_or_null(term_.get(), unibi_set_foreground),
                kPcAnsiSwap[colour & 7] + (colour & 8));
}

std::string TermCaps::background(int colour) const {
  if (const char* setab = str_or_null(term_.get(), unibi_set_a_background)) {
    return direct_ ? direct(setab, colour) : format(setab, colour);
  }
  return format(str_or_null(term_.get(), unibi_set_background),
                kPcAnsiSwap[colour & 7] + (colour & 8));
}

namespace {

// The standard key capabilities that stand for PC keys, and those keys.
struct KeyCap {
  unibi_string cap;
  Key key;
};

constexpr Key plain_key(uint8_t scan) {
  return key_row(scan)->plain;
}

constexpr Key numlock_key(uint8_t scan) {
  return key_row(scan)->numlock;
}

constexpr KeyCap kKeyCaps[] = {
    {unibi_key_up, plain_key(scan::kUp)},
    {unibi_key_down, plain_key(scan::kDown)},
    {unibi_key_left, plain_key(scan::kLeft)},
    {unibi_key_right, plain_key(scan::kRight)},
    {unibi_key_home, plain_key(scan::kHome)},
    {unibi_key_end, plain_key(scan::kEnd)},
    {unibi_key_find, plain_key(scan::kHome)},
    {unibi_key_select, plain_key(scan::kEnd)},
    {unibi_key_ppage, plain_key(scan::kPgUp)},
    {unibi_key_npage, plain_key(scan::kPgDn)},
    {unibi_key_ic, plain_key(scan::kIns)},
    {unibi_key_dc, plain_key(scan::kDel)},
    {unibi_key_btab, key_row(scan::kTab)->shift},
    {unibi_key_enter, plain_key(scan::kEnter)},
    {unibi_key_a1, numlock_key(scan::kHome)},
    {unibi_key_a3, numlock_key(scan::kPgUp)},
    {unibi_key_b2, numlock_key(scan::kKeypad5)},
    {unibi_key_c1, numlock_key(scan::kEnd)},
    {unibi_key_c3, numlock_key(scan::kPgDn)},
    {unibi_key_f1, plain_key(scan::kF1)},
    {unibi_key_f2, plain_key(scan::kF2)},
    {unibi_key_f3, plain_key(scan::kF3)},
    {unibi_key_f4, plain_key(scan::kF4)},
    {unibi_key_f5, plain_key(scan::kF5)},
    {unibi_key_f6, plain_key(scan::kF6)},
    {unibi_key_f7, plain_key(scan::kF7)},
    {unibi_key_f8, plain_key(scan::kF8)},
    {unibi_key_f9, plain_key(scan::kF9)},
    {unibi_key_f10, plain_key(scan::kF10)},
};

}  // namespace

std::vector<KeyString> TermCaps::key_strings() const {
  std::vector<KeyString> strings;
  for (const KeyCap& k : kKeyCaps) {
    if (const char* s = str_or_null(term_.get(), k.cap)) {
      strings.push_back({s, k.key});
    }
  }
  return strings;
}

}  // namespace docview
