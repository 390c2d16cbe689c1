// SPDX-License-Identifier: MIT
#include "binding/text_convert.h"

#include <iconv.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "binding/text_unpack.h"
#include "binding/transliterate.h"
#include "binding/unicode_names.h"
#include "document/markup.h"
#include "document/markup_writer.h"
#include "document/unicode.h"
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
  CellCounter(size_t line_start, bool utf8) : read_(line_start), utf8_(utf8) {}

  int cells(const Bytes& bytes) {
    TextSoFar text{bytes};
    while (read_ < bytes.size()) {
      MarkupItem item = read_markup(text, read_);
      if (read_ + item.length > bytes.size()) {
        break;
      }
      cells_ += width(text, read_, item);
      read_ += item.length;
    }
    int pending = 0;
    for (size_t p = read_; p < bytes.size();) {
      MarkupItem item = read_markup(text, p);
      pending += width(text, p, item);
      p += item.length;
    }
    return cells_ + pending;
  }

 private:
  // A UTF-8 character's cells are counted at its first byte.
  int width(const TextSoFar& text, size_t p, const MarkupItem& item) const {
    if (item.kind != Markup::cell) {
      return 0;
    }
    if (!utf8_ || item.value < 0x80) {
      return 1;
    }
    if (item.value < 0xC0) {
      return 0;
    }
    return unicode::code_point_width(unicode::decode(text, p).code_point);
  }

  size_t read_;
  bool utf8_;
  int cells_ = 0;
};

// The converted text with its line ends, tab stops and places.
class TextWriter {
 public:
  TextWriter(Converted& result, const TextOptions& options, bool utf8)
      : result_(result), options_(options), utf8_(utf8), cells_(0, utf8) {}

  // A character beyond ASCII in UTF-8, for a text kept in that form.
  void put_utf8(char32_t c) {
    std::string bytes;
    append_utf8(bytes, c);
    for (char ch : bytes) {
      put_byte(static_cast<uint8_t>(ch));
    }
  }

  // One byte of the author's text: a tilde is markup unless --literal.
  void put(uint8_t b) {
    if (options_.literal) {
      put_markup(b);
    } else {
      put_byte(b);
    }
  }

  // A tilde that stands for a character is no markup.
  void put_text(const std::string& text) {
    for (char ch : text) {
      put_markup(static_cast<uint8_t>(ch));
    }
  }

  void put_markup(uint8_t b) {
    uint8_t bytes[2];
    for (uint8_t i = 0, n = text_markup(b, bytes); i < n; ++i) {
      put_byte(bytes[i]);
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
    put_byte(kCR);
    put_byte(kLF);
    ++place.line;
    place.column = 1;
    cells_ = CellCounter(result_.bytes.size(), utf8_);
    tabs_ = 0;
  }

  bool at_line_start() const {
    return result_.bytes.empty() || result_.bytes.back() == kLF;
  }

  TextPlace place{1, 1};

 private:
  void put_byte(uint8_t b) {
    result_.bytes.push_back(b);
    result_.places.push_back(place);
  }

  Converted& result_;
  const TextOptions& options_;
  bool utf8_;
  CellCounter cells_;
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
  if (result.utf8) {
    out.put_utf8(c);  // as written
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
  if (!text && options.replacement) {
    text = std::string(1, static_cast<char>(*options.replacement));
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

// One character of the input as decoded, or a byte no character of the
// encoding starts with. `width` is how many input characters it stands
// for: normalisation can make one of two, and what it adds takes none.
struct Unit {
  char32_t c = 0;
  int width = 1;
  Refusal bad = Refusal::no_form;  // not_utf8 or not_encoding: a bad byte
  bool is_bad() const { return bad != Refusal::no_form; }
};

constexpr uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};

bool has_utf8_bom(const Bytes& input) {
  return input.size() >= 3 && std::equal(kBom, kBom + 3, input.begin());
}

std::vector<Unit> utf8_units(const Bytes& input) {
  std::vector<Unit> units;
  units.reserve(input.size());
  // Editors on some systems start UTF-8 files with a byte order mark; it is
  // no character of the text.
  size_t i = has_utf8_bom(input) ? 3 : 0;
  while (i < input.size()) {
    // Printable ASCII, most of most documents, needs no decoding.
    if (size_t run = printable_ascii_run(input.data() + i, input.size() - i);
        run > 0) {
      for (size_t k = 0; k < run; ++k) {
        units.push_back({input[i + k], 1, Refusal::no_form});
      }
      i += run;
      continue;
    }
    char32_t c = 0;
    size_t n = decode_utf8(input.data(), input.size(), i, c);
    if (n == 0) {
      units.push_back({input[i], 1, Refusal::not_utf8});
      ++i;
      continue;
    }
    units.push_back({c, 1, Refusal::no_form});
    i += n;
  }
  return units;
}

// The characters of `input` in an encoding iconv knows, each byte it
// cannot read kept as a bad unit so that it is reported in place.
std::vector<Unit> iconv_units(const Bytes& input,
                              const std::string& name,
                              std::string& error) {
  std::vector<Unit> units;
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    error = "the system cannot read the encoding " + printable(name);
    return units;
  }
  char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(input.data()));
  size_t in_left = input.size();
  char buffer[4096];
  auto take = [&](const char* end) {
    for (const char* p = buffer; p + 4 <= end; p += 4) {
      const auto* u = reinterpret_cast<const unsigned char*>(p);
      char32_t c = u[0] | char32_t{u[1]} << 8 | char32_t{u[2]} << 16 |
                   char32_t{u[3]} << 24;
      units.push_back({c, 1, Refusal::no_form});
    }
  };
  while (in_left > 0) {
    char* out = buffer;
    size_t out_left = sizeof buffer;
    size_t done = iconv(cd, &in, &in_left, &out, &out_left);
    int why = errno;
    take(out);
    if (done != static_cast<size_t>(-1) || why == E2BIG) {
      continue;
    }
    // A byte that starts no character (or a character cut off at the
    // end): reported, and the reading goes on after it.
    units.push_back({static_cast<uint8_t>(*in), 1, Refusal::not_encoding});
    ++in;
    --in_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* out = buffer;
  size_t out_left = sizeof buffer;
  iconv(cd, nullptr, nullptr, &out, &out_left);
  take(out);
  iconv_close(cd);
  // A byte order mark that iconv kept is no character of the text.
  if (!units.empty() && units.front().c == 0xFEFF && !units.front().is_bad()) {
    units.erase(units.begin());
  }
  return units;
}

// Normalisation form C, so that a letter and its combining accent become
// the one precomposed character code page 437 may hold. It works segment
// by segment, each from a character that starts one, so every place still
// points at the input character it came from.
size_t normalise(std::vector<Unit>& units) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) {
    return 0;
  }
  size_t composed = 0;
  std::vector<Unit> out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size();) {
    size_t j = i + 1;
    while (j < units.size() && !units[j].is_bad() &&
           !nfc->hasBoundaryBefore(static_cast<UChar32>(units[j].c))) {
      ++j;
    }
    // Below U+0300 a lone character is its own normal form.
    if (units[i].is_bad() || (j == i + 1 && units[i].c < 0x300)) {
      out.push_back(units[i]);
      i = j;
      continue;
    }
    icu::UnicodeString segment;
    for (size_t k = i; k < j; ++k) {
      segment.append(static_cast<UChar32>(units[k].c));
    }
    status = U_ZERO_ERROR;
    icu::UnicodeString normal = nfc->normalize(segment, status);
    if (U_FAILURE(status) || normal == segment) {
      out.insert(out.end(), units.begin() + static_cast<long>(i),
                 units.begin() + static_cast<long>(j));
      i = j;
      continue;
    }
    ++composed;
    int width = static_cast<int>(j - i);
    for (int32_t k = 0; k < normal.length(); k = normal.moveIndex32(k, 1)) {
      out.push_back(
          {static_cast<char32_t>(normal.char32At(k)), width, Refusal::no_form});
      width = 0;
    }
    i = j;
  }
  units = std::move(out);
  return composed;
}

Converted convert_units(const std::vector<Unit>& units,
                        const TextOptions& options,
                        bool utf8) {
  Converted result;
  result.utf8 = utf8;
  result.bytes.reserve(units.size() + units.size() / 32 + 2);
  result.places.reserve(result.bytes.capacity());
  TextWriter out(result, options, utf8);
  for (size_t i = 0; i < units.size(); ++i) {
    const Unit& u = units[i];
    if (u.is_bad()) {
      result.problems.push_back({out.place, u.bad, u.c});
      out.place.column += u.width;
      continue;
    }
    if (u.c == kCR || u.c == kLF) {
      if (u.c == kCR && i + 1 < units.size() && units[i + 1].c == kLF &&
          !units[i + 1].is_bad()) {
        ++i;
      }
      out.end_line();
      continue;
    }
    // Printable ASCII is its own code page 437 byte.
    if (u.c >= 0x20 && u.c < 0x7F) {
      out.put(static_cast<uint8_t>(u.c));
    } else {
      convert_character(u.c, out, result, options);
    }
    out.place.column += u.width;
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
Converted convert_cp437(const Bytes& input, const TextOptions& options) {
  Converted result;
  result.bytes.reserve(input.size() + input.size() / 32 + 2);
  result.places.reserve(result.bytes.capacity());
  TextPlace place{1, 1};
  auto put = [&](uint8_t b) {
    result.bytes.push_back(b);
    result.places.push_back(place);
  };
  for (size_t i = 0; i < input.size(); ++i) {
    uint8_t b = input[i];
    if (b == kCR && i + 1 < input.size() && input[i + 1] == kLF) {
      continue;  // the LF that follows writes the pair
    }
    if (b == kLF) {
      put(kCR);
      put(kLF);
      ++place.line;
      place.column = 1;
      continue;
    }
    uint8_t bytes[2];
    uint8_t n = options.literal ? text_markup(b, bytes) : uint8_t{1};
    bytes[0] = b;
    for (uint8_t k = 0; k < n; ++k) {
      put(bytes[k]);
    }
    ++place.column;
  }
  if (!result.bytes.empty() && !ends_with_crlf(result.bytes)) {
    put(kCR);
    put(kLF);
  }
  return result;
}

std::string hex(uint32_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

// Where each byte that is not UTF-8 stands when the text is read as code
// page 437 (a byte a character), as warnings with what was done instead.
std::vector<Warning> not_utf8_warnings(const Bytes& input) {
  std::vector<Warning> warnings;
  TextPlace place{1, 1};
  for (size_t i = 0; i < input.size();) {
    char32_t c = 0;
    size_t n = decode_utf8(input.data(), input.size(), i, c);
    if (n == 0) {
      warnings.push_back({place, "byte " + hex(input[i]) + " is not UTF-8"});
      n = 1;
    }
    if (input[i] == kLF) {
      ++place.line;
      place.column = 1;
    } else {
      place.column += static_cast<int>(n);
    }
    i += n;
  }
  if (!warnings.empty()) {
    warnings.front().text +=
        "; the text is not UTF-8, so it was read as code page 437, a byte a "
        "character (name its encoding with --encoding, e.g. latin1, cp1252, "
        "cp850)";
  }
  return warnings;
}

// How an input is read, before it is converted: as code page 437 bytes,
// or as the characters of an encoding, normalised.
struct Reading {
  bool cp437 = false;  // `units` is empty: the bytes are the glyphs
  std::vector<Unit> units;
  std::string reading;
  std::vector<Warning> warnings;  // for automatic code page 437
  std::string error;
};

Reading read_units(const Bytes& input, const TextOptions& options) {
  Reading r;
  Encoding encoding = options.encoding;
  std::string name = options.iconv_name;
  if (encoding == Encoding::automatic) {
    const ByteOrderMark bom = byte_order_mark(input);
    if (bom == ByteOrderMark::utf32le || bom == ByteOrderMark::utf32be) {
      encoding = Encoding::named;
      name = "UTF-32";
      r.reading = "UTF-32, by its byte order mark";
    } else if (bom == ByteOrderMark::utf16le || bom == ByteOrderMark::utf16be) {
      encoding = Encoding::named;
      name = "UTF-16";
      r.reading = "UTF-16, by its byte order mark";
    } else if (is_valid_utf8(input)) {
      encoding = Encoding::utf8;
      r.reading = "UTF-8, found valid";
    } else {
      r.cp437 = true;
      r.reading = "code page 437, since the text is not UTF-8";
      r.warnings = not_utf8_warnings(input);
      return r;
    }
  }
  if (encoding == Encoding::cp437) {
    r.cp437 = true;
    r.reading = "code page 437, as named";
    return r;
  }
  if (encoding == Encoding::utf8) {
    r.units = utf8_units(input);
    if (r.reading.empty()) {
      r.reading = "UTF-8, as named";
    }
    if (has_utf8_bom(input)) {
      r.reading += ", its byte order mark dropped";
    }
  } else {
    r.units = iconv_units(input, name, r.error);
    if (r.reading.empty()) {
      r.reading = printable(name) + ", as named (through iconv)";
    }
  }
  size_t composed = normalise(r.units);
  if (composed > 0) {
    r.reading += "; normalised to NFC (" +
                 plural(static_cast<long>(composed), "sequence", "sequences") +
                 " composed)";
  }
  return r;
}

// Only characters that code page 437 lacks, which UTF-8 holds.
bool only_lacking_forms(const Converted& c) {
  return !c.problems.empty() &&
         std::all_of(c.problems.begin(), c.problems.end(),
                     [](const Problem& p) {
                       return p.refusal == Refusal::no_form ||
                              p.refusal == Refusal::line_end_glyph;
                     });
}

Converted decode(const Bytes& input, const TextOptions& options) {
  Reading r = read_units(input, options);
  Converted result = r.cp437 ? convert_cp437(input, options)
                             : convert_units(r.units, options, false);
  if (!r.cp437 && options.utf8_form && only_lacking_forms(result)) {
    result = convert_units(r.units, options, true);
    r.reading += "; kept as UTF-8, since code page 437 cannot hold it";
  }
  result.reading = r.reading;
  result.warnings = r.warnings;
  result.error = r.error;
  return result;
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

bool parse_encoding(const std::string& name,
                    Encoding& out,
                    std::string& iconv_name) {
  std::string lower;
  for (char c : name) {
    lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (lower == "auto") {
    out = Encoding::automatic;
  } else if (lower == "utf-8" || lower == "utf8") {
    out = Encoding::utf8;
  } else if (lower == "cp437" || lower == "437" || lower == "ibm437") {
    // Our own table: iconv's code page 437 reads 01-1F as controls, where
    // the PC shows glyphs.
    out = Encoding::cp437;
  } else {
    if (name.empty() || name.find('/') != std::string::npos) {
      return false;  // iconv reads "//" as options, not as a name
    }
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      return false;
    }
    iconv_close(cd);
    out = Encoding::named;
    iconv_name = name;
  }
  return true;
}

bool parse_encoding(const std::string& name, Encoding& out) {
  std::string ignored;
  return parse_encoding(name, out, ignored);
}

std::string problem_message(const Problem& p) {
  switch (p.refusal) {
    case Refusal::not_utf8:
      return "byte " + hex(p.character) + " is not UTF-8";
    case Refusal::not_encoding:
      return "byte " + hex(p.character) +
             " starts no character of the encoding named";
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
    TextPlace place{1, 1};
    result.places.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
      result.places.push_back(place);
      bool line_end = input[i] == kLF && i > 0 && input[i - 1] == kCR;
      place = line_end ? TextPlace{place.line + 1, 1}
                       : TextPlace{place.line, place.column + 1};
    }
    result.reading = "byte for byte (--raw)";
    if (!ends_with_crlf(input)) {
      result.error = input.empty() ? "the document is empty"
                                   : "the text does not end with CR LF, "
                                     "which --raw requires";
    }
    return result;
  }
  // An encoding named may take more than a byte a character, and so hold
  // NUL bytes in plain text; a NUL it reads is refused as a control.
  Unpacked unpacked =
      unpack(input, kLongestInput, options.encoding == Encoding::named);
  if (!unpacked.error.empty()) {
    result.error = unpacked.error;
    return result;
  }
  result = decode(unpacked.bytes, options);
  if (unpacked.gzip) {
    result.reading = "gzip, decompressed; " + result.reading;
  }
  if (result.bytes.empty() && result.ok()) {
    result.error = "the document is empty";
  }
  return result;
}

TextInput input_as_utf8(const Bytes& input, const TextOptions& options) {
  TextInput out;
  Unpacked unpacked =
      unpack(input, kLongestInput, options.encoding == Encoding::named);
  if (!unpacked.error.empty()) {
    out.error = unpacked.error;
    return out;
  }
  Reading r = read_units(unpacked.bytes, options);
  out.reading = (unpacked.gzip ? "gzip, decompressed; " : "") + r.reading;
  out.warnings = r.warnings;
  out.error = r.error;
  if (r.cp437) {
    out.utf8 = cp437_to_utf8(unpacked.bytes.data(), unpacked.bytes.size());
    return out;
  }
  TextPlace place{1, 1};
  for (const Unit& u : r.units) {
    if (u.is_bad()) {
      out.problems.push_back({place, u.bad, u.c});
    } else {
      append_utf8(out.utf8, u.c);
    }
    place = u.c == kLF && !u.is_bad()
                ? TextPlace{place.line + 1, 1}
                : TextPlace{place.line, place.column + u.width};
  }
  return out;
}

Converted title_cells(const Bytes& input, const TextOptions& options) {
  // The title row shows its bytes as they are: no markup to keep out.
  TextOptions title_options = options;
  title_options.literal = false;
  Converted result = decode(input, title_options);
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
    // Tabs and transliteration can make more cells than characters.
    const int characters = result.places.empty()
                               ? 0
                               : result.places[result.bytes.size() - 1].column;
    const std::string cells = std::to_string(result.bytes.size());
    result.error =
        (static_cast<size_t>(characters) == result.bytes.size()
             ? "the title has " + cells + " characters"
             : "the title's " + plural(characters, "character", "characters") +
                   " take " + cells +
                   " cells once converted (tabs "
                   "expanded, replacements made)") +
        "; the title row holds at most 80";
  }
  return result;
}

}  // namespace docview
