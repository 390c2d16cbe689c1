// SPDX-License-Identifier: MIT
// How input is cut into keys.
//
// Bytes that follow each other within the Esc delay belong together; a
// pause of the delay or more ends whatever came before it. So Esc alone is
// the Esc key once the delay has passed with nothing after it, and Esc
// followed at once by a character is Alt with that character's key.
//
// A late rest. Over a slow link a key may arrive in two pieces: Esc, then
// "[6~" 60 ms later. By then the delay has made the Esc a key of its own;
// typed as text, the rest would be '[', '6' and '~' (and an arrow's "[C"
// would run Cont). So when a sequence was cut short by the delay, bytes
// arriving within late_tail_ms that complete it, themselves without a pause
// of the delay, are taken as its late rest and swallowed: after a lone Esc
// such a rest starts with '[', 'O', ']', 'P' or '_' and must form a key the
// parser knows or a report it swallows anyway. The Esc is not taken back:
// it was given out as soon as the delay passed, as the quit key must be. A
// person typing '[' and then another character within the delay is
// implausible, and after Esc no field is open, so the rule costs nothing.
// What it cannot save is a rest that arrives after the program has ended:
// over links that slow, ESCDELAY is the remedy.
#include "platform/terminal/key_parser.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>

#include "console/key_table.h"
#include "text/cp437.h"

namespace docview {

namespace {

constexpr std::uint8_t kEscByte = 0x1B;
constexpr int kMaxEscDelayMs = 10000;
// Longest parameters of a control sequence kept whole (mouse reports and
// key sequences are far shorter); longer ones are dropped to their end.
constexpr std::size_t kMaxSequence = 64;
// Longest control string (OSC, DCS, APC) kept whole, likewise.
constexpr std::size_t kMaxString = 1024;
// No token looks further than this from its first byte.
constexpr std::size_t kMaxView = kMaxString + 8;
constexpr std::size_t kMaxKeyString = 32;

enum class Kind { need_more, key, swallow };

struct Token {
  Kind kind = Kind::swallow;
  std::size_t length = 0;
  Key key = kNoKey;
  // A whole form the parser knows: a key (with or without a PC form) or a
  // report. A late rest must complete one of these.
  bool recognised = false;
  // An escape sequence ended by the delay before it was whole.
  bool cut_short = false;
  // Esc and a character read as Alt with that character.
  bool alt_char = false;
  // A report (mouse, paste marker, reply), not a key.
  bool report = false;
  // Too long to keep: the rest up to its end is dropped as it comes.
  bool overlong_sequence = false;
  bool overlong_string = false;
  // A cursor position report (row and column from 1), when row > 0.
  int report_row = 0;
  int report_column = 0;

  // A whole form the parser knows, read as itself rather than as Alt and
  // a character.
  bool whole_form() const { return recognised && !cut_short && !alt_char; }
};

Token need_more() {
  return Token{Kind::need_more};
}

Token key_token(Key key, std::size_t length) {
  Token t;
  t.kind = key == kNoKey ? Kind::swallow : Kind::key;
  t.key = key;
  t.length = length;
  t.recognised = true;
  return t;
}

// Swallowed bytes that form nothing the parser knows.
Token junk(std::size_t length) {
  Token t;
  t.length = length;
  return t;
}

Token report(std::size_t length) {
  Token t = junk(length);
  t.recognised = true;
  t.report = true;
  return t;
}

Token cut_short(std::size_t length) {
  Token t = junk(length);
  t.cut_short = true;
  return t;
}

constexpr Key kEscKey = kKeyTable[0].plain;

Key row_key(std::uint8_t scan, Modifiers m = {}) {
  const KeyRow* row = key_row(scan);
  return row ? key_with(*row, m) : kNoKey;
}

// xterm's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4, Meta 8 (read as
// Alt, as the PC has no Meta).
Modifiers modifiers_from(int parameter) {
  int bits = parameter > 1 ? parameter - 1 : 0;
  return Modifiers{(bits & 1) != 0, (bits & 4) != 0, (bits & 10) != 0};
}

Modifiers operator|(Modifiers a, Modifiers b) {
  return Modifiers{a.shift || b.shift, a.ctrl || b.ctrl, a.alt || b.alt};
}

// The shapes of the sequences that name keys.
enum class Form : std::uint8_t {
  tilde,   // ESC [ n ~, also ESC [ n ; m ~ (code: n)
  cursor,  // ESC [ final or ESC O final, also ESC [ 1 ; m final
  csi,     // ESC [ final, no parameters
  ss3,     // ESC O final, also ESC O m final
  keypad,  // ESC O final: the keypad in application mode, with NumLock on
  linux,   // ESC [ [ final
};

struct KeyForm {
  Form form;
  std::uint8_t code;  // n of a tilde form, else the final byte
  std::uint8_t scan;  // the PC key
  Modifiers held;     // held as the form itself says
};

constexpr Modifiers kShift{true, false, false};
constexpr Modifiers kCtrl{false, true, false};

// Every key form the parser reads, by the terminals that send them.
constexpr KeyForm kKeyForms[] = {
    // VT220 and xterm: the editing keys (Find and Select stand where the
    // PC has Home and End) and the function keys.
    {Form::tilde, 1, scan::kHome, {}},
    {Form::tilde, 2, scan::kIns, {}},
    {Form::tilde, 3, scan::kDel, {}},
    {Form::tilde, 4, scan::kEnd, {}},
    {Form::tilde, 5, scan::kPgUp, {}},
    {Form::tilde, 6, scan::kPgDn, {}},
    {Form::tilde, 11, scan::kF1, {}},
    {Form::tilde, 12, scan::kF2, {}},
    {Form::tilde, 13, scan::kF3, {}},
    {Form::tilde, 14, scan::kF4, {}},
    {Form::tilde, 15, scan::kF5, {}},
    {Form::tilde, 17, scan::kF6, {}},
    {Form::tilde, 18, scan::kF7, {}},
    {Form::tilde, 19, scan::kF8, {}},
    {Form::tilde, 20, scan::kF9, {}},
    {Form::tilde, 21, scan::kF10, {}},
    {Form::tilde, 23, scan::kF11, {}},
    {Form::tilde, 24, scan::kF12, {}},
    // xterm and every VT100 follower: the cursor keys in normal (ESC [)
    // and application (ESC O) mode, E the keypad's centre with NumLock
    // off, and F1-F4 (ESC [ only with a modifier: ESC [ 1 ; 1 R is also a
    // cursor position report).
    {Form::cursor, 'A', scan::kUp, {}},
    {Form::cursor, 'B', scan::kDown, {}},
    {Form::cursor, 'C', scan::kRight, {}},
    {Form::cursor, 'D', scan::kLeft, {}},
    {Form::cursor, 'H', scan::kHome, {}},
    {Form::cursor, 'F', scan::kEnd, {}},
    {Form::cursor, 'E', scan::kKeypad5, {}},
    {Form::cursor, 'P', scan::kF1, {}},
    {Form::cursor, 'Q', scan::kF2, {}},
    {Form::cursor, 'R', scan::kF3, {}},
    {Form::cursor, 'S', scan::kF4, {}},
    // ECMA-48: Shift+Tab.
    {Form::csi, 'Z', scan::kTab, kShift},
    // The VT100 keypad in application mode: the digits and signs as the
    // PC's keypad gives them with NumLock on; Enter and / as on the main
    // block, which gives them alike; the PC has no comma or equals sign on
    // its keypad, so the main block's; Tab.
    {Form::keypad, 'p', scan::kIns, {}},
    {Form::keypad, 'q', scan::kEnd, {}},
    {Form::keypad, 'r', scan::kDown, {}},
    {Form::keypad, 's', scan::kPgDn, {}},
    {Form::keypad, 't', scan::kLeft, {}},
    {Form::keypad, 'u', scan::kKeypad5, {}},
    {Form::keypad, 'v', scan::kRight, {}},
    {Form::keypad, 'w', scan::kHome, {}},
    {Form::keypad, 'x', scan::kUp, {}},
    {Form::keypad, 'y', scan::kPgUp, {}},
    {Form::keypad, 'n', scan::kDel, {}},
    {Form::keypad, 'j', scan::kKeypadStar, {}},
    {Form::keypad, 'k', scan::kKeypadPlus, {}},
    {Form::keypad, 'm', scan::kKeypadMinus, {}},
    {Form::ss3, 'M', scan::kEnter, {}},
    {Form::ss3, 'o', scan::kSlash, {}},
    {Form::ss3, 'l', scan::kComma, {}},
    {Form::ss3, 'X', scan::kEquals, {}},
    {Form::ss3, 'I', scan::kTab, {}},
    // rxvt: Home and End as 7 and 8, Shift+F3-F10 as numbers of their own
    // (the Linux console's too), arrows with Shift as ESC [ a and with
    // Ctrl as ESC O a.
    {Form::tilde, 7, scan::kHome, {}},
    {Form::tilde, 8, scan::kEnd, {}},
    {Form::tilde, 25, scan::kF3, kShift},
    {Form::tilde, 26, scan::kF4, kShift},
    {Form::tilde, 28, scan::kF5, kShift},
    {Form::tilde, 29, scan::kF6, kShift},
    {Form::tilde, 31, scan::kF7, kShift},
    {Form::tilde, 32, scan::kF8, kShift},
    {Form::tilde, 33, scan::kF9, kShift},
    {Form::tilde, 34, scan::kF10, kShift},
    {Form::csi, 'a', scan::kUp, kShift},
    {Form::csi, 'b', scan::kDown, kShift},
    {Form::csi, 'c', scan::kRight, kShift},
    {Form::csi, 'd', scan::kLeft, kShift},
    {Form::ss3, 'a', scan::kUp, kCtrl},
    {Form::ss3, 'b', scan::kDown, kCtrl},
    {Form::ss3, 'c', scan::kRight, kCtrl},
    {Form::ss3, 'd', scan::kLeft, kCtrl},
    // The Linux console: F1-F5 as ESC [ [ A-E, the keypad's centre as
    // ESC [ G.
    {Form::linux, 'A', scan::kF1, {}},
    {Form::linux, 'B', scan::kF2, {}},
    {Form::linux, 'C', scan::kF3, {}},
    {Form::linux, 'D', scan::kF4, {}},
    {Form::linux, 'E', scan::kF5, {}},
    {Form::csi, 'G', scan::kKeypad5, {}},
};

const KeyForm* key_form(Form form, std::uint32_t code) {
  for (const KeyForm& k : kKeyForms) {
    if (k.form == form && k.code == code) {
      return &k;
    }
  }
  return nullptr;
}

// The key of a form with these modifiers also held; a keypad form's
// NumLock column whatever is held.
Key form_key(const KeyForm& k, Modifiers m = {}) {
  if (k.form == Form::keypad) {
    return key_row(k.scan)->numlock;
  }
  return row_key(k.scan, m | k.held);
}

bool valid_erase(std::uint8_t erase) {
  return erase != 0 && (erase < 0x20 || erase == 0x7F) && erase != kEscByte &&
         erase != 0x0D && erase != 0x0A;
}

// The key a terminal's single character gives, as the parser reads it:
// DEL, BS and the erase character are Backspace, CR and LF are Enter, other
// ASCII as the key table types it, and other characters with a code page
// 437 glyph as that byte with scan code 0. Nothing for other characters.
std::optional<Key> key_for_terminal_char(char32_t c, std::uint8_t erase) {
  if (c == 0x7F || c == 0x08 || (valid_erase(erase) && c == erase)) {
    return row_key(scan::kBackspace);
  }
  if (c == 0x0D || c == 0x0A) {  // LF from terminals that send it for Enter
    return row_key(scan::kEnter);
  }
  if (c < 0x80) {
    return key_for_char(static_cast<std::uint8_t>(c));
  }
  // As the PC gives a character entered by its code with Alt held, and
  // the character itself for a UTF-8 document's field.
  std::optional<std::uint8_t> b = cp437_from_unicode(c);
  if (c < 0xA0) {
    return std::nullopt;  // C1 controls
  }
  return Key{0, b ? *b : std::uint8_t{0}, static_cast<std::uint32_t>(c)};
}

// Numbers of a control sequence's parameters ("1;5"); false when they hold
// anything else.
bool parse_parameters(std::string_view text, std::vector<int>& out) {
  if (text.empty()) {
    return true;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(';', start);
    std::string_view field = text.substr(start, end == std::string_view::npos
                                                    ? std::string_view::npos
                                                    : end - start);
    int value = 1;  // an empty field is the default, 1
    if (!field.empty()) {
      auto [ptr, ec] =
          std::from_chars(field.data(), field.data() + field.size(), value);
      if (ec != std::errc() || ptr != field.data() + field.size()) {
        return false;
      }
    }
    out.push_back(value);
    if (end == std::string_view::npos) {
      return true;
    }
    start = end + 1;
  }
}

class Decoder {
 public:
  Decoder(const KeyParserOptions& options,
          const std::vector<KeyString>& key_strings)
      : options_(options), key_strings_(key_strings) {}

  // The first token of s; closed when no more bytes will join s.
  Token classify(std::string_view s, bool closed) const {
    std::uint8_t b = at(s, 0);
    if (b != kEscByte) {
      return character(s, closed);
    }
    if (s.size() == 1) {
      if (!closed) {
        return need_more();
      }
      Token t = key_token(kEscKey, 1);
      t.cut_short = true;
      return t;
    }
    bool longer_string = false;
    std::optional<Token> t = key_string(s, longer_string);
    if (longer_string && !closed) {
      return need_more();
    }
    Token form = escape_form(s, closed);
    if (!t) {
      return form;
    }
    // A string that begins a longer key form the parser knows (ncsa's kf2
    // is "ESC [ 18", the start of xterm's F7) waits for it as a lone Esc
    // does, and the longer key wins when it comes. A report does not: the
    // viewer asks for none, and SCO's F1 "ESC [ M" begins a mouse report.
    if (form.kind == Kind::need_more ||
        (form.whole_form() && !form.report && form.length > t->length)) {
      return form;
    }
    return *t;
  }

 private:
  // The built-in forms that begin with Esc and another byte.
  Token escape_form(std::string_view s, bool closed) const {
    switch (at(s, 1)) {
      case kEscByte:
        return escape_escape(s, closed);
      case '[':
        return control_sequence(s, closed);
      case 'O':
        return single_shift(s, closed);
      case ']':
      case 'P':
      case '_':
        return control_string(s, closed);
      default:
        return alt_character(s, closed);
    }
  }

  static std::uint8_t at(std::string_view s, std::size_t i) {
    return static_cast<std::uint8_t>(s[i]);
  }

  // The terminal database's strings, longest first.
  std::optional<Token> key_string(std::string_view s,
                                  bool& longer_string) const {
    const KeyString* best = nullptr;
    for (const KeyString& k : key_strings_) {
      if (s.substr(0, k.bytes.size()) == k.bytes) {
        if (!best || k.bytes.size() > best->bytes.size()) {
          best = &k;
        }
      } else if (k.bytes.size() > s.size() &&
                 std::string_view(k.bytes).substr(0, s.size()) == s) {
        longer_string = true;
      }
    }
    if (!best) {
      return std::nullopt;
    }
    return key_token(best->key, best->bytes.size());
  }

  Token character(std::string_view s, bool closed) const {
    std::uint8_t b = at(s, 0);
    if (b < 0x80) {
      return key_token(*key_for_terminal_char(b, options_.erase), 1);
    }
    if (!options_.utf8) {
      std::uint8_t glyph = options_.high_bytes[b - 0x80];
      return key_token(glyph ? Key{0, glyph, kCp437Glyphs[glyph]} : kNoKey, 1);
    }
    std::size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                         : b >= 0xE0 && b <= 0xEF ? 3
                         : b >= 0xF0 && b <= 0xF4 ? 4
                                                  : 0;
    if (length == 0) {
      return junk(1);
    }
    char32_t c = static_cast<char32_t>(b & (0x7F >> length));
    for (std::size_t i = 1; i < length; ++i) {
      if (i >= s.size()) {
        return closed ? junk(i) : need_more();
      }
      std::uint8_t next = at(s, i);
      // The second byte's range also rules out overlong forms, UTF-16
      // surrogates and code points past U+10FFFF.
      std::uint8_t low = 0x80;
      std::uint8_t high = 0xBF;
      if (i == 1) {
        low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
      }
      if (next < low || next > high) {
        return junk(i);
      }
      c = (c << 6) | static_cast<char32_t>(next & 0x3F);
    }
    std::optional<Key> key = key_for_terminal_char(c, options_.erase);
    return key_token(key.value_or(kNoKey), length);
  }

  // Esc, Esc and a sequence: Alt with that sequence's key (rxvt's Alt).
  // Otherwise the first Esc is a key of its own.
  Token escape_escape(std::string_view s, bool closed) const {
    if (s.size() == 2) {
      return closed ? key_token(kEscKey, 1) : need_more();
    }
    if (at(s, 2) == '[' || at(s, 2) == 'O') {
      Token inner = classify(s.substr(1), closed);
      if (inner.kind == Kind::need_more) {
        return inner;
      }
      if (inner.recognised && !inner.cut_short) {
        return key_token(alt_form(inner.key), inner.length + 1);
      }
    }
    return key_token(kEscKey, 1);
  }

  // Esc and an introducer that nothing followed within the delay: Alt with
  // the introducer's key.
  Token alt_introducer(std::string_view s) const {
    Token t = key_token(alt_form(key_for_char(at(s, 1))), 2);
    t.cut_short = true;
    t.alt_char = true;
    return t;
  }

  Token alt_character(std::string_view s, bool closed) const {
    Token c = character(s.substr(1), closed);
    if (c.kind == Kind::need_more) {
      return c;
    }
    if (!c.recognised) {
      return key_token(kEscKey, 1);
    }
    Token t = key_token(alt_form(c.key), c.length + 1);
    t.alt_char = true;
    return t;
  }

  Token control_sequence(std::string_view s, bool closed) const {
    if (s.size() == 2) {
      return closed ? alt_introducer(s) : need_more();
    }
    if (at(s, 2) == '[') {  // the Linux console's ESC [ [ A
      if (s.size() == 3) {
        return closed ? cut_short(3) : need_more();
      }
      std::uint8_t final = at(s, 3);
      if (const KeyForm* k = key_form(Form::linux, final)) {
        return key_token(form_key(*k), 4);
      }
      return final >= 0x40 && final <= 0x7E ? junk(4) : junk(3);
    }
    if (at(s, 2) == 'M') {  // a mouse report: ESC [ M and three bytes
      if (s.size() < 6) {
        return closed ? cut_short(s.size()) : need_more();
      }
      return report(6);
    }
    std::size_t i = 2;
    while (i < s.size() && at(s, i) >= 0x30 && at(s, i) <= 0x3F) {
      ++i;
    }
    std::string_view parameters = s.substr(2, i - 2);
    std::size_t intermediates = i;
    while (i < s.size() && at(s, i) >= 0x20 && at(s, i) <= 0x2F) {
      // rxvt ends Shift with an editing or function key by '$'.
      if (at(s, i) == '$' && i == intermediates && !parameters.empty() &&
          parameters.find_first_not_of("0123456789") ==
              std::string_view::npos) {
        return tilde_sequence(parameters, {true, false, false}, i + 1);
      }
      ++i;
    }
    if (i > kMaxSequence) {
      Token t = junk(i);
      t.overlong_sequence = true;
      return t;
    }
    if (i == s.size()) {
      return closed ? cut_short(i) : need_more();
    }
    std::uint8_t final = at(s, i);
    if (final < 0x40 || final > 0x7E) {
      return junk(i);  // broken off by a control character
    }
    if (i > intermediates) {
      return junk(i + 1);
    }
    return decode_sequence(parameters, final, i + 1);
  }

  Token tilde_sequence(std::string_view parameters,
                       Modifiers extra,
                       std::size_t length) const {
    std::vector<int> p;
    if (!parse_parameters(parameters, p) || p.empty() || p.size() > 2) {
      return junk(length);
    }
    if (p[0] == 200 || p[0] == 201) {  // bracketed paste markers
      return report(length);
    }
    const KeyForm* k =
        p[0] >= 0 ? key_form(Form::tilde, static_cast<std::uint32_t>(p[0]))
                  : nullptr;
    if (!k) {
      return junk(length);
    }
    Modifiers m = modifiers_from(p.size() == 2 ? p[1] : 1) | extra;
    return key_token(form_key(*k, m), length);
  }

  Token decode_sequence(std::string_view parameters,
                        std::uint8_t final,
                        std::size_t length) const {
    if (!parameters.empty() && parameters[0] >= '<' && parameters[0] <= '?') {
      return report(length);  // SGR mouse, replies to queries
    }
    switch (final) {
      case '~':
        return tilde_sequence(parameters, {}, length);
      case '^':  // rxvt: Ctrl, and Ctrl with Shift
        return tilde_sequence(parameters, {false, true, false}, length);
      case '@':
        return tilde_sequence(parameters, {true, true, false}, length);
      default:
        break;
    }
    std::vector<int> p;
    if (!parse_parameters(parameters, p) || p.size() > 2) {
      return junk(length);
    }
    if (parameters.empty()) {
      if (final == 'I' || final == 'O') {  // focus in and out
        return report(length);
      }
      if (const KeyForm* k = key_form(Form::csi, final)) {
        return key_token(form_key(*k), length);
      }
    }
    if (final == 'R' && p.size() == 2 && p[0] >= 2 && p[1] >= 1) {
      // A cursor position report below the first row, which no key sends
      // (a modified F3 is "1;m").
      Token t = report(length);
      t.report_row = p[0];
      t.report_column = p[1];
      return t;
    }
    // Cursor keys plain or as "1;m"; F1-F4 here only with a modifier, as
    // "ESC [ 1 ; 1 R" is also a cursor position report.
    const KeyForm* k = key_form(Form::cursor, final);
    bool function_key = final >= 'P' && final <= 'S';
    bool plain = p.empty() && !function_key;
    bool modified = p.size() == 2 && p[0] == 1 && (!function_key || p[1] > 1);
    if (!k || !(plain || modified)) {
      return junk(length);
    }
    return key_token(form_key(*k, modifiers_from(plain ? 1 : p[1])), length);
  }

  Token single_shift(std::string_view s, bool closed) const {
    if (s.size() == 2) {
      return closed ? alt_introducer(s) : need_more();
    }
    std::size_t i = 2;
    while (i < s.size() && i < 4 && at(s, i) >= '0' && at(s, i) <= '9') {
      ++i;  // an old xterm's modifier: ESC O 5 A
    }
    if (i == s.size()) {
      return closed ? cut_short(i) : need_more();
    }
    std::uint8_t final = at(s, i);
    if (final < 0x40 || final > 0x7E) {
      if (i == 2) {  // Alt+O, then something new begins
        Token t = key_token(alt_form(key_for_char('O')), 2);
        t.alt_char = true;
        return t;
      }
      return junk(i);
    }
    std::size_t length = i + 1;
    int modifier = 1;
    if (i > 2) {
      std::from_chars(s.data() + 2, s.data() + i, modifier);
    }
    Modifiers m = modifiers_from(modifier);
    for (Form form : {Form::cursor, Form::ss3, Form::keypad}) {
      if (const KeyForm* k = key_form(form, final)) {
        return key_token(form_key(*k, m), length);
      }
    }
    return junk(length);
  }

  // OSC, DCS and APC: up to BEL (OSC) or ESC \.
  Token control_string(std::string_view s, bool closed) const {
    if (s.size() == 2) {
      return closed ? alt_introducer(s) : need_more();
    }
    bool bell_ends = at(s, 1) == ']';
    for (std::size_t i = 2; i < s.size(); ++i) {
      std::uint8_t c = at(s, i);
      if (c == 0x07 && bell_ends) {
        return report(i + 1);
      }
      if (c == kEscByte) {
        if (i + 1 == s.size()) {
          return closed ? junk(i) : need_more();
        }
        return at(s, i + 1) == '\\' ? report(i + 2) : junk(i);
      }
      if (i >= kMaxString) {
        Token t = junk(i);
        t.overlong_string = true;
        return t;
      }
    }
    return closed ? cut_short(s.size()) : need_more();
  }

  const KeyParserOptions& options_;
  const std::vector<KeyString>& key_strings_;
};

}  // namespace

int esc_delay_from(const char* value) {
  if (value == nullptr || *value == '\0') {
    return kDefaultEscDelayMs;
  }
  const char* end = value + std::strlen(value);
  long long ms = 0;
  auto [ptr, ec] = std::from_chars(value, end, ms);
  if (ptr != end) {
    return kDefaultEscDelayMs;
  }
  if (ec == std::errc::result_out_of_range) {
    return *value == '-' ? kDefaultEscDelayMs : kMaxEscDelayMs;
  }
  if (ms < 0) {
    return kDefaultEscDelayMs;
  }
  return static_cast<int>(std::min<long long>(ms, kMaxEscDelayMs));
}

KeyParser::KeyParser(KeyParserOptions options)
    : options_(std::move(options)), delay_(std::max(options_.esc_delay_ms, 1)) {
  // Strings that the built-in forms read as a key are left to them: the
  // built-in forms are what the terminals in use send, and TERM can name
  // another terminal (vt100's entry calls keypad keys F5-F10).
  std::vector<KeyString> kept;
  std::vector<KeyString> none;
  Decoder builtin(options_, none);
  for (const KeyString& k : options_.key_strings) {
    if (k.bytes.size() < 2 || k.bytes.size() > kMaxKeyString ||
        static_cast<std::uint8_t>(k.bytes[0]) != kEscByte ||
        !is_known_key(k.key)) {
      continue;
    }
    Token t = builtin.classify(k.bytes, true);
    if (t.whole_form() && t.length == k.bytes.size()) {
      continue;
    }
    kept.push_back(k);
  }
  options_.key_strings = std::move(kept);
}

void KeyParser::push(std::string_view bytes, std::int64_t now_ms) {
  last_time_ = std::max(last_time_, now_ms);
  bytes_.append(bytes);
  times_.insert(times_.end(), bytes.size(), last_time_);
  fresh_ = fresh_ || !bytes.empty();
}

// Where the bytes from head_ stop belonging together: at the first pause
// of the delay, or at limit bytes.
std::size_t KeyParser::view_end(std::size_t limit) const {
  std::size_t stop = std::min(bytes_.size(), head_ + limit);
  for (std::size_t i = head_ + 1; i < stop; ++i) {
    if (times_[i] - times_[i - 1] >= delay_) {
      return i;
    }
  }
  return stop;
}

// Whether no more bytes can join those before end.
bool KeyParser::closed_at(std::size_t end, std::int64_t now_ms) const {
  if (end < bytes_.size()) {
    return times_[end] - times_[end - 1] >= delay_;
  }
  return now_ms - times_[end - 1] >= delay_;
}

void KeyParser::drop(std::size_t count) {
  head_ += count;
  if (head_ == bytes_.size()) {
    bytes_.clear();
    times_.clear();
    head_ = 0;
  } else if (head_ > 4096 && head_ * 2 > bytes_.size()) {
    bytes_.erase(0, head_);
    times_.erase(times_.begin(),
                 times_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

// Drops the rest of an overlong sequence; false while its end may still
// come.
bool KeyParser::skip_rest(std::int64_t now_ms) {
  while (head_ < bytes_.size()) {
    std::uint8_t b = static_cast<std::uint8_t>(bytes_[head_]);
    std::int64_t time = times_[head_];
    if (time - state_last_ >= delay_) {
      return true;  // a pause ends it: a terminal sends one sequence at once
    }
    if (state_ == State::skip_sequence) {
      if (b < 0x20) {
        return true;
      }
      drop(1);
      state_last_ = time;
      if (b >= 0x40 && b <= 0x7E) {
        return true;
      }
      continue;
    }
    if (b == kEscByte) {
      if (head_ + 1 == bytes_.size()) {
        return now_ms - time >= delay_;
      }
      if (bytes_[head_ + 1] == '\\') {
        drop(2);
      }
      return true;
    }
    drop(1);
    state_last_ = time;
    if (b == 0x07) {
      return true;
    }
  }
  return now_ms - state_last_ >= delay_;
}

std::optional<Key> KeyParser::next(std::int64_t now_ms) {
  now_ms = std::max(now_ms, last_time_);
  Decoder decoder(options_, options_.key_strings);
  // The first token from head_, after prefix. Most tokens are a byte or a
  // few, so the look-ahead grows only when a token needs it.
  std::size_t end = head_;
  auto read = [&](std::string_view prefix) {
    Token t;
    for (std::size_t limit : {std::size_t{8}, kMaxSequence + 8, kMaxView}) {
      end = view_end(limit);
      bool closed = closed_at(end, now_ms);
      std::string_view view(bytes_.data() + head_, end - head_);
      if (prefix.empty()) {
        t = decoder.classify(view, closed);
      } else {
        t = decoder.classify(std::string(prefix).append(view), closed);
      }
      bool cut_by_limit = end < bytes_.size() && !closed;
      if (t.kind != Kind::need_more || !cut_by_limit) {
        break;
      }
    }
    return t;
  };
  for (;;) {
    switch (state_) {
      case State::skip_sequence:
      case State::skip_string:
        if (!skip_rest(now_ms)) {
          fresh_ = false;
          return std::nullopt;
        }
        state_ = State::key;
        continue;
      case State::late_rest: {
        if (head_ == bytes_.size()) {
          fresh_ = false;
          return std::nullopt;
        }
        // Swallowed if it completes a known form (after a lone Esc, one
        // that starts a sequence); otherwise read as keys.
        char first = bytes_[head_];
        bool may_be_rest =
            times_[head_] - state_last_ <= options_.late_tail_ms &&
            (tail_prefix_.size() > 1 ||
             std::string_view("[O]P_").find(first) != std::string_view::npos);
        if (may_be_rest) {
          Token t = read(tail_prefix_);
          if (t.kind == Kind::need_more) {
            fresh_ = false;
            return std::nullopt;
          }
          std::size_t known = tail_prefix_.size();
          if (t.whole_form() && t.length > known) {
            drop(t.length - known);
          }
        }
        tail_prefix_.clear();
        state_ = State::key;
        continue;
      }
      case State::key: {
        if (head_ == bytes_.size()) {
          fresh_ = false;
          return std::nullopt;
        }
        Token t = read({});
        if (t.kind == Kind::need_more) {
          fresh_ = false;
          return std::nullopt;
        }
        state_last_ = times_[head_ + t.length - 1];
        if (t.cut_short) {
          tail_prefix_.assign(bytes_, head_, t.length);
          state_ = State::late_rest;
        } else if (t.overlong_sequence) {
          state_ = State::skip_sequence;
        } else if (t.overlong_string) {
          state_ = State::skip_string;
        }
        drop(t.length);
        if (t.kind == Kind::key) {
          return t.key;
        }
        if (t.report_row > 0) {
          cursor_report_ = CursorReport{t.report_row, t.report_column};
        }
        continue;
      }
    }
  }
}

int KeyParser::timeout_ms(std::int64_t now_ms) const {
  std::optional<std::int64_t> d = deadline();
  if (!d) {
    return -1;
  }
  if (fresh_) {
    return 0;
  }
  return static_cast<int>(std::clamp<std::int64_t>(*d - now_ms, 0, delay_));
}

std::optional<std::int64_t> KeyParser::deadline() const {
  if (head_ == bytes_.size()) {
    return std::nullopt;
  }
  return times_.back() + delay_;
}

void KeyParser::clear() {
  bytes_.clear();
  times_.clear();
  head_ = 0;
  tail_prefix_.clear();
  state_ = State::key;
  fresh_ = false;
}

}  // namespace docview
