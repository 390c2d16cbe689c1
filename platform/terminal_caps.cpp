/*
 * Turns a terminal's database entry into strings ready to send. load looks the entry up through
 * unibilium and falls back to ansi, which fills an empty entry from a table; both end in
 * read_entry, which copies the flags and formats the strings without parameters once. Those with
 * parameters are formatted on demand by format, which keeps its results for the next call. A
 * capability the terminal lacks travels as a null pointer and comes out as an empty string.
 */
#include "platform/terminal_caps.h"

#include <cstdlib>
#include <cstring>
#include <utility>

extern "C" {
#include <unibilium.h>
}

namespace docview {

namespace {

// The PC's colour order (blue before red) for terminals that only have the
// older setf/setb, which number colours that way.
constexpr int kPcForAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An ANSI (ECMA-48) terminal as xterm and its many followers implement
// it. Back colour erase is left out: where it is wrongly claimed, blanks
// would come out in the terminal's default colours, while leaving it out
// only costs bytes.
struct BuiltinString {
  unibi_string cap;
  const char* value;
};
// The foreground string has three cases: colour 4 gives ESC[34m, 12 gives ESC[94m (12 - 8 = 4) and
// 200 gives ESC[38;5;200m. cursor_to compares with the cursor_address text byte for byte, so the
// two must change together.
constexpr BuiltinString kAnsiStrings[] = {
    {unibi_cursor_address, "\033[%i%p1%d;%p2%dH"},
    {unibi_column_address, "\033[%i%p1%dG"},
    {unibi_row_address, "\033[%i%p1%dd"},
    {unibi_parm_right_cursor, "\033[%p1%dC"},
    {unibi_parm_left_cursor, "\033[%p1%dD"},
    {unibi_cursor_right, "\033[C"},
    {unibi_cursor_left, "\b"},
    {unibi_cursor_down, "\n"},
    {unibi_carriage_return, "\r"},
    {unibi_cursor_home, "\033[H"},
    {unibi_change_scroll_region, "\033[%i%p1%d;%p2%dr"},
    {unibi_scroll_forward, "\n"},
    {unibi_scroll_reverse, "\033M"},
    {unibi_parm_index, "\033[%p1%dS"},
    {unibi_parm_rindex, "\033[%p1%dT"},
    {unibi_insert_line, "\033[L"},
    {unibi_delete_line, "\033[M"},
    {unibi_parm_insert_line, "\033[%p1%dL"},
    {unibi_parm_delete_line, "\033[%p1%dM"},
    {unibi_clear_screen, "\033[H\033[2J"},
    {unibi_clr_eol, "\033[K"},
    {unibi_exit_attribute_mode, "\033[m"},
    {unibi_enter_bold_mode, "\033[1m"},
    {unibi_enter_reverse_mode, "\033[7m"},
    {unibi_set_a_foreground,
     "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"},
    {unibi_set_a_background,
     "\033[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"},
    {unibi_keypad_xmit, "\033[?1h\033="},
    {unibi_keypad_local, "\033[?1l\033>"},
    {unibi_cursor_normal, "\033[?25h"},
    {unibi_cursor_invisible, "\033[?25l"},
    {unibi_key_up, "\033OA"},
    {unibi_key_down, "\033OB"},
    {unibi_key_right, "\033OC"},
    {unibi_key_left, "\033OD"},
    {unibi_key_home, "\033OH"},
    {unibi_key_end, "\033OF"},
    {unibi_key_ppage, "\033[5~"},
    {unibi_key_npage, "\033[6~"},
    {unibi_key_ic, "\033[2~"},
    {unibi_key_dc, "\033[3~"},
    {unibi_key_f1, "\033OP"},
    {unibi_key_f2, "\033OQ"},
    {unibi_key_f3, "\033OR"},
    {unibi_key_f4, "\033OS"},
    {unibi_key_f5, "\033[15~"},
    {unibi_key_f6, "\033[17~"},
    {unibi_key_f7, "\033[18~"},
    {unibi_key_f8, "\033[19~"},
    {unibi_key_f9, "\033[20~"},
    {unibi_key_f10, "\033[21~"},
    {unibi_key_btab, "\033[Z"},
};

// An absent capability and an empty one both become null, so callers have a single case to test.
// The pointer is into the entry and lasts no longer than it.
const char* str_or_null(const unibi_term* t, unibi_string cap) {
  const char* s = unibi_get_str(t, cap);
  return s != nullptr && s[0] != '\0' ? s : nullptr;
}

struct FormatTarget {
  std::string* out;
  int baud;
  int padding_baud;
  bool xon;
  char pad;
};

void append_out(void* ctx, const char* bytes, size_t n) {
  static_cast<FormatTarget*>(ctx)->out->append(bytes, n);
}

// Delays are in tenths of a millisecond. A terminal with flow control
// needs only the padding marked mandatory; none is due below the entry's
// padding speed.
void append_pad(void* ctx, size_t delay, int /*scale*/, int force) {
  FormatTarget* t = static_cast<FormatTarget*>(ctx);
  if ((t->xon && force == 0) || t->baud < t->padding_baud) {
    return;
  }
  // Characters per tenth of a millisecond at baud/10 characters a second.
  size_t count = (delay * static_cast<size_t>(t->baud) / 10 + 9999) / 10000;
  // Rounded up: 2 ms at 9600 baud is a delay of 20, so (19200 + 9999) / 10000 = 2 characters for
  // 1.92.
  t->out->append(count, t->pad);
}

}  // namespace

// Defined here because the header only declares unibi_term and does not include the library.
void TermCaps::Deleter::operator()(unibi_term* t) const {
  unibi_destroy(t);
}

// A move hands over the entry without moving it in memory, so the addresses that key formatted_
// still name the same strings.
TermCaps::TermCaps(TermCaps&&) noexcept = default;
TermCaps& TermCaps::operator=(TermCaps&&) noexcept = default;
TermCaps::~TermCaps() = default;

// The entry has to be filled before read_entry, which copies from it; a string set afterwards
// would not reach the stored copies.
TermCaps TermCaps::ansi() {
  TermCaps caps;
  unibi_term* t = unibi_dummy();
  unibi_set_name(t, "ansi (built in)");
  unibi_set_bool(t, unibi_auto_right_margin, 1);
  unibi_set_bool(t, unibi_eat_newline_glitch, 1);
  unibi_set_num(t, unibi_max_colors, 256);
  for (const BuiltinString& s : kAnsiStrings) {
    unibi_set_str(t, s.cap, s.value);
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
      term != nullptr && term[0] != '\0' ? unibi_from_term(term) : nullptr;
  if (t == nullptr) {
    TermCaps caps = ansi();
    // The name asked for is kept although the description is the built-in one; builtin() tells the
    // two cases apart.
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
  // A colour count is of no use without a string that selects a foreground, so such a terminal
  // counts as having no colours.
  if (colours_ < 0 || (str_or_null(t, unibi_set_a_foreground) == nullptr &&
                       str_or_null(t, unibi_set_foreground) == nullptr)) {
    colours_ = 0;
  }
  // A missing speed comes back negative, which no line speed falls below, so padding is then not
  // held back on that account.
  padding_baud_ = unibi_get_num(t, unibi_padding_baud_rate);
  const char* pad = str_or_null(t, unibi_pad_char);
  pad_char_ = pad != nullptr ? pad[0] : '\0';
  // plain formats at once, using xon_, padding_baud_ and pad_char_, so the lines that read those
  // must stay above.
  clear_ = plain(unibi_clear_screen);
  el_ = plain(unibi_clr_eol);
  ind_ = plain(unibi_scroll_forward);
  ri_ = plain(unibi_scroll_reverse);
  il1_ = plain(unibi_insert_line);
  dl1_ = plain(unibi_delete_line);
  cr_ = plain(unibi_carriage_return);
  home_ = plain(unibi_cursor_home);
  cuf1_ = plain(unibi_cursor_right);
  cub1_ = plain(unibi_cursor_left);
  cud1_ = plain(unibi_cursor_down);
  sgr0_ = plain(unibi_exit_attribute_mode);
  bold_ = plain(unibi_enter_bold_mode);
  rev_ = plain(unibi_enter_reverse_mode);
  smkx_ = plain(unibi_keypad_xmit);
  rmkx_ = plain(unibi_keypad_local);
  cnorm_ = plain(unibi_cursor_normal);
  civis_ = plain(unibi_cursor_invisible);
}

bool TermCaps::can_address() const {
  return !hard_copy_ &&
         str_or_null(term_.get(), unibi_cursor_address) != nullptr;
}

bool TermCaps::has_scroll_region() const {
  return str_or_null(term_.get(), unibi_change_scroll_region) != nullptr;
}

// Although const, it fills the mutable table, so one object must not be used from two threads at
// once.
std::string TermCaps::format(const char* cap, int p1, int p2) const {
  std::string out;
  if (cap == nullptr) {
    return out;
  }
  // Capability strings live as long as the entry, so their address names
  // them; parameters are screen positions and counts, well under 2^16.
  std::uint64_t key = (reinterpret_cast<std::uintptr_t>(cap) << 32) ^
                      (static_cast<std::uint64_t>(p1 & 0xFFFF) << 16) ^
                      static_cast<std::uint64_t>(p2 & 0xFFFF);
  auto known = formatted_.find(key);
  if (known != formatted_.end()) {
    return known->second;
  }
  if (formatted_.size() > 8192) {
    formatted_.clear();
  }
  // The variables start at zero for each string, so a result depends only on the string, its
  // parameters and the padding settings. That is what allows it to be kept, and why set_baud
  // clears the table.
  unibi_var_t dynamic[26] = {};
  unibi_var_t fixed[26] = {};
  unibi_var_t params[9] = {};
  params[0] = unibi_var_from_num(p1);
  params[1] = unibi_var_from_num(p2);
  FormatTarget target{&out, baud_, padding_baud_, xon_, pad_char_};
  unibi_format(dynamic, fixed, cap, params, append_out, &target, append_pad,
               &target);
  formatted_.emplace(key, out);
  return out;
}

std::string TermCaps::plain(int which) const {
  return format(str_or_null(term_.get(), static_cast<unibi_string>(which)), 0);
}

// Row 4, column 0 comes out as ESC[5H instead of ESC[5;1H, two bytes less. The whole string is
// compared, so an entry with padding or another form goes through format.
std::string TermCaps::cursor_to(int row, int column) const {
  const char* cup = str_or_null(term_.get(), unibi_cursor_address);
  // In the ANSI form a column of 1 may go unsaid (ECMA-48's default).
  if (column == 0 && cup != nullptr &&
      std::strcmp(cup, "\033[%i%p1%d;%p2%dH") == 0) {
    return "\033[" + std::to_string(row + 1) + "H";
  }
  // Row and column go in counted from 0; a %i inside the string adds the one where the terminal
  // counts from 1.
  return format(cup, row, column);
}

std::string TermCaps::column_to(int column) const {
  return format(str_or_null(term_.get(), unibi_column_address), column);
}

std::string TermCaps::row_to(int row) const {
  return format(str_or_null(term_.get(), unibi_row_address), row);
}

std::string TermCaps::right_by(int n) const {
  return format(str_or_null(term_.get(), unibi_parm_right_cursor), n);
}

std::string TermCaps::left_by(int n) const {
  return format(str_or_null(term_.get(), unibi_parm_left_cursor), n);
}

// Both rows count from 0 and belong to the region: 0 and 23 give ESC[1;24r with the built-in
// string.
std::string TermCaps::scroll_region(int top, int bottom) const {
  return format(str_or_null(term_.get(), unibi_change_scroll_region), top,
                bottom);
}

std::string TermCaps::index_by(int n) const {
  return format(str_or_null(term_.get(), unibi_parm_index), n);
}

std::string TermCaps::reverse_index_by(int n) const {
  return format(str_or_null(term_.get(), unibi_parm_rindex), n);
}

std::string TermCaps::insert_lines(int n) const {
  return format(str_or_null(term_.get(), unibi_parm_insert_line), n);
}

std::string TermCaps::delete_lines(int n) const {
  return format(str_or_null(term_.get(), unibi_parm_delete_line), n);
}

// The older string needs its own numbering: bright red, 9, has 9 & 7 = 1, which maps to 4, and the
// bright bit makes it 12.
std::string TermCaps::foreground(int colour) const {
  if (const char* setaf = str_or_null(term_.get(), unibi_set_a_foreground)) {
    return format(setaf, colour);
  }
  return format(str_or_null(term_.get(), unibi_set_foreground),
                kPcForAnsi[colour & 7] + (colour & 8));
}

// Bright cyan, 14, becomes 3 + 8 = 11 in the older numbering. colours() depends on the foreground
// strings alone, so this can be empty where colours are reported.
std::string TermCaps::background(int colour) const {
  if (const char* setab = str_or_null(term_.get(), unibi_set_a_background)) {
    return format(setab, colour);
  }
  return format(str_or_null(term_.get(), unibi_set_background),
                kPcForAnsi[colour & 7] + (colour & 8));
}

// Compares names one by one, the standard ones before the entry's extended ones. The string comes
// back as stored, without going through format.
std::string TermCaps::key_string(const char* name) const {
  const unibi_term* t = term_.get();
  for (int i = unibi_string_begin_ + 1; i < unibi_string_end_; ++i) {
    auto cap = static_cast<unibi_string>(i);
    const char* short_name = unibi_short_name_str(cap);
    if (short_name != nullptr && std::strcmp(short_name, name) == 0) {
      const char* s = str_or_null(t, cap);
      // A standard name settles the matter even when the terminal has no such key: the extended
      // names are not tried.
      return s != nullptr ? s : "";
    }
  }
  // Extended capabilities, such as the modified keys of xterm's entries.
  for (size_t i = 0; i < unibi_count_ext_str(t); ++i) {
    const char* ext_name = unibi_get_ext_str_name(t, i);
    if (ext_name != nullptr && std::strcmp(ext_name, name) == 0) {
      const char* s = unibi_get_ext_str(t, i);
      return s != nullptr ? s : "";
    }
  }
  return {};
}

}  // namespace docview
