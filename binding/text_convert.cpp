// SPDX-License-Identifier: MIT
#include "binding/text_convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "binding/transliterate.h"
#include "binding/unicode_names.h"
#include "document/markup.h"
#include "text/cp437.h"
#include "text/message_text.h"
#include "text/utf8.h"

namespace docview {
namespace {

constexpr char32_t kTab = 0x09;
constexpr char32_t kFormFeed = 0x0C;
constexpr char32_t kNoBreakSpace = 0x00A0;
constexpr uint8_t kCp437NoBreakSpace = 0xFF;

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// The text so far, as the renderer reads it; past its end every byte
// reads as a space, which is what a tab there becomes.
struct TextSoFar {
  const Bytes& bytes;
  uint8_t at(size_t i) const { return i < bytes.size() ? bytes[i] : ' '; }
};

// The screen columns the current line takes so far, read as the line
// renderer reads it: markup takes none, so a tab after a colour code still
// reaches the stop the reader sees. Only whole items are counted once; an
// item the next bytes may still change is read afresh each time.
class CellCounter {
 public:
  explicit CellCounter(size_t line_start) : read_(line_start) {}

  int cells(const Bytes& bytes) {
    TextSoFar text{bytes};
    while (read_ < bytes.size()) {
      MarkupItem item = read_markup(text, read_);
      if (read_ + item.length > bytes.size()) {
        break;
      }
      cells_ += item.kind == Markup::cell;
      read_ += item.length;
    }
    int pending = 0;
    for (size_t p = read_; p < bytes.size();) {
      MarkupItem item = read_markup(text, p);
      pending += item.kind == Markup::cell;
      p += item.length;
    }
    return cells_ + pending;
  }

 private:
  size_t read_;
  int cells_ = 0;
};

// The converted text with its line ends, tab stops and places.
class TextWriter {
 public:
  TextWriter(Converted& result, const TextOptions& options)
      : result_(result), options_(options) {}

  void put(uint8_t b) { result_.bytes.push_back(b); }

  // Printable ASCII as it is, one column a byte: most of most documents.
  void put_ascii(const uint8_t* p, size_t n) {
    result_.bytes.insert(result_.bytes.end(), p, p + n);
    place.column += static_cast<int>(n);
  }

  void put_text(const std::string& text) {
    for (char ch : text) {
      put(static_cast<uint8_t>(ch));
      if (ch == '~') {
        put('~');  // a tilde that stands for a character is no markup
      }
    }
  }

  void tab() {
    int width = options_.tab_width;
    int spaces = width - cells_.cells(result_.bytes) % width;
    for (int i = 0; i < spaces; ++i) {
      put(' ');
    }
    ++tabs_;
  }

  void end_line() {
    if (tabs_ > 0) {
      result_.changes.push_back(
          {{place.line, 0}, ChangeKind::tabs_expanded, kTab, "", tabs_});
    }
    result_.bytes.push_back(kCR);
    result_.bytes.push_back(kLF);
    ++place.line;
    place.column = 1;
    cells_ = CellCounter(result_.bytes.size());
    tabs_ = 0;
  }

  bool at_line_start() const {
    return result_.bytes.empty() || result_.bytes.back() == kLF;
  }

  TextPlace place{1, 1};

 private:
  Converted& result_;
  const TextOptions& options_;
  CellCounter cells_{0};
  int tabs_ = 0;
};

// How many bytes from p are printable ASCII (0x20-0x7E): no tab, line end
// or control, so each is its own code page 437 byte. Eight at a time.
size_t printable_ascii_run(const uint8_t* p, size_t n) {
  typedef int8_t SignedBlock __attribute__((vector_size(16)));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    SignedBlock w;
    std::memcpy(&w, p + i, 16);
    // Signed, bytes from 0x80 up are below zero: one compare finds them
    // with the controls, another finds 0x7F.
    const auto outside =
        (w < static_cast<int8_t>(0x20)) | (w == static_cast<int8_t>(0x7F));
    uint64_t lanes[2];
    std::memcpy(lanes, &outside, sizeof lanes);
    if ((lanes[0] | lanes[1]) != 0) {
      break;
    }
  }
  while (i < n && p[i] >= 0x20 && p[i] < 0x7F) {
    ++i;
  }
  return i;
}

// Code page 437 bytes for one character that is no line end, or a problem.
void convert_character(char32_t c,
                       TextWriter& out,
                       Converted& result,
                       const TextOptions& options) {
  const TextPlace at = out.place;
  if (c == kTab) {
    out.tab();
    return;
  }
  if (c == kFormFeed) {
    result.changes.push_back({at, ChangeKind::form_feed_dropped, c, "", 0});
    return;
  }
  if (is_control(c)) {
    result.problems.push_back({at, Refusal::control, c});
    return;
  }
  if (options.transliterate && c == kNoBreakSpace) {
    // Its code page 437 byte shows as a blank too, but Find never
    // matches it with the space a reader types.
    result.changes.push_back({at, ChangeKind::replaced, c, " ", 0});
    out.put(' ');
    return;
  }
  if (std::optional<uint8_t> b = cp437_from_unicode(c)) {
    if (*b == kCR || *b == kLF) {
      result.problems.push_back({at, Refusal::line_end_glyph, c});
    } else {
      out.put(*b);
    }
    return;
  }
  std::optional<std::string> text;
  if (options.transliterate) {
    text = transliterate(c);
  }
  if (!text) {
    result.problems.push_back({at, Refusal::no_form, c});
    return;
  }
  std::replace(text->begin(), text->end(),
               static_cast<char>(kCp437NoBreakSpace), ' ');
  result.changes.push_back({at, ChangeKind::replaced, c, *text, 0});
  out.put_text(*text);
}

Converted convert_utf8(const Bytes& input, const TextOptions& options) {
  Converted result;
  TextWriter out(result, options);
  size_t i = 0;
  // Editors on some systems start UTF-8 files with a byte order mark; it is
  // no character of the text.
  static constexpr uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};
  if (input.size() >= 3 && std::equal(kBom, kBom + 3, input.begin())) {
    i = 3;
  }
  // Line ends become CR LF, so the text may grow by a byte a line.
  result.bytes.reserve(input.size() + input.size() / 16 + 2);
  while (i < input.size()) {
    if (size_t run = printable_ascii_run(input.data() + i, input.size() - i);
        run > 0) {
      out.put_ascii(input.data() + i, run);
      i += run;
      continue;
    }
    char32_t c = 0;
    size_t n = decode_utf8(input.data(), input.size(), i, c);
    if (n == 0) {
      result.problems.push_back({out.place, Refusal::not_utf8, input[i]});
      ++i;
      ++out.place.column;
      continue;
    }
    i += n;
    if (c == kCR || c == kLF) {
      if (c == kCR && i < input.size() && input[i] == kLF) {
        ++i;
      }
      out.end_line();
      continue;
    }
    convert_character(c, out, result, options);
    ++out.place.column;
  }
  if (!out.at_line_start()) {
    out.end_line();
  }
  return result;
}

bool ends_with_crlf(const Bytes& text) {
  size_t n = text.size();
  return n >= 2 && text[n - 2] == kCR && text[n - 1] == kLF;
}

// Code page 437 bytes as they are; only LF and CR LF are line ends, since
// every other byte is a glyph of its own.
Converted convert_cp437(const Bytes& input) {
  Converted result;
  result.bytes.reserve(input.size() + input.size() / 32 + 2);
  for (size_t i = 0; i < input.size(); ++i) {
    uint8_t b = input[i];
    if (b == kCR && i + 1 < input.size() && input[i + 1] == kLF) {
      continue;  // the LF that follows writes the pair
    }
    if (b == kLF) {
      result.bytes.push_back(kCR);
    }
    result.bytes.push_back(b);
  }
  if (!result.bytes.empty() && !ends_with_crlf(result.bytes)) {
    result.bytes.push_back(kCR);
    result.bytes.push_back(kLF);
  }
  return result;
}

Converted decode(const Bytes& input, const TextOptions& options) {
  bool utf8 = options.encoding == Encoding::utf8 ||
              (options.encoding == Encoding::automatic && is_valid_utf8(input));
  return utf8 ? convert_utf8(input, options) : convert_cp437(input);
}

}  // namespace

bool is_valid_utf8(const Bytes& input) {
  char32_t c;
  for (size_t i = 0; i < input.size();) {
    if (size_t run = printable_ascii_run(input.data() + i, input.size() - i);
        run > 0) {
      i += run;
      continue;
    }
    size_t n = decode_utf8(input.data(), input.size(), i, c);
    if (n == 0) {
      return false;
    }
    i += n;
  }
  return true;
}

bool parse_encoding(const std::string& name, Encoding& out) {
  if (name == "auto") {
    out = Encoding::automatic;
  } else if (name == "utf-8" || name == "utf8" || name == "UTF-8") {
    out = Encoding::utf8;
  } else if (name == "cp437" || name == "CP437") {
    out = Encoding::cp437;
  } else {
    return false;
  }
  return true;
}

std::string problem_message(const Problem& p) {
  switch (p.refusal) {
    case Refusal::not_utf8: {
      char byte[8];
      std::snprintf(byte, sizeof byte, "%02X",
                    static_cast<unsigned>(p.character));
      return std::string("byte ") + byte + " is not UTF-8";
    }
    case Refusal::control:
      return describe_character(p.character) +
             " is a control character, not text";
    case Refusal::line_end_glyph: {
      uint8_t b = *cp437_from_unicode(p.character);
      return describe_character(p.character) + " would become byte " +
             (b == kCR ? "0D, a CR" : "0A, an LF") +
             ", which ends a line in the bound text";
    }
    case Refusal::no_form:
      break;
  }
  return describe_character(p.character) + " has no code page 437 form";
}

std::string change_message(const Change& c) {
  switch (c.kind) {
    case ChangeKind::tabs_expanded:
      return plural(c.count, "tab", "tabs") + " expanded to spaces";
    case ChangeKind::form_feed_dropped:
      return "form feed dropped";
    case ChangeKind::replaced:
      break;
  }
  if (c.replacement.empty()) {
    return describe_character(c.character) + " dropped";
  }
  // Shown as the glyphs a reader will see.
  std::string shown;
  for (char ch : c.replacement) {
    append_utf8(shown, kCp437Glyphs[static_cast<uint8_t>(ch)]);
  }
  return describe_character(c.character) + " became \"" + shown + "\"";
}

std::string place_prefix(const std::string& name, TextPlace place) {
  std::string out = printable(name) + ":" + std::to_string(place.line) + ":";
  if (place.column > 0) {
    out += std::to_string(place.column) + ":";
  }
  return out + " ";
}

Converted document_text(const Bytes& input, const TextOptions& options) {
  Converted result;
  if (options.raw) {
    result.bytes = input;
    if (!ends_with_crlf(input)) {
      result.error = input.empty() ? "the document is empty"
                                   : "the text does not end with CR LF, "
                                     "which --raw requires";
    }
    return result;
  }
  result = decode(input, options);
  if (result.bytes.empty() && result.ok()) {
    result.error = "the document is empty";
  }
  return result;
}

Converted title_cells(const Bytes& input, const TextOptions& options) {
  Converted result = decode(input, options);
  if (!result.ok()) {
    return result;
  }
  // A title ends with the line end that decoding gave it.
  if (ends_with_crlf(result.bytes)) {
    result.bytes.resize(result.bytes.size() - 2);
  }
  if (std::find(result.bytes.begin(), result.bytes.end(), kLF) !=
          result.bytes.end() ||
      std::find(result.bytes.begin(), result.bytes.end(), kCR) !=
          result.bytes.end()) {
    result.error = "the title must be one line";
  } else if (result.bytes.size() > kTitleWidth) {
    result.error = "the title has " + std::to_string(result.bytes.size()) +
                   " characters; the title row holds at most 80";
  }
  return result;
}

}  // namespace docview
