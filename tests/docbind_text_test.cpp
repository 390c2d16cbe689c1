// SPDX-License-Identifier: MIT
// docbind's reading of an author's text: line ends, tabs, controls, the
// characters code page 437 cannot hold and their replacements, the names
// messages give them, and reading that stops at what can fit.

// GCC 12 at -O3 takes the std::string inside each case table's options
// for uninitialised when the table is copied in; it is not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "binding/file_input.h"
#include "binding/image_builder.h"
#include "binding/text_convert.h"
#include "binding/text_unpack.h"
#include "binding/unicode_names.h"
#include "docbind_support.h"
#include "text/cp437.h"

namespace docview {
namespace {

using testing::bytes;
using testing::text;

// Sets only the encoding and raw mode; every other option stays at its default, so a case built
// with this turns on neither transliteration nor a replacement character.
TextOptions with(Encoding encoding, bool raw = false) {
  TextOptions o;
  o.encoding = encoding;
  o.raw = raw;
  return o;
}

// Leaves the encoding at its default, so tests using this read the input as automatic does.
TextOptions transliterating() {
  TextOptions o;
  o.transliterate = true;
  return o;
}

// Runs each input through document_text and compares the bound bytes exactly. A final line end is
// added where the input has none, so "a\nb" gives two complete lines.
TEST(DocbindText, InputsBecomeDocumentTextWithCrLfLineEnds) {
  struct Case {
    const char* name;
    std::string input;
    TextOptions options;
    std::string expected;
  };
  // Some literals are split in two because a hex escape takes every hex digit after it: "\xA0b"
  // would be read as one escape, not as byte A0 and the letter b. In the code page 437 case, C9 CD
  // is not valid UTF-8, so automatic falls back to that code page, where a lone CR is kept as a
  // glyph's byte instead of ending a line.
  const Case cases[] = {
      {"LF", "a\nb\n", {}, "a\r\nb\r\n"},
      {"CR LF kept", "a\r\nb\r\n", {}, "a\r\nb\r\n"},
      {"lone CR", "one\rtwo\rthree\r", {}, "one\r\ntwo\r\nthree\r\n"},
      {"all three forms", "a\rb\nc\r\nd", {}, "a\r\nb\r\nc\r\nd\r\n"},
      {"CR CR LF is two line ends", "a\r\r\n", {}, "a\r\n\r\n"},
      {"missing final line end", "a\nb", {}, "a\r\nb\r\n"},
      {"empty lines", "\n\n", {}, "\r\n\r\n"},
      {"byte order mark dropped", "\xEF\xBB\xBFx\n", {}, "x\r\n"},
      {"PC glyphs",
       "~1Fa\xE2\x98\xBA\xE2\x8C\x82\nb\n",
       {},
       "~1Fa\x01\x7F\r\nb\r\n"},
      {"both arrow forms",
       "\xE2\x97\x84\xE2\x97\x80\xE2\x96\xBA\n",
       {},
       "\x11\x11\x10\r\n"},
      {"accented letter", "caf\xC3\xA9\n", with(Encoding::utf8), "caf\x82\r\n"},
      {"no-break space keeps its byte",
       "a\xC2\xA0"
       "b\n",
       {},
       "a\xFF"
       "b\r\n"},
      {"code page 437 bytes: only LF and CR LF end lines",
       "\xC9\xCD\r\xBB\n\xB3x\xB3",
       {},
       "\xC9\xCD\r\xBB\r\n\xB3x\xB3\r\n"},
      {"forced cp437 keeps UTF-8 bytes and tabs", "\xC3\xA9\t\n",
       with(Encoding::cp437), "\xC3\xA9\t\r\n"},
      {"raw keeps lone LFs", "a\nb\r\n\xC3\xA9\r\n",
       with(Encoding::automatic, true), "a\nb\r\n\xC3\xA9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // document_text reports failure in its result, so ok() is asserted before the bytes are
    // compared; a refusal then shows its error instead of a confusing text mismatch.
    Converted got = document_text(bytes(c.input), c.options);
    ASSERT_TRUE(got.ok()) << got.error;
    EXPECT_EQ(text(got.bytes), c.expected);
  }
  EXPECT_EQ(document_text({}, {}).error, "the document is empty");
  // Emptiness is judged after the byte order mark and the form feed are dropped: the input has
  // four bytes, but none of them reaches the bound text.
  EXPECT_EQ(document_text(bytes("\xEF\xBB\xBF\f"), {}).error,
            "the document is empty");
  // Raw mode adds no final line end, so a text ending in a bare LF is refused. The raw case in the
  // table passes with a lone LF inside because its last two bytes are CR LF.
  EXPECT_NE(document_text(bytes("a\r\nb\n"), with(Encoding::automatic, true))
                .error.find("does not end with CR LF"),
            std::string::npos);
}

// Converts with the given tab width. Transliteration is on so that a character replaced by several
// cells can stand before a tab. The check inside does not stop the caller, which still gets
// whatever bytes there are to compare.
std::string tabbed(const std::string& input, int width) {
  TextOptions o;
  o.tab_width = width;
  o.transliterate = true;
  Converted got = document_text(bytes(input), o);
  EXPECT_TRUE(got.ok());
  return text(got.bytes);
}

TEST(DocbindText, TabsReachTheNextStopFromEveryColumn) {
  const size_t widths[] = {1, 4, 8, 16};
  for (size_t width : widths) {
    // The loop includes k == width, where the text already ends on a stop and the tab must still
    // advance by a whole width.
    for (size_t k = 0; k <= width; ++k) {
      SCOPED_TRACE("width " + std::to_string(width) + ", column " +
                   std::to_string(k));
      // Columns count from 0 here. With width 8, k = 3 gives (0 + 1) * 8 = 8, so 5 spaces; k = 8
      // gives (1 + 1) * 8 = 16, so 8 spaces.
      size_t stop = (k / width + 1) * width;
      EXPECT_EQ(tabbed(std::string(k, 'x') + "\ty\n", static_cast<int>(width)),
                std::string(k, 'x') + std::string(stop - k, ' ') + "y\r\n");
    }
  }
}

TEST(DocbindText, TabStopsCountScreenColumnsNotMarkup) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // All cases use width 8, so the spaces are 8 less the cells already shown. "~1Fab" shows only a
  // and b and gets 6 spaces; the ellipsis becomes three dots and gets 5.
  const Case cases[] = {
      {"~1Fab\tc\n", "~1Fab      c\r\n"},        // a colour code takes none
      {"~~\tc\n", "~~       c\r\n"},             // a doubled tilde takes one
      {"~#1\tc\n", "~#1        c\r\n"},          // an anchor takes none
      {"~4x\tc\n", "~4x      c\r\n"},            // tilde dropped, 4 and x show
      {"~\tc\n", "~       c\r\n"},               // a bare tilde shows
      {"ab\tcd\te\n", "ab      cd      e\r\n"},  // stop after stop
      {"\xE2\x80\xA6\tc\n", "...     c\r\n"},    // a replacement's cells
      {"\xC3\xA9\tc\n", "\x82       c\r\n"},     // one character, one cell
      {"a\tb\nc\td\n", "a       b\r\nc       d\r\n"},  // each line anew
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(tabbed(c.input, 8), c.expected);
  }
  Converted got = document_text(bytes("a\tb\tc\nd\n\te\n"), {});
  ASSERT_EQ(got.changes.size(), 2u);
  EXPECT_EQ(got.changes[0].place.line, 1);
  EXPECT_EQ(change_message(got.changes[0]), "2 tabs expanded to spaces");
  EXPECT_EQ(got.changes[1].place.line, 3);
  EXPECT_EQ(change_message(got.changes[1]), "1 tab expanded to spaces");
}

bool has_raw_control(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char ch) {
    // Where char is signed, bytes 80 to FF are negative and would pass the test below 0x20. The
    // cast keeps a letter such as 82 from being taken for a control.
    auto b = static_cast<unsigned char>(ch);
    return b < 0x20 || b == 0x7F;
  });
}

TEST(DocbindText, EveryOtherControlIsRefusedByName) {
  std::vector<char32_t> controls;
  // NUL is refused with the whole input, as binary data.
  for (char32_t c = 1; c < 0x20; ++c) {
    // Tab, LF, form feed and CR are left out because each has a treatment of its own and is not
    // refused. That leaves 27 controls here, and 60 with DELETE and the 32 from U+0080 to U+009F.
    if (c != 0x09 && c != 0x0A && c != 0x0C && c != 0x0D) {
      controls.push_back(c);
    }
  }
  controls.push_back(0x7F);
  for (char32_t c = 0x80; c < 0xA0; ++c) {
    controls.push_back(c);
  }
  for (char32_t c : controls) {
    std::string input = "ok\nab";
    append_utf8(input, c);
    input += "c\n";
    SCOPED_TRACE(describe_character(c));
    // Transliteration is on to show that it does not rescue a control: the refusal stands even
    // when replacements are allowed.
    Converted got = document_text(bytes(input), transliterating());
    ASSERT_EQ(got.problems.size(), 1u);
    EXPECT_EQ(got.problems[0].refusal, Refusal::control);
    EXPECT_EQ(got.problems[0].place.line, 2);
    EXPECT_EQ(got.problems[0].place.column, 3);
    std::string message = problem_message(got.problems[0]);
    // The message must name the control without containing it, so that printing the message does
    // not send the control to a terminal.
    EXPECT_FALSE(has_raw_control(message));
    // rfind with position 0 can match only at the start, which makes this a test that the message
    // begins with the described character.
    EXPECT_EQ(message.rfind(describe_character(c) + " is a control", 0), 0u)
        << message;
    // A bare code such as "U+0007" is 6 characters long and the space after it makes 7, so more
    // than 7 means that at least one letter of a name follows.
    EXPECT_GT(describe_character(c).size(), 7u) << "a control without a name";
  }
  Problem bell{{1, 1}, Refusal::control, 0x07};
  EXPECT_EQ(problem_message(bell),
            "U+0007 BELL is a control character, not text");
}

TEST(DocbindText, FormFeedIsDroppedWithANote) {
  Converted got = document_text(bytes("one\n\ftwo\f\n"), {});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(text(got.bytes), "one\r\ntwo\r\n");
  ASSERT_EQ(got.changes.size(), 2u);
  EXPECT_EQ(got.changes[0].place.line, 2);
  EXPECT_EQ(got.changes[0].place.column, 1);
  EXPECT_EQ(got.changes[1].place.column, 5);
  EXPECT_EQ(change_message(got.changes[0]), "form feed dropped");
}

TEST(DocbindText, GlyphsThatWouldBeLineEndsAreRefusedSayingWhy) {
  // These two glyphs do have code page 437 bytes, 0A and 0D, but those bytes end lines in the
  // bound text. The outcome must be the same with transliteration off and on.
  for (bool transliterate : {false, true}) {
    TextOptions o;
    o.transliterate = transliterate;
    Converted got = document_text(bytes("a\xE2\x97\x99"
                                        "b \xE2\x99\xAA\n"),
                                  o);
    ASSERT_EQ(got.problems.size(), 2u);
    EXPECT_EQ(problem_message(got.problems[0]),
              "U+25D9 INVERSE WHITE CIRCLE would become byte 0A, an LF, "
              "which ends a line in the bound text");
    // Columns count characters, not UTF-8 bytes: a, the circle, b and the space are 1 to 4, so the
    // note is 5 although it starts at byte 7.
    EXPECT_EQ(got.problems[1].place.column, 5);
    EXPECT_NE(problem_message(got.problems[1]).find("byte 0D, a CR"),
              std::string::npos);
  }
}

TEST(DocbindText, TransliterationReplacesWithTheClosestText) {
  struct Case {
    const char* input;
    std::string replacement;
  };
  // Replacements may be longer than one character or empty, and may be a code page 437 byte, as FB
  // is for the check mark.
  const Case cases[] = {
      {"\xE2\x80\x93", "-"},      // EN DASH
      {"\xE2\x80\x94", "--"},     // EM DASH
      {"\xE2\x80\x98", "'"},      // LEFT SINGLE QUOTATION MARK
      {"\xE2\x80\x99", "'"},      // RIGHT SINGLE QUOTATION MARK
      {"\xE2\x80\x9C", "\""},     // LEFT DOUBLE QUOTATION MARK
      {"\xE2\x80\x9D", "\""},     // RIGHT DOUBLE QUOTATION MARK
      {"\xC3\x97", "x"},          // MULTIPLICATION SIGN
      {"\xE2\x80\xA6", "..."},    // HORIZONTAL ELLIPSIS
      {"\xC2\xA0", " "},          // NO-BREAK SPACE
      {"\xE2\x80\xAF", " "},      // NARROW NO-BREAK SPACE, via 0xFF
      {"\xE2\x84\xA2", "(TM)"},   // TRADE MARK SIGN, from iconv
      {"\xE2\x82\xAC", "EUR"},    // EURO SIGN, from iconv
      {"\xF0\x9D\x90\x80", "A"},  // a letter beyond 16 bits
      {"\xEF\xBC\x9F", "?"},      // FULLWIDTH QUESTION MARK
      {"\xE2\x9C\x93", "\xFB"},   // CHECK MARK, from our table
      {"\xE2\x80\xB2", "'"},      // PRIME, from our table
      {"\xE2\x80\x8D", ""},       // ZERO WIDTH JOINER, dropped
      {"\xE2\x80\x8B", ""},       // ZERO WIDTH SPACE, dropped by iconv
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // The letters on both sides show that only the character between them changes, and that an
    // empty replacement joins them as "ab".
    Converted got = document_text(bytes(std::string("a") + c.input + "b\n"),
                                  transliterating());
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(text(got.bytes), "a" + c.replacement + "b\r\n");
    // Dropping a character is recorded as a change too, with an empty replacement, so each case
    // yields exactly one.
    ASSERT_EQ(got.changes.size(), 1u);
    EXPECT_EQ(got.changes[0].place.column, 2);
    EXPECT_EQ(got.changes[0].replacement, c.replacement);
    // Without --transliterate each is refused, but the no-break space,
    // which has a byte of its own.
    Converted plain =
        document_text(bytes(std::string("a") + c.input + "b\n"), {});
    EXPECT_EQ(plain.ok(), std::string(c.input) == "\xC2\xA0");
  }
  // A tilde that stands for a character must not start markup.
  Converted tilde = document_text(bytes("\xCB\x9C"
                                        "1F\n"),
                                  transliterating());
  EXPECT_EQ(text(tilde.bytes), "~~1F\r\n");
  // Nothing stands for a face: --replace puts its character there.
  Converted none =
      document_text(bytes("\xF0\x9F\x98\x80 x\n"), transliterating());
  ASSERT_EQ(none.problems.size(), 1u);
  EXPECT_EQ(problem_message(none.problems[0]),
            "U+1F600 GRINNING FACE has no code page 437 form");
  // Transliteration stays off here: a replacement character alone is enough to make the conversion
  // succeed.
  TextOptions replacing;
  replacing.replacement = '~';
  Converted replaced =
      document_text(bytes("\xF0\x9F\x98\x80 \xD0\x96\n"), replacing);
  ASSERT_TRUE(replaced.ok());
  // Each character that has no form becomes one tilde, written doubled so that it shows as a tilde
  // and starts no markup. Two characters therefore give four tilde bytes.
  EXPECT_EQ(text(replaced.bytes), "~~ ~~\r\n");
  ASSERT_EQ(replaced.changes.size(), 2u);
  // The face takes four bytes but counts as one character, followed by the space, so the Cyrillic
  // letter is at column 3.
  EXPECT_EQ(replaced.changes[1].place.column, 3);
  EXPECT_EQ(change_message({{1, 1}, ChangeKind::replaced, 0x2026, "...", 0}),
            "U+2026 HORIZONTAL ELLIPSIS became \"...\"");
  // An empty replacement changes the wording from "became" to "dropped".
  EXPECT_EQ(change_message({{1, 1}, ChangeKind::replaced, 0x200D, "", 0}),
            "U+200D ZERO WIDTH JOINER dropped");
}

TEST(DocbindText, EveryProblemIsFoundInOneReadingWithItsPlace) {
  Converted got = document_text(
      bytes("fine\n\xCE\xB1\xC3\x9F\xE2\x80\x93 x\xE2\x80\x94\n\n\x1B[1m\n"),
      {});
  ASSERT_EQ(got.problems.size(), 3u);
  struct Want {
    int line, column;
    const char* message;
  };
  const Want want[] = {
      {2, 3, "U+2013 EN DASH has no code page 437 form"},
      {2, 6, "U+2014 EM DASH has no code page 437 form"},
      {4, 1, "U+001B ESCAPE is a control character, not text"},
  };
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(got.problems[i].place.line, want[i].line);
    EXPECT_EQ(got.problems[i].place.column, want[i].column);
    EXPECT_EQ(problem_message(got.problems[i]), want[i].message);
  }
  EXPECT_EQ(place_prefix("notes.txt", got.problems[0].place),
            "notes.txt:2:3: ");
  // Column 0 means that no column is known, and it is left out of the prefix. A control byte in
  // the file name is written as an escape.
  EXPECT_EQ(place_prefix("a\x1B"
                         "b",
                         {3, 0}),
            "a\\x1Bb:3: ");

  // The encoding is forced because automatic would fall back to code page 437 and accept these
  // bytes. C9 opens a two-byte sequence, but y cannot continue it, so C9 alone is refused and y is
  // read as column 2, which puts FF at column 3.
  Converted bad = document_text(bytes("x\n\xC9y\xFF\n"), with(Encoding::utf8));
  ASSERT_EQ(bad.problems.size(), 2u);
  EXPECT_EQ(problem_message(bad.problems[0]), "byte C9 is not UTF-8");
  EXPECT_EQ(bad.problems[1].place.column, 3);
}

// Fills both the encoding and the iconv name from the words an author would give. A name that is
// not accepted fails the test but still returns the options.
TextOptions named(const char* encoding) {
  TextOptions o;
  EXPECT_TRUE(parse_encoding(encoding, o.encoding, o.iconv_name)) << encoding;
  return o;
}

// Each encoding read into code page 437, and --check's words for how.
TEST(DocbindText, EveryEncodingIconvKnowsAndAutoTellsWhichItRead) {
  struct Case {
    const char* name;
    std::string input;
    TextOptions options;
    std::string expected;
    std::string reading;
  };
  // Curly quotes and the euro sign have no code page 437 byte, so this case needs transliteration
  // to succeed.
  TextOptions cp1252 = named("cp1252");
  cp1252.transliterate = true;
  // Inputs with NUL bytes are built with an explicit length, since the constructor taking a plain
  // literal would stop at the first NUL. The UTF-16 input is 8 bytes: a two-byte mark and three
  // characters of two bytes each.
  const Case cases[] = {
      {"latin1", "Caf\xE9\n", named("latin1"), "Caf\x82\r\n",
       "latin1, as named (through iconv)"},
      {"cp1252 quotes and euro", "\x93q\x94 \x80\n", cp1252, "\"q\" EUR\r\n",
       "cp1252, as named"},
      {"cp850", "\x82t\x82\n", named("CP850"), "\x82t\x82\r\n",
       "CP850, as named"},
      {"UTF-16 by its byte order mark",
       std::string("\xFF\xFE"
                   "a\0\xE9\0\n\0",
                   8),
       {},
       "a\x82\r\n",
       "UTF-16, by its byte order mark"},
      // UTF-32LE's mark begins with UTF-16LE's: the longer is the one.
      {"UTF-32LE by its byte order mark",
       std::string("\xFF\xFE\0\0"
                   "a\0\0\0\xE9\0\0\0\n\0\0\0",
                   16),
       {},
       "a\x82\r\n",
       "UTF-32, by its byte order mark"},
      {"UTF-32BE by its byte order mark",
       std::string("\0\0\xFE\xFF\0\0\0a\0\0\0\n", 12),
       {},
       "a\r\n",
       "UTF-32, by its byte order mark"},
      {"UTF-16 big-endian named", std::string("\0a\0\xE9", 4),
       named("utf-16be"), "a\x82\r\n", "utf-16be, as named"},
      {"valid UTF-8", "caf\xC3\xA9\n", {}, "caf\x82\r\n", "UTF-8, found valid"},
      {"UTF-8 byte order mark", "\xEF\xBB\xBFx\n", named("utf-8"), "x\r\n",
       "UTF-8, as named, its byte order mark dropped"},
      {"decomposed e acute becomes 0x82",
       "e\xCC\x81t\xC3\xA9\n",
       {},
       "\x82t\x82\r\n",
       "normalised to NFC (1 sequence composed)"},
      {"ohm sign normalised to omega",
       "\xE2\x84\xA6\n",
       {},
       "\xEA\r\n",
       "normalised to NFC"},
      {"not UTF-8: code page 437",
       "Caf\xE9\n",
       {},
       "Caf\xE9\r\n",
       "code page 437, since the text is not UTF-8"},
      {"cp437 named", "\xC9\xCD\n", named("ibm437"), "\xC9\xCD\r\n",
       "code page 437, as named"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Converted got = document_text(bytes(c.input), c.options);
    ASSERT_TRUE(got.ok()) << got.error;
    EXPECT_EQ(text(got.bytes), c.expected);
    // Only a part of the reading is looked for, so that a case can name the one phrase it is
    // about, such as the note on normalising.
    EXPECT_NE(got.reading.find(c.reading), std::string::npos) << got.reading;
  }
  Encoding e;
  std::string name;
  // The last name carries iconv's own suffix asking it to replace characters; a name with such a
  // suffix is refused, just as an unknown or an empty one is.
  for (const char* wrong : {"no-such-code", "", "latin1//TRANSLIT"}) {
    EXPECT_FALSE(parse_encoding(wrong, e, name)) << wrong;
  }
}

TEST(DocbindText, PlacesCountCharactersOfTheInputInEveryEncoding) {
  // The en dash is the third character: a decomposed e counts as the two
  // it is written with, a Latin-1 byte as one.
  Converted nfc = document_text(bytes("e\xCC\x81\xE2\x80\x93\n"), {});
  // Normalising joins e and its accent into one character, but the place still refers to the input
  // as written: e is 1, the accent 2 and the dash 3.
  ASSERT_EQ(nfc.problems.size(), 1u);
  EXPECT_EQ(nfc.problems[0].place.column, 3);
  Converted latin = document_text(bytes("\xE9\xE9\x80\n"), named("latin9"));
  ASSERT_EQ(latin.problems.size(), 1u);  // the euro sign
  EXPECT_EQ(latin.problems[0].place.column, 3);
  // A byte the named encoding cannot read is refused where it stands.
  Converted ascii = document_text(bytes("ok\nab\xE9z\n"), named("ascii"));
  ASSERT_EQ(ascii.problems.size(), 1u);
  EXPECT_EQ(ascii.problems[0].place.line, 2);
  EXPECT_EQ(ascii.problems[0].place.column, 3);
  EXPECT_EQ(problem_message(ascii.problems[0]),
            "byte E9 starts no character of the encoding named");
  // Auto reading code page 437 warns at each byte that is not UTF-8.
  Converted auto_read = document_text(bytes("ok\n\xE9t\xE9\n"), {});
  ASSERT_EQ(auto_read.warnings.size(), 2u);
  EXPECT_EQ(auto_read.warnings[1].place.line, 2);
  EXPECT_EQ(auto_read.warnings[1].place.column, 3);
  EXPECT_NE(auto_read.warnings[0].text.find("read as code page 437"),
            std::string::npos);
  EXPECT_NE(auto_read.warnings[0].text.find("--encoding"), std::string::npos);
  // Every byte of the bound text points back into the input.
  Converted mapped = document_text(bytes("\xC3\xA9\tb\n"), {});
  // The bound text is 82, seven spaces, b, CR and LF. Index 0 is the accented letter, 1 to 7 all
  // come from the one tab at column 2, and 8 is b, so places must run parallel to bytes.
  ASSERT_EQ(mapped.places.size(), mapped.bytes.size());
  EXPECT_EQ(mapped.places[0].column, 1);  // é
  EXPECT_EQ(mapped.places[7].column, 2);  // the tab's last space
  EXPECT_EQ(mapped.places[8].column, 3);  // b
}

// Compresses the data as a single gzip member in one call to deflate.
Bytes gzipped(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(
      deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  // The 64 spare bytes hold the gzip header and trailer and the small growth of short data. The
  // single deflate call below must finish, so the buffer has to be large enough from the start.
  Bytes out(data.size() + 64);
  // zlib declares next_in without const unless told otherwise, but deflate only reads from it, so
  // casting the const away changes nothing in data.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // total_out is the number of bytes written; the unused rest of the buffer is cut off, or it
  // would follow the member as stray zeros.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(DocbindText, GzipIsReadAndBinaryRefusedByName) {
  std::string elf(
      "\x7F"
      "ELF\x02\x01\x01\0\0\0",
      10);
  // A tar header is recognised by "ustar" at offset 257, so the block must reach past that. It is
  // mostly NUL bytes, yet the expected message names the archive, not the NUL.
  std::string tar(600, '\0');
  tar.replace(0, 5, "a.txt");
  tar.replace(257, 5, "ustar");
  struct Case {
    const char* name;
    Bytes input;
    std::string expected;  // the text, or the error's start
    bool refused;
  };
  Bytes two = gzipped("one\n");
  Bytes second = gzipped("two\n");
  // A gzip file may be several members end to end, and reading must go on after the first one
  // ends.
  two.insert(two.end(), second.begin(), second.end());
  Bytes cut = gzipped("a longer text that is cut short\n");
  // The gzip trailer is 8 bytes, so cutting 6 leaves the compressed data whole and only the
  // checksum and length incomplete. That must still be refused as cut short.
  cut.resize(cut.size() - 6);
  // For the refused cases the table gives how the error starts, and for the others the whole bound
  // text. A compressed program is refused by the same name as a plain one, so the check also runs
  // on what comes out of gzip.
  const Case cases[] = {
      {"gzip", gzipped("h\xC3\xA9llo\n"), "h\x82llo\r\n", false},
      {"two gzip members", two, "one\r\ntwo\r\n", false},
      {"cut gzip", cut, "is gzip-compressed but cut short", true},
      {"corrupt gzip",
       bytes(std::string("\x1F\x8B\x08\0\0\0\0\0\0\x03garbage", 17)),
       "is gzip-compressed but cannot be decompressed", true},
      {"gzip of a program", gzipped(elf), "is an ELF program or library", true},
      {"gzip in gzip", gzipped(text(gzipped("x\n"))),
       "is a gzip file inside a gzip file", true},
      {"ELF", bytes(elf), "is an ELF program or library, not a text", true},
      {"PNG", bytes("\x89PNG\r\n\x1A\n...."), "is a PNG image", true},
      {"PDF", bytes("%PDF-1.7\n"), "is a PDF document", true},
      {"zip", bytes("PK\x03\x04...."), "is a zip archive", true},
      {"xz",
       bytes(std::string("\xFD"
                         "7zXZ\0..",
                         8)),
       "is an xz-compressed", true},
      {"bzip2", bytes("BZh91AY&SY...."), "is a bzip2-compressed file", true},
      {"tar", bytes(tar), "is a tar archive", true},
      {"NUL byte", bytes(std::string("ab\0c\n", 5)),
       "holds a NUL byte (at byte 3), so it is binary data", true},
      // Text that merely starts like a short magic is text.
      {"BZh in prose", bytes("BZh is a prefix\n"), "BZh is a prefix\r\n",
       false},
      {"MZ in prose", bytes("MZ\n"), "MZ\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Converted got = document_text(c.input, {});
    if (c.refused) {
      EXPECT_EQ(got.error.rfind(c.expected, 0), 0u) << got.error;
      // A refusal hands back no bytes, so a caller cannot bind part of a binary by mistake.
      EXPECT_TRUE(got.bytes.empty());
    } else {
      ASSERT_TRUE(got.ok()) << got.error;
      EXPECT_EQ(text(got.bytes), c.expected);
    }
  }
  EXPECT_EQ(document_text(gzipped("x\n"), {}).reading.rfind("gzip, ", 0), 0u);
  // Decompressed past what can fit: refused, not read into memory whole.
  Unpacked big = unpack(gzipped(std::string(kLongestInput + 10, 'x')),
                        kLongestInput, false);
  EXPECT_EQ(big.error.rfind("too large: decompressed", 0), 0u) << big.error;
  EXPECT_LE(big.bytes.size(), kLongestInput + 65536 + 1);
}

TEST(DocbindText, OtherScriptsReadInLatinLetters) {
  // Whatever iconv knows nothing of: Cyrillic, Greek, Hebrew, Arabic,
  // Armenian, Georgian. Each letter becomes Latin letters (or a Greek one
  // code page 437 holds).
  const char* names[] = {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
                         "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",
                         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
                         "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
                         "\xD4\xB5\xD6\x80\xD6\x87\xD5\xA1\xD5\xB6",
                         "\xE1\x83\x97\xE1\x83\x91\xE1\x83\x98"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(document_text(bytes(std::string(name) + "\n"), {}).ok());
    Converted got =
        document_text(bytes(std::string(name) + "\n"), transliterating());
    ASSERT_TRUE(got.ok()) << (got.problems.empty()
                                  ? got.error
                                  : problem_message(got.problems[0]));
    std::string shown = text(got.bytes);
    // Takes off the CR LF that ends the bound text, since those two bytes would fail the letter
    // check below.
    shown.resize(shown.size() - 2);
    ASSERT_FALSE(shown.empty());
    for (char ch : shown) {
      uint8_t b = static_cast<uint8_t>(ch);
      // E0 to EE is the stretch of code page 437 that holds its Greek letters. An apostrophe is
      // allowed as well, since some letters are written with one.
      EXPECT_TRUE((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                  b == '\'' || (b >= 0xE0 && b <= 0xEE))
          << shown;
    }
  }
  EXPECT_EQ(text(document_text(bytes("\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0"
                                     "\xB2\xD0\xB0\n"),
                               transliterating())
                     .bytes),
            "Moskva\r\n");
}

TEST(DocbindTitle, ConvertedAndCentredOrRefused) {
  Converted ten = title_cells(bytes("Caf\xC3\xA9 notes"), {});
  ASSERT_TRUE(ten.ok());
  // Ten characters in a row of 80 leave 70 blanks, 35 on each side, so the title fills cells 35 to
  // 44. Blank cells hold 0, not a space.
  TitleRow row = centred_title(ten.bytes);
  EXPECT_EQ(row[34], 0);
  EXPECT_EQ(row[35], 'C');
  EXPECT_EQ(row[38], 0x82);
  EXPECT_EQ(row[44], 's');
  EXPECT_EQ(row[45], 0);
  // An odd length leaves the extra blank on the right.
  TitleRow odd = centred_title(bytes("abc"));
  // For three characters, (80 - 3) / 2 rounds down to 38 blanks on the left, which leaves 39 on
  // the right.
  EXPECT_EQ(odd[37], 0);
  EXPECT_EQ(odd[38], 'a');
  EXPECT_EQ(odd[40], 'c');
  EXPECT_EQ(odd[41], 0);

  // 80 characters fill the row exactly and are accepted; one more is refused, not cut.
  EXPECT_TRUE(title_cells(Bytes(80, 'x'), {}).ok());
  Converted long_title = title_cells(Bytes(81, 'x'), {});
  EXPECT_FALSE(long_title.ok());
  EXPECT_NE(long_title.error.find("81 characters"), std::string::npos);
  EXPECT_EQ(title_cells(bytes("two\nlines"), {}).error,
            "the title must be one line");
  // A lone CR counts as a line break in a title too.
  EXPECT_EQ(title_cells(bytes("two\rlines"), {}).error,
            "the title must be one line");
  Converted bad = title_cells(bytes("a \xE2\x80\x94"), {});
  ASSERT_EQ(bad.problems.size(), 1u);
  EXPECT_EQ(bad.problems[0].place.column, 3);
  // Title text is converted like document text but gets no CR LF at its end.
  EXPECT_EQ(text(title_cells(bytes("a \xE2\x80\x94"), transliterating()).bytes),
            "a --");
}

TEST(UnicodeNames, ControlsRangesAndTheUnnamed) {
  struct Case {
    char32_t c;
    const char* described;
  };
  // Hangul names are built from the syllable's index: D4DB - AC00 is 10459, which is 17 * 588 + 16
  // * 28 + 15, giving P, WI and LH. Ideographs take their own code as the end of the name. A
  // character without a name is described by its code alone, in at least four digits.
  const Case cases[] = {
      {0x0000, "U+0000 NULL"},
      {0x0007, "U+0007 BELL"},
      {0x001B, "U+001B ESCAPE"},
      {0x007F, "U+007F DELETE"},
      {0x0080, "U+0080 PADDING CHARACTER"},  // no 1.0 name: its alias
      {0x0085, "U+0085 NEXT LINE (NEL)"},
      {0x2013, "U+2013 EN DASH"},
      {0x25D9, "U+25D9 INVERSE WHITE CIRCLE"},
      {0x4E00, "U+4E00 CJK UNIFIED IDEOGRAPH-4E00"},
      {0x20000, "U+20000 CJK UNIFIED IDEOGRAPH-20000"},
      {0x17000, "U+17000 TANGUT IDEOGRAPH-17000"},
      {0xAC00, "U+AC00 HANGUL SYLLABLE GA"},
      {0xD4DB, "U+D4DB HANGUL SYLLABLE PWILH"},
      {0xD7A3, "U+D7A3 HANGUL SYLLABLE HIH"},
      {0x1F600, "U+1F600 GRINNING FACE"},
      {0xE000, "U+E000"},  // private use
      {0x0378, "U+0378"},  // unassigned
      {0x10FFFF, "U+10FFFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe_character(c.c), c.described);
  }
}

#ifdef DOCVIEW_UNICODE_DATA_DIR
// The compact table gives back every name of the database it was made of.
TEST(UnicodeNames, EveryNameOfTheDatabase) {
  std::ifstream in(std::string(DOCVIEW_UNICODE_DATA_DIR) + "/UnicodeData.txt");
  // Without the database there is nothing to compare, so a file that cannot be opened fails the
  // test instead of passing it unread.
  ASSERT_TRUE(in);
  std::string line;
  size_t checked = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string code;
    std::string name;
    // Fields are separated by semicolons: the first is the code in hex, the second the name. The
    // others are not needed.
    std::getline(fields, code, ';');
    std::getline(fields, name, ';');
    if (name.empty() || name[0] == '<') {
      continue;  // controls and ranges are above
    }
    char32_t c = static_cast<char32_t>(std::stoul(code, nullptr, 16));
    // Stops at the first wrong name, since one fault in the table could otherwise report thousands
    // of lines.
    ASSERT_EQ(unicode_name(c), name) << code;
    ++checked;
  }
  // Guards against a cut or empty database, with which the loop would find no mismatch because it
  // compared little or nothing.
  EXPECT_GT(checked, 30000u);
}
#endif

TEST(DocbindInput, ReadingStopsOnceTheInputCannotFit) {
  // A writer that never stops: the reader must still return, having
  // taken one byte more than the limit.
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // Atomic because the writer thread adds to it while this thread runs.
  std::atomic<size_t> written{0};
  std::thread writer([&] {
    char block[4096] = {'x'};
    for (;;) {
      // MSG_NOSIGNAL makes a send to a closed peer return an error; without it SIGPIPE would end
      // the whole test program. That error is the only way out of the loop.
      ssize_t n = ::send(fds[1], block, sizeof block, MSG_NOSIGNAL);
      if (n <= 0) {
        return;
      }
      written += static_cast<size_t>(n);
    }
  });
  const size_t limit = 300000;
  InputRead read = read_bounded(fds[0], limit);
  ::shutdown(fds[0], SHUT_RDWR);
  ::close(fds[0]);
  // The reader's end is shut down and closed before the join because the writer may be blocked on
  // a full socket buffer; joining first could wait for ever. The writer's own end is closed only
  // after it has stopped using it.
  writer.join();
  ::close(fds[1]);
  EXPECT_EQ(read.status, InputRead::Status::too_large);
  // The one byte past the limit is what tells an input that is too large from one that fits
  // exactly.
  EXPECT_EQ(read.bytes.size(), limit + 1);
  EXPECT_GT(written.load(), limit);

  // /dev/zero has no end and reports no useful size, so the limit must be kept by counting bytes
  // as they are read.
  InputRead zero = read_input("/dev/zero", limit);
  EXPECT_EQ(zero.status, InputRead::Status::too_large);
  EXPECT_EQ(zero.bytes.size(), limit + 1);
  // What the first block shows to be binary ends the read with it.
  InputRead refused = read_input("/dev/zero", limit, [](const Bytes& block) {
    return binary_refusal(block, false);
  });
  EXPECT_EQ(refused.status, InputRead::Status::refused);
  // The check runs on the first block, so the read ends within 65536 bytes, well below the limit
  // of 300000, and the status is refused, not too_large.
  EXPECT_LE(refused.bytes.size(), 65536u);
  // The byte position in the message counts from 1.
  EXPECT_NE(refused.error.find("holds a NUL byte (at byte 1)"),
            std::string::npos)
      << refused.error;
  // Four input bytes at most for each byte of the largest bound text.
  EXPECT_EQ(kLongestInput, 4u * 67108864u + 4096u);
}

TEST(DocbindInput, ReadsWholeFilesAndSaysWhyNot) {
  testing::Scratch s;
  std::string exact = s.put("exact", std::string(1000, 'y'));
  // A file of exactly the limit is accepted whole, while the same file with a limit of 999 is too
  // large.
  InputRead at_limit = read_input(exact, 1000);
  EXPECT_EQ(at_limit.status, InputRead::Status::ok);
  EXPECT_EQ(at_limit.bytes.size(), 1000u);
  EXPECT_EQ(read_input(exact, 999).status, InputRead::Status::too_large);
  InputRead dir = read_input(s.dir.string(), 1000);
  EXPECT_EQ(dir.status, InputRead::Status::failed);
  // Errors give only the reason and leave out the path.
  EXPECT_EQ(dir.error, "is a directory");
  EXPECT_EQ(read_input(s.path("missing"), 1000).error,
            "No such file or directory");
}

}  // namespace
}  // namespace docview
