// SPDX-License-Identifier: MIT
#include "binding/transliterate.h"

#include <iconv.h>
#include <locale.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>

#include "binding/unicode_names.h"
#include "text/cp437.h"

namespace docview {
namespace {

// Where iconv has no transliteration. The first rows are the ones docbind
// promises whatever the system's iconv knows.
struct Replacement {
  char32_t character;
  const char* text;  // code page 437 bytes
};
constexpr Replacement kOwnTable[] = {
    {0x2013, "-"},     // EN DASH
    {0x2014, "--"},    // EM DASH
    {0x2018, "'"},     // LEFT SINGLE QUOTATION MARK
    {0x2019, "'"},     // RIGHT SINGLE QUOTATION MARK
    {0x201C, "\""},    // LEFT DOUBLE QUOTATION MARK
    {0x201D, "\""},    // RIGHT DOUBLE QUOTATION MARK
    {0x00D7, "x"},     // MULTIPLICATION SIGN
    {0x2026, "..."},   // HORIZONTAL ELLIPSIS
    {0x2032, "'"},     // PRIME
    {0x2033, "\""},    // DOUBLE PRIME
    {0x200C, ""},      // ZERO WIDTH NON-JOINER
    {0x200D, ""},      // ZERO WIDTH JOINER
    {0x2043, "-"},     // HYPHEN BULLET
    {0x2713, "\xFB"},  // CHECK MARK, as the square root sign
    {0x2714, "\xFB"},  // HEAVY CHECK MARK
    {0x2717, "x"},     // BALLOT X
    {0x2718, "x"},     // HEAVY BALLOT X
};

struct Iconv {
  Iconv() {
    locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    cd = iconv_open("CP437//TRANSLIT", "UTF-8");
  }
  ~Iconv() {
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      iconv_close(cd);
    }
    if (locale != static_cast<locale_t>(0)) {
      freelocale(locale);
    }
  }
  locale_t locale;
  iconv_t cd;
};

std::optional<std::string> ask_iconv(char32_t c) {
  static Iconv conversion;
  if (conversion.cd == reinterpret_cast<iconv_t>(-1)) {
    return std::nullopt;
  }
  locale_t previous = static_cast<locale_t>(0);
  if (conversion.locale != static_cast<locale_t>(0)) {
    previous = uselocale(conversion.locale);
  }
  std::string in;
  append_utf8(in, c);
  char out[64];
  char* in_at = in.data();
  char* out_at = out;
  size_t in_left = in.size();
  size_t out_left = sizeof out;
  iconv(conversion.cd, nullptr, nullptr, nullptr, nullptr);
  size_t done = iconv(conversion.cd, &in_at, &in_left, &out_at, &out_left);
  if (previous != static_cast<locale_t>(0)) {
    uselocale(previous);
  }
  if (done == static_cast<size_t>(-1) || in_left != 0) {
    return std::nullopt;
  }
  std::string text(out, static_cast<size_t>(out_at - out));
  // glibc writes "?" where it knows no transliteration; only a question
  // mark of another shape may honestly become one.
  if (text == "?" &&
      unicode_name(c).find("QUESTION MARK") == std::string::npos) {
    return std::nullopt;
  }
  for (char ch : text) {
    uint8_t b = static_cast<uint8_t>(ch);
    if (b < 0x20 || b == 0x7F) {
      return std::nullopt;  // a control: no text at all
    }
  }
  return text;
}

// Letters of other scripts in Latin letters, then those in ASCII: Cyrillic,
// Greek, Hebrew, Arabic and the rest, which iconv gives up on.
std::optional<std::string> ask_icu(char32_t c) {
  static std::unique_ptr<icu::Transliterator> latin = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
        "Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(t) : nullptr;
  }();
  if (!latin) {
    return std::nullopt;
  }
  icu::UnicodeString text(static_cast<UChar32>(c));
  latin->transliterate(text);
  if (text == icu::UnicodeString(static_cast<UChar32>(c))) {
    return std::nullopt;  // left as it was: nothing stands for it
  }
  std::string out;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    std::optional<uint8_t> b =
        cp437_from_unicode(static_cast<char32_t>(text.char32At(i)));
    if (!b || *b < 0x20 || *b == 0x7F) {
      return std::nullopt;
    }
    out += static_cast<char>(*b);
  }
  if (out.empty()) {
    return std::nullopt;  // a mark that vanished is no form
  }
  return out;
}

}  // namespace

std::optional<std::string> transliterate(char32_t c) {
  if (std::optional<std::string> text = ask_iconv(c)) {
    return text;
  }
  for (const Replacement& r : kOwnTable) {
    if (r.character == c) {
      return std::string(r.text);
    }
  }
  return ask_icu(c);
}

}  // namespace docview
