// SPDX-License-Identifier: MIT
// Terminal bytes to PC keys, as tables: the bytes and the pauses between
// them go in, keys come out. Grouped by the terminals that send them; each
// row runs twice, once read as a program reads (waiting out each deadline)
// and once read only at the end, which must give the same keys.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/key_table.h"
#include "fixture.h"
#include "key_print.h"
#include "platform/terminal/key_parser.h"
#include "prompts/field_editor.h"

namespace docview {
namespace {

using namespace std::string_literals;

// A piece of input arriving after_ms after the one before.
struct Piece {
  // The gap counts from the previous piece, not from the start: gaps 0, 10, 10 put the pieces at
  // 1000, 1010 and 1020 on the readers' clock, which begins at 1000.
  int after_ms;
  // A std::string, so a piece can carry a NUL byte; such a literal needs the s suffix, as in the
  // CtrlAtIsNul row.
  std::string bytes;
};

// One row of a table. The key list is the exact and complete expectation, so an empty list says
// the input must be consumed without giving a key. Rows that leave out the options run with the
// parser's defaults.
struct ParseCase {
  const char* name;
  std::vector<Piece> input;
  std::vector<Key> keys;
  KeyParserOptions options = {};
};

// googletest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

// Reads as a program does: every key as soon as it is whole, and a wait of
// timeout_ms (when it ends before the next piece) followed by another look.
std::vector<Key> read_as_program(const ParseCase& c) {
  KeyParser parser(c.options);
  std::vector<Key> keys;
  // The clock is a plain number handed to the parser, so no row really sleeps and the results do
  // not depend on the machine's speed.
  std::int64_t now = 1000;
  std::int64_t arrival = now;
  // Drains the ready keys, then jumps to the next deadline as long as it is not after the limit. A
  // deadline exactly at the limit still runs: with a delay of 25 and a piece arriving 25 ms later,
  // the Esc is read at 1025 before the piece is pushed. With 24 ms the limit is 1024, the loop
  // returns, and the piece joins the Esc.
  auto read_until = [&](std::int64_t limit) {
    // Bounded so that a parser which keeps returning a wait without making progress fails the test
    // instead of hanging it.
    for (int looks = 0; looks < 10000; ++looks) {
      while (std::optional<Key> k = parser.next(now)) {
        keys.push_back(*k);
      }
      int wait = parser.timeout_ms(now);
      // A negative wait means that nothing is pending, so no amount of time would bring another
      // key.
      if (wait < 0 || now + wait > limit) {
        return;
      }
      now += wait;
    }
    ADD_FAILURE() << "the parser keeps asking to be called again";
  };
  for (const Piece& piece : c.input) {
    arrival += piece.after_ms;
    // Deadlines up to the arrival must run before the push; once the new bytes are in, the parser
    // could no longer be seen to act on the pause alone.
    read_until(arrival);
    // The loop leaves the clock at the last deadline it served, which may lie well before the
    // arrival, so it is set forward here.
    now = arrival;
    parser.push(piece.bytes, now);
  }
  // Far longer than the delays the rows set, so whatever the last piece left waiting has to be
  // resolved by now.
  read_until(now + 100000);
  EXPECT_FALSE(parser.deadline().has_value()) << "bytes left pending";
  EXPECT_EQ(parser.timeout_ms(now), -1);
  return keys;
}

// Pushes everything at its time first and reads only at the end.
std::vector<Key> read_at_end(const ParseCase& c) {
  // No key is taken between the pushes, so the parser can tell a pause only from the times given
  // with the bytes. An Esc pushed at 1000 and an x at 1030 must still come out as two keys, not as
  // Alt+X.
  KeyParser parser(c.options);
  std::int64_t now = 1000;
  for (const Piece& piece : c.input) {
    now += piece.after_ms;
    parser.push(piece.bytes, now);
  }
  std::vector<Key> keys;
  // The time passed stays the same for each call and lies past the pending deadlines, so the loop
  // ends when the bytes are used up.
  while (std::optional<Key> k = parser.next(now + 100000)) {
    keys.push_back(*k);
  }
  EXPECT_FALSE(parser.deadline().has_value()) << "bytes left pending";
  return keys;
}

// Holds no state; it only ties the parameter type to the suites below, each of which adds its rows
// under its own prefix.
class KeyParserTable : public ::testing::TestWithParam<ParseCase> {};

// Both ways of reading are held to the same list, so a row fails if the result depends on when the
// program happens to look.
TEST_P(KeyParserTable, Keys) {
  const ParseCase& c = GetParam();
  std::vector<Key> keys = read_as_program(c);
  EXPECT_EQ(keys, c.keys);
  EXPECT_EQ(read_at_end(c), c.keys);
  // As the keys equal the row's list when the test passes, this also catches a row that expects a
  // key the table does not have.
  for (Key k : keys) {
    EXPECT_TRUE(is_known_key(k)) << ::testing::PrintToString(k);
  }
}

// googletest needs these names unique within one suite and made of letters, digits and
// underscores. The same name may come back under another prefix, as HomeEnd does.
std::string case_name(const ::testing::TestParamInfo<ParseCase>& info) {
  return info.param.name;
}

// The keys, written out rather than taken from the table under test.
constexpr Key kEsc{0x01, 0x1B};
constexpr Key kEnter{0x1C, 0x0D};
constexpr Key kBackspace{0x0E, 0x08};
// The zero character tells the plain movement key from the keypad digit on the same scan code: Up
// is 0x48 with 0, keypad 8 is 0x48 with '8'.
constexpr Key kUp{0x48, 0};
constexpr Key kDown{0x50, 0};
constexpr Key kLeft{0x4B, 0};
constexpr Key kRight{0x4D, 0};
constexpr Key kHome{0x47, 0};
constexpr Key kEnd{0x4F, 0};
constexpr Key kPgUp{0x49, 0};
constexpr Key kPgDn{0x51, 0};
constexpr Key kIns{0x52, 0};
constexpr Key kDel{0x53, 0};
// Valid for 1 to 10, which gives 0x3B to 0x44. Nothing checks the range here or in the three
// helpers below.
constexpr Key f(int n) {
  return Key{static_cast<uint8_t>(0x3A + n), 0};
}
// Gives 0x54 to 0x5D. The shifted, Ctrl and Alt runs lie end to end, so an argument of 11 would
// silently name the next run's first key: shift_f(11) equals ctrl_f(1), 0x5E.
constexpr Key shift_f(int n) {
  return Key{static_cast<uint8_t>(0x53 + n), 0};
}
constexpr Key ctrl_f(int n) {
  return Key{static_cast<uint8_t>(0x5D + n), 0};
}
constexpr Key alt_f(int n) {
  return Key{static_cast<uint8_t>(0x67 + n), 0};
}

// One piece with no gap, for input whose timing does not matter. The parser sees all the bytes
// together, so a sequence is never cut by a pause.
std::vector<Piece> at_once(const std::string& bytes) {
  return {{0, bytes}};
}

// Changes the delay alone; the other options keep their defaults, as in the two helpers below.
KeyParserOptions esc_delay(int ms) {
  KeyParserOptions o;
  o.esc_delay_ms = ms;
  return o;
}

KeyParserOptions key_strings(std::vector<KeyString> strings) {
  KeyParserOptions o;
  o.key_strings = std::move(strings);
  return o;
}

KeyParserOptions erase(uint8_t c) {
  KeyParserOptions o;
  o.erase = c;
  return o;
}

// A third value in a key is the Unicode code point. C3 A9 decodes to U+00E9 and has the glyph
// 0x82; E2 82 AC decodes to U+20AC, which has no glyph, so its character is 0. In the invalid row
// C3 is dropped because '(' cannot continue it, yet '(' itself is still typed; FF, the overlong C0
// AF and the surrogate ED A0 80 give nothing.
INSTANTIATE_TEST_SUITE_P(
    Characters,
    KeyParserTable,
    ::testing::Values(
        ParseCase{"LettersOneScanCode",
                  at_once("tT\x14"),
                  {{0x14, 't'}, {0x14, 'T'}, {0x14, 0x14}}},
        ParseCase{"DigitsAndPunctuation",
                  at_once("1!~|? "),
                  {{0x02, '1'},
                   {0x02, '!'},
                   {0x29, '~'},
                   {0x2B, '|'},
                   {0x35, '?'},
                   {0x39, ' '}}},
        ParseCase{"EnterAsCrOrLf", at_once("\r\n"), {kEnter, kEnter}},
        ParseCase{"Tab", at_once("\t"), {{0x0F, 0x09}}},
        ParseCase{"DelAndBsAreBackspace",
                  at_once("\x7f\x08"),
                  {kBackspace, kBackspace}},
        ParseCase{"CtrlBackslashIs1C", at_once("\x1c"), {{0x2B, 0x1C}}},
        ParseCase{"CtrlBracketCaretUnderscore",
                  at_once("\x1d\x1e\x1f"),
                  {{0x1B, 0x1D}, {0x07, 0x1E}, {0x0C, 0x1F}}},
        ParseCase{"CtrlAtIsNul", at_once("\0"s), {{0x03, 0x00}}},
        ParseCase{"CtrlSAndCtrlQAreKeys",
                  at_once("\x13\x11"),
                  {{0x1F, 0x13}, {0x10, 0x11}}},
        ParseCase{"CtrlCIsTheCKey", at_once("\x03"), {{0x2E, 0x03}}},
        ParseCase{"Utf8GlyphsAsAltKeypadEntry",
                  at_once("\xC3\xA9\xE2\x94\x82"),
                  {{0, 0x82, 0xE9}, {0, 0xB3, 0x2502}}},
        ParseCase{"Utf8ControlGlyphs",
                  at_once("\xE2\x98\xBA\xE2\x8C\x82"),
                  {{0, 0x01, 0x263A}, {0, 0x7F, 0x2302}}},
        // A character without a glyph types itself, for a UTF-8 field.
        ParseCase{"Utf8WithoutGlyphIsItsCharacter",
                  at_once("\xE2\x82\xACx"),
                  {{0, 0, 0x20AC}, {0x2D, 'x'}}},
        ParseCase{"Utf8InTwoPieces",
                  {{0, "\xC3"}, {5, "\xA9"}},
                  {{0, 0x82, 0xE9}}},
        ParseCase{"Utf8CutByPauseIsDropped",
                  {{0, "\xE2\x94"}, {100, "x"}},
                  {{0x2D, 'x'}}},
        ParseCase{"InvalidUtf8IsDropped",
                  at_once("\xC3(\xFF\xC0\xAF\xED\xA0\x80x"),
                  {{0x0A, '('}, {0x2D, 'x'}}}),
    case_name);

// The default delay is 25 ms, and the rows at 24 and 25 hold the boundary: at 24 the bytes form
// Up, at 25 the Esc is a key and the late rest is swallowed. After a pause, ESC O and ESC P turn
// into Alt+O and Alt+P, while ESC [ has no PC key and gives nothing. Literals are split after \x1b
// where a hex digit follows, since the escape would otherwise take that digit in as well.
INSTANTIATE_TEST_SUITE_P(
    EscTiming,
    KeyParserTable,
    ::testing::Values(
        ParseCase{"LoneEsc", at_once("\x1b"), {kEsc}},
        ParseCase{"EscThenLetterAfterDelay",
                  {{0, "\x1b"}, {30, "x"}},
                  {kEsc, {0x2D, 'x'}}},
        ParseCase{"AltLetter", at_once("\x1bt\x1bT"), {{0x14, 0}, {0x14, 0}}},
        ParseCase{"AltLetterWithinDelay",
                  {{0, "\x1b"}, {10, "t"}},
                  {{0x14, 0}}},
        ParseCase{"AltDigitsAndMinus",
                  at_once("\x1b"
                          "1\x1b"
                          "0\x1b-"),
                  {{0x78, 0}, {0x81, 0}, {0x82, 0}}},
        ParseCase{"AltWithoutPcForm", at_once("\x1b;\x1b\r\x1b\x7f"), {}},
        ParseCase{"EscEscAtOnce", at_once("\x1b\x1b"), {kEsc, kEsc}},
        ParseCase{"EscPressedTwice",
                  {{0, "\x1b"}, {100, "\x1b"}},
                  {kEsc, kEsc}},
        ParseCase{"EscBeforeKey", {{0, "\x1b"}, {40, "\x1b[B"}}, {kEsc, kDown}},
        ParseCase{"JustUnderTheDelayIsOneKey",
                  {{0, "\x1b"}, {24, "[A"}},
                  {kUp}},
        ParseCase{"TheDelayEndsTheEsc", {{0, "\x1b"}, {25, "[A"}}, {kEsc}},
        ParseCase{"EscAndIntroducerAlone",
                  {{0, "\x1bO"}, {100, "\x1b["}, {100, "\x1bP"}},
                  {{0x18, 0}, {0x19, 0}}},
        ParseCase{"LongerDelayJoinsSlowPieces",
                  {{0, "\x1b"}, {60, "[6~"}},
                  {kPgDn},
                  esc_delay(100)},
        ParseCase{"LongerDelayStillEndsEsc",
                  {{0, "\x1b"}, {150, "x"}},
                  {kEsc, {0x2D, 'x'}},
                  esc_delay(100)},
        ParseCase{"ZeroDelayKeepsSequencesWhole",
                  {{0, "\x1b[A"}, {1, "\x1b"}},
                  {kUp, kEsc},
                  esc_delay(0)}),
    case_name);

// A key in two pieces, the second after the delay: the Esc stays a key,
// the late rest is swallowed rather than typed.
INSTANTIATE_TEST_SUITE_P(
    LateRest,
    KeyParserTable,
    ::testing::Values(
        ParseCase{"PgDnAfterEsc", {{0, "\x1b"}, {60, "[6~"}}, {kEsc}},
        ParseCase{"RightArrowDoesNotTypeC", {{0, "\x1b"}, {60, "[C"}}, {kEsc}},
        ParseCase{"Ss3EndDoesNotTypeF", {{0, "\x1b"}, {60, "OF"}}, {kEsc}},
        ParseCase{"AfterBracket", {{0, "\x1b["}, {60, "6~"}}, {}},
        ParseCase{"AfterParameter", {{0, "\x1b[6"}, {60, "~"}}, {}},
        ParseCase{"AfterAltO", {{0, "\x1bO"}, {60, "A"}}, {{0x18, 0}}},
        ParseCase{"MouseReport", {{0, "\x1b"}, {60, "[<0;10;5M"}}, {kEsc}},
        ParseCase{"KeyAfterTheRest",
                  {{0, "\x1b"}, {60, "[6~j"}},
                  {kEsc, {0x24, 'j'}}},
        ParseCase{"TooLateIsTyped",
                  {{0, "\x1b"}, {600, "[C"}},
                  {kEsc, {0x1A, '['}, {0x2E, 'C'}}},
        ParseCase{"TypedByHandIsTyped",
                  {{0, "\x1b"}, {100, "["}, {100, "C"}},
                  {kEsc, {0x1A, '['}, {0x2E, 'C'}}},
        ParseCase{"LetterIsTyped",
                  {{0, "\x1b"}, {60, "f"}},
                  {kEsc, {0x21, 'f'}}},
        ParseCase{"UnknownSequenceIsTyped",
                  {{0, "\x1b"}, {60, "[x"}},
                  {kEsc, {0x1A, '['}, {0x2D, 'x'}}}),
    case_name);

// The modifier parameter is one more than a bit mask of Shift 1, Alt 2, Ctrl 4 and Meta 8. So 2 is
// Shift and 5 is Ctrl, while 3, 7 (Alt with Ctrl) and 9 (Meta) all come out as the Alt form.
// Cursor and editing keys ignore Shift, and a combination the PC lacks, such as Ctrl+Up, is
// swallowed whole, which the x after it shows.
INSTANTIATE_TEST_SUITE_P(
    Xterm,
    KeyParserTable,
    ::testing::Values(
        ParseCase{"Arrows",
                  at_once("\x1b[A\x1b[B\x1b[C\x1b[D"),
                  {kUp, kDown, kRight, kLeft}},
        ParseCase{"ArrowsApplicationMode",
                  at_once("\x1bOA\x1bOB\x1bOC\x1bOD"),
                  {kUp, kDown, kRight, kLeft}},
        ParseCase{"HomeEnd",
                  at_once("\x1b[H\x1b[F\x1bOH\x1bOF"),
                  {kHome, kEnd, kHome, kEnd}},
        ParseCase{"EditingKeys",
                  at_once("\x1b[2~\x1b[3~\x1b[5~\x1b[6~"),
                  {kIns, kDel, kPgUp, kPgDn}},
        ParseCase{"F1ToF4",
                  at_once("\x1bOP\x1bOQ\x1bOR\x1bOS"),
                  {f(1), f(2), f(3), f(4)}},
        ParseCase{"F5ToF10",
                  at_once("\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"),
                  {f(5), f(6), f(7), f(8), f(9), f(10)}},
        ParseCase{"F11F12HaveNoPcKey", at_once("\x1b[23~\x1b[24~"), {}},
        ParseCase{"ModifiedF1",
                  at_once("\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[1;7P\x1b[1;9P"),
                  {shift_f(1), ctrl_f(1), alt_f(1), alt_f(1), alt_f(1)}},
        ParseCase{"ModifiedF5AndF10",
                  at_once("\x1b[15;2~\x1b[21;5~\x1b[21;3~"),
                  {shift_f(5), ctrl_f(10), alt_f(10)}},
        ParseCase{"ShiftDoesNotChangeCursorKeys",
                  at_once("\x1b[1;2A\x1b[3;2~\x1b[1;2H"),
                  {kUp, kDel, kHome}},
        ParseCase{
            "CtrlCursorKeys",
            at_once("\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[5;5~"
                    "\x1b[6;5~"),
            {{0x73, 0}, {0x74, 0}, {0x77, 0}, {0x75, 0}, {0x84, 0}, {0x76, 0}}},
        ParseCase{"NoPcFormIsSwallowed",
                  at_once("\x1b[1;5A\x1b[1;3A\x1b[2;5~x"),
                  {{0x2D, 'x'}}},
        ParseCase{"BackTab", at_once("\x1b[Z"), {{0x0F, 0}}},
        ParseCase{"PositionReportIsNoF3", at_once("\x1b[1;1R\x1b[5;10R"), {}},
        ParseCase{"KeypadApplicationMode",
                  at_once("\x1bOM\x1bOo\x1bOj\x1bOk\x1bOm\x1bOn"),
                  {kEnter,
                   {0x35, '/'},
                   {0x37, '*'},
                   {0x4E, '+'},
                   {0x4A, '-'},
                   {0x53, '.'}}},
        ParseCase{"KeypadCentreNumLockOff", at_once("\x1bOE\x1b[E"), {}},
        ParseCase{"KeypadNumericModeGivesDigits", at_once("8"), {{0x09, '8'}}}),
    case_name);

// The older form puts the modifier straight after ESC O with no semicolon: O2P is Shift+F1 just as
// [1;2P is.
INSTANTIATE_TEST_SUITE_P(
    Vt220,
    KeyParserTable,
    ::testing::Values(ParseCase{"FindAndSelectAreHomeAndEnd",
                                at_once("\x1b[1~\x1b[4~"),
                                {kHome, kEnd}},
                      ParseCase{"OldModifierForm",
                                at_once("\x1bO2P\x1bO5P"),
                                {shift_f(1), ctrl_f(1)}}),
    case_name);

// Here the final character carries the modifier: ^ is Ctrl, $ is Shift and @ is both, where Ctrl
// wins for F1. Two rows give fewer keys than sequences because Ctrl+Up and Alt+Down have no PC
// form. An Esc in the same piece as the sequence is read as Alt, unlike the Esc that comes 40 ms
// ahead in EscBeforeKey.
INSTANTIATE_TEST_SUITE_P(
    Rxvt,
    KeyParserTable,
    ::testing::Values(
        ParseCase{"HomeEnd", at_once("\x1b[7~\x1b[8~"), {kHome, kEnd}},
        ParseCase{"F1ToF4",
                  at_once("\x1b[11~\x1b[12~\x1b[13~\x1b[14~"),
                  {f(1), f(2), f(3), f(4)}},
        ParseCase{"ShiftFunctionKeys",
                  at_once("\x1b[25~\x1b[34~"),
                  {shift_f(3), shift_f(10)}},
        ParseCase{"ShiftArrows", at_once("\x1b[a\x1b[d"), {kUp, kLeft}},
        ParseCase{"CtrlArrows", at_once("\x1bOa\x1bOd"), {{0x73, 0}}},
        ParseCase{"ModifiedEditingKeys",
                  at_once("\x1b[5^\x1b[5$\x1b[11^\x1b[11@"),
                  {{0x84, 0}, kPgUp, ctrl_f(1), ctrl_f(1)}},
        ParseCase{"AltIsEscBeforeTheSequence",
                  at_once("\x1b\x1b[11~\x1b\x1b[B"),
                  {alt_f(1)}}),
    case_name);

// The second bracket would by the usual rules be a sequence's final byte. It has to be taken as an
// introducer here, or F1 would type an A.
INSTANTIATE_TEST_SUITE_P(
    LinuxConsole,
    KeyParserTable,
    ::testing::Values(ParseCase{"F1ToF5",
                                at_once("\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"),
                                {f(1), f(2), f(3), f(4), f(5)}},
                      ParseCase{"KeypadCentre", at_once("\x1b[G"), {}},
                      ParseCase{"CursorKeys",
                                at_once("\x1b[1~\x1b[4~\x1b[A"),
                                {kHome, kEnd, kUp}}),
    case_name);

// tmux and screen: the keypad in application mode, as the PC gives its
// keys with NumLock on, so the viewer moves and a field types the digits.
INSTANTIATE_TEST_SUITE_P(
    TmuxAndScreen,
    KeyParserTable,
    ::testing::Values(
        ParseCase{"KeypadDigits",
                  at_once("\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw"
                          "\x1bOx\x1bOy"),
                  {{0x52, '0'},
                   {0x4F, '1'},
                   {0x50, '2'},
                   {0x51, '3'},
                   {0x4B, '4'},
                   {0x4C, '5'},
                   {0x4D, '6'},
                   {0x47, '7'},
                   {0x48, '8'},
                   {0x49, '9'}}},
        ParseCase{"HomeEnd", at_once("\x1b[1~\x1b[4~"), {kHome, kEnd}}),
    case_name);

// Several rows end in an x, which must be typed: it shows that swallowing stops exactly at the
// sequence's end. The X10 report takes three bytes after the M, here a space and two exclamation
// marks. Overlong input is still consumed to its terminator, so its tail is not typed, and a
// control character breaks off a sequence but keeps its own meaning as a key.
INSTANTIATE_TEST_SUITE_P(
    Swallowed,
    KeyParserTable,
    ::testing::Values(
        ParseCase{"X10MouseReport", at_once("\x1b[M !!x"), {{0x2D, 'x'}}},
        ParseCase{"SgrMouseReport", at_once("\x1b[<0;10;5M\x1b[<0;10;5m"), {}},
        ParseCase{"PasteMarkersButNotThePaste",
                  at_once("\x1b[200~hi\x1b[201~"),
                  {{0x23, 'h'}, {0x17, 'i'}}},
        ParseCase{"FocusEvents", at_once("\x1b[I\x1b[O"), {}},
        ParseCase{"DeviceAttributesReply", at_once("\x1b[?1;2c"), {}},
        ParseCase{"OscEndedByBell",
                  at_once("\x1b]11;rgb:0000/0000/0000\x07"),
                  {}},
        ParseCase{"OscEndedBySt",
                  at_once("\x1b]11;rgb:0000/0000/0000\x1b\\x"),
                  {{0x2D, 'x'}}},
        ParseCase{"Dcs", at_once("\x1bP1$r0m\x1b\\"), {}},
        ParseCase{"Apc", at_once("\x1b_Gi=1;OK\x1b\\"), {}},
        ParseCase{"UnknownSequences",
                  at_once("\x1b[99x\x1bOz\x1b[27;5;9~\x1b[1:2A"),
                  {}},
        ParseCase{"OverlongSequence",
                  at_once("\x1b[" + std::string(200, '1') + "~x"),
                  {{0x2D, 'x'}}},
        ParseCase{"OverlongString",
                  at_once("\x1b]" + std::string(5000, 'a') + "\x07x"),
                  {{0x2D, 'x'}}},
        ParseCase{"UnendedStringEndsAtPause",
                  {{0, "\x1b]0;title"}, {100, "x"}},
                  {{0x2D, 'x'}}},
        ParseCase{"BrokenByControlCharacter", at_once("\x1b[1\r"), {kEnter}}),
    case_name);

// Strings from the terminal's database rank above Alt+letter and mouse reports but below the
// built-in forms, and one that does not begin with Esc is ignored, so x stays a letter. With ESC
// [18 set to F2, a following ~ makes it the built-in F7. F2 comes out only when the delay passes
// or the next byte cannot continue the sequence, as with the ESC of a Down typed ahead.
INSTANTIATE_TEST_SUITE_P(
    TerminalDatabase,
    KeyParserTable,
    ::testing::Values(
        ParseCase{"StringOverAlt",
                  at_once("\x1b"
                          "A"),
                  {kUp},
                  key_strings({{"\x1b"
                                "A",
                                kUp}})},
        ParseCase{"StringOverMouseReport",
                  at_once("\x1b[M\x1b[N"),
                  {f(1), f(2)},
                  key_strings({{"\x1b[M", f(1)}, {"\x1b[N", f(2)}})},
        ParseCase{"BuiltInFormsWin",
                  at_once("\x1bOw"),
                  {{0x47, '7'}},
                  key_strings({{"\x1bOw", f(9)}})},
        ParseCase{"OnlyEscapeStrings",
                  at_once("x"),
                  {{0x2D, 'x'}},
                  key_strings({{"x", f(1)}})},
        // A string that begins a longer form (ncsa's kf2)
        // waits for the bytes and the time, as Esc does.
        ParseCase{"PrefixStringLetsTheLongerFormWin",
                  at_once("\x1b[18~\x1b[A\x1b[6~"),
                  {f(7), kUp, kPgDn},
                  key_strings({{"\x1b[18", f(2)}, {"\x1b[", f(3)}})},
        ParseCase{"PrefixStringAloneAfterTheDelay",
                  {{0, "\x1b[18"}, {100, "\x1b["}},
                  {f(2), f(3)},
                  key_strings({{"\x1b[18", f(2)}, {"\x1b[", f(3)}})},
        ParseCase{"PrefixStringRestBeforeTheDelay",
                  {{0, "\x1b[1"}, {10, "8"}, {10, "~"}},
                  {f(7)},
                  key_strings({{"\x1b[18", f(2)}})},
        ParseCase{"PrefixStringThenTypedAhead",
                  at_once("\x1b[18\x1b[B"),
                  {f(2), kDown},
                  key_strings({{"\x1b[18", f(2)}})}),
    case_name);

// The terminal's erase character is honoured only when it is a control character; otherwise a user
// whose erase is # could never type a #.
INSTANTIATE_TEST_SUITE_P(EraseCharacter,
                         KeyParserTable,
                         ::testing::Values(ParseCase{"EraseIsBackspace",
                                                     at_once("\x15"),
                                                     {kBackspace},
                                                     erase(0x15)},
                                           ParseCase{"OtherwiseCtrlU",
                                                     at_once("\x15"),
                                                     {{0x16, 0x15}}},
                                           ParseCase{"PrintableEraseIgnored",
                                                     at_once("#"),
                                                     {{0x04, '#'}},
                                                     erase('#')}),
                         case_name);

TEST(KeyParser, SingleByteCharacterSet) {
  KeyParserOptions o;
  o.utf8 = false;
  // The table starts at byte 0x80, so 0xE9 has index 0x69.
  o.high_bytes[0xE9 - 0x80] = 0x82;
  // 0xA4 was given no entry and must yield no key, while 0xE9 yields its glyph together with its
  // code point.
  ParseCase c{"Latin1", at_once("\xE9\xA4"), {{0, 0x82, 0xE9}}, o};
  EXPECT_EQ(read_as_program(c), c.keys);
}

TEST(KeyParser, WaitsOnlyForWhatIsPending) {
  KeyParser parser;
  EXPECT_EQ(parser.timeout_ms(0), -1);
  parser.push("\x1b", 100);
  EXPECT_EQ(parser.timeout_ms(100), 0);  // not looked at yet
  EXPECT_FALSE(parser.next(100).has_value());
  // The timeout is what remains from the moment asked about, 100 + 25 - 110, whereas the deadline
  // below is the fixed time 125.
  EXPECT_EQ(parser.timeout_ms(110), 15);
  EXPECT_EQ(parser.deadline(), 125);
  EXPECT_FALSE(parser.next(124).has_value());
  // The deadline counts as reached at 125 itself. That matters to a program that sleeps for
  // exactly the timeout: it must get its key on waking rather than be asked to wait again.
  EXPECT_EQ(parser.next(125), kEsc);
  EXPECT_EQ(parser.timeout_ms(125), -1);
  parser.push("\x1b[", 200);
  // Clearing drops the half-read sequence and its deadline together, so no wait and no late key
  // remain.
  parser.clear();
  EXPECT_EQ(parser.timeout_ms(200), -1);
  EXPECT_FALSE(parser.next(1000).has_value());
}

TEST(KeyParser, EscDelayFromEnvironment) {
  struct Case {
    const char* value;
    int ms;
  };
  // A null pointer stands for an unset variable. Text that is not purely digits, a sign or a
  // leading space included, falls back to 25. Zero is accepted as a real value, and large numbers
  // are capped at 10000, even one too long for a 64-bit integer.
  const Case cases[] = {
      {nullptr, 25},
      {"", 25},
      {"100", 100},
      {"0", 0},
      {"25ms", 25},
      {"-5", 25},
      {"99999", 10000},
      {"x", 25},
      {" 5", 25},
      {"7", 7},
      {"99999999999999999999", 10000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(esc_delay_from(c.value), c.ms) << (c.value ? c.value : "(unset)");
  }
}

// Random input in random pieces: whatever arrives, every key is one the
// table knows, nothing stays pending, and when the keys are read does not
// change which keys they are.
TEST(KeyParser, RandomInputNeverSticks) {
  // Repeated characters are picked more often, which makes Esc and the introducers frequent enough
  // to form sequences. Bytes are drawn one by one, so UTF-8 characters mostly arrive broken.
  const std::string alphabet =
      "\x1b\x1b\x1b[[[OOO]P_0123456789;;~~$^@<?MmABCDEFHPQRSZabcdpqxy\\\x07"
      "\r\n\x7f\x08\x15 fT\xC3\xA9\xE2\x94\x82\xFF\x80"s;
  // The gaps sit on both sides of the two limits: 24, 25 and 26 around the Esc delay, and 60
  // against 600, where a late rest changes from swallowed to typed.
  const int gaps[] = {0, 0, 0, 1, 10, 24, 25, 26, 60, 400, 600};
  // The seed is fixed, so a failure repeats with the same standard library. The generator runs on
  // from round to round, so replaying a failing round means running the ones before it too.
  std::mt19937 random(8);
  for (int round = 0; round < 2000; ++round) {
    ParseCase c{"random", {}, {}};
    int pieces = std::uniform_int_distribution<int>(1, 12)(random);
    for (int p = 0; p < pieces; ++p) {
      std::string bytes;
      int length = std::uniform_int_distribution<int>(1, 12)(random);
      for (int i = 0; i < length; ++i) {
        bytes += alphabet[std::uniform_int_distribution<std::size_t>(
            0, alphabet.size() - 1)(random)];
      }
      int gap = gaps[std::uniform_int_distribution<std::size_t>(
          0, std::size(gaps) - 1)(random)];
      c.input.push_back({gap, bytes});
    }
    // There is no expected list for random input; the two readings serve as each other's
    // reference, and the checks inside them see to it that nothing stays pending.
    std::vector<Key> keys = read_as_program(c);
    EXPECT_EQ(read_at_end(c), keys) << "round " << round;
    for (Key k : keys) {
      EXPECT_TRUE(is_known_key(k)) << ::testing::PrintToString(k);
    }
  }
}

// Cursor position reports among the keys: swallowed, and the last one
// below the first row handed on (the writer's probe asks on row 2); what
// is no such report gives none.
TEST(KeyParser, CursorReportsAreHandedOnNotTyped) {
  struct Case {
    const char* bytes;
    std::vector<Key> keys;
    std::optional<CursorReport> report;
  };
  const Key a = key_for_char('a');
  const Key b = key_for_char('b');
  // A report and a modified F3 share one form, and only the row tells them apart: 1;2 is Shift+F3,
  // 2;2 is a report. A report needs exactly two plain parameters, so a missing or third one, a
  // question mark, an overflowing number or column 0 gives neither key nor report.
  const Case cases[] = {
      {"\x1b[2;6R", {}, CursorReport{2, 6}},           // repeated
      {"\x1b[2;2R", {}, CursorReport{2, 2}},           // not repeated
      {"a\x1b[2;6Rb", {a, b}, CursorReport{2, 6}},     // among keys
      {"\x1b[2;2R\x1b[3;9R", {}, CursorReport{3, 9}},  // the last one
      {"\x1b[1;2R", {shift_f(3)}, std::nullopt},       // the first row's: a key
      {"\x1b[2R", {}, std::nullopt},
      {"\x1b[2;6;1R", {}, std::nullopt},
      {"\x1b[2;xR", {key_for_char('R')}, std::nullopt},  // ends at the x
      {"\x1b[?2;6R", {}, std::nullopt},
      {"\x1b[99999999999;6R", {}, std::nullopt},
      {"\x1b[2;0R", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    KeyParser parser;
    parser.push(c.bytes, 0);
    std::vector<Key> keys;
    // The look at 0 takes what is complete on arrival, and the one at 1000 is past the default
    // delay, so held bytes are resolved before the report is checked.
    for (std::int64_t t : {0, 1000}) {
      while (std::optional<Key> k = parser.next(t)) {
        keys.push_back(*k);
      }
    }
    std::optional<CursorReport> report = parser.take_cursor_report();
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(report, c.report);
    // Taking the report empties it, so an old answer cannot be mistaken for the reply to a later
    // question.
    EXPECT_EQ(parser.take_cursor_report(), std::nullopt) << "taken once";
  }
}

// ---- Through the viewer: what the keys do once parsed.

std::vector<Key> parsed(const std::string& bytes) {
  // The empty key list is not compared with anything here, but the checks in the reader that
  // nothing stays pending still apply.
  return read_as_program(ParseCase{"viewer", at_once(bytes), {}});
}

// The PC's keypad with NumLock on: 2, 3, 5, 8 and 9 type their digits in a
// field, the others are the movement keys their scan codes name.
TEST(KeyParser, KeypadDigitsInAField) {
  testing::Harness h(testing::numbered_lines(3));
  InputField field = make_field(8);
  h.console.set_cursor(24, 10);
  // All keys are queued before the editor starts, so the Enter at the end is needed to make it
  // return. The digits first build 23589; keypad 4 and the keypad point then act as Left and Del.
  h.console.push(parsed("\x1bOr\x1bOs\x1bOu\x1bOx\x1bOy\x1bOt\x1bOn\r"));
  EXPECT_EQ(edit_field(h.viewer, field), chr::kEnter);
  // KP4 stepped left over the 9 and KP. deleted it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(field.text)), "2358");
}

TEST(KeyParser, KeypadMovesTheViewer) {
  testing::Harness h(testing::numbered_lines(100));
  h.run(parsed("\x1bOr\x1bOr\x1bOx"));
  EXPECT_EQ(h.viewer.view.top_line, 1);
}

TEST(KeyParser, CtrlBackslashInTheFindPrompt) {
  testing::Harness h(testing::numbered_lines(3));
  h.run(parsed("f\x1c\r"));
  // The byte 0x1C is also Enter's scan code, but here it is the character of the key with scan
  // code 0x2B. The prompt must store it as text and close only on the real Enter that follows.
  EXPECT_EQ(h.viewer.search_field.text[0], 0x1C);
  // The zero shows that the closing Enter was not stored after it.
  EXPECT_EQ(h.viewer.search_field.text[1], 0);
}

}  // namespace
}  // namespace docview
