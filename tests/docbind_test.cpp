// SPDX-License-Identifier: MIT
// docbind: binding into a viewer program, the check report, the command's
// messages, and writing that never replaces what is not a file and leaves
// nothing behind, not even when a signal ends it.

// GCC 12 at -O3 takes the std::string inside each case table's options
// for uninitialised when the table is copied in; it is not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "binding/image_builder.h"
#include "binding/text_convert.h"
#include "docbind/command_line.h"
#include "docbind/program_file.h"
#include "docbind/report.h"
#include "docbind_support.h"
#include "document/document_image.h"
#include "docview_version.h"
#include "fixture.h"
#include "platform/host/bound_image.h"
#include "text/cp437.h"

namespace docview {
namespace {

namespace fs = std::filesystem;
using testing::bytes;
using testing::docbind;
using testing::document_of;
using testing::file_bytes;
using testing::image_of;
using testing::Outcome;
using testing::Scratch;

TEST(DocbindImage, TooLargeAtOneByteOverSaysTheLimitInBytesAndLines) {
  // 1000 lines take a table of 2002 bytes, which leaves 56121 for text.
  ImageResult fits = build_image(document_of(1000, 56121), TitleRow{});
  ASSERT_TRUE(fits.ok()) << fits.error;
  DocumentImage image{fits.image.data()};
  EXPECT_EQ(image.line_address(1000), kTextAddress + 56121);
  EXPECT_EQ(image.line_table_address() + 2 * 1001, kImageLimit);

  ImageResult over = build_image(document_of(1000, 56122), TitleRow{});
  ASSERT_FALSE(over.ok());
  for (const char* part :
       {"56122 bytes in 1000 lines", ", 1 byte over", "may take 58123 bytes",
        "1000 lines may hold at most 56121 text bytes", "14530 lines"}) {
    EXPECT_NE(over.error.find(part), std::string::npos)
        << part << " in " << over.error;
  }
  ImageResult one = build_image(document_of(1, 58120), TitleRow{});
  EXPECT_NE(one.error.find("58120 bytes in 1 line and"), std::string::npos)
      << one.error;
  EXPECT_NE(one.error.find(" 1 line may hold at most 58119"), std::string::npos)
      << one.error;
}

// A stand-in viewer executable: code bytes around a 64 KB image.
Bytes fake_viewer(const std::vector<uint8_t>& image) {
  Bytes program(1000 + image.size() + 333, 0x90);
  std::fill(program.begin(), program.begin() + 1000, 0xCC);
  std::copy(image.begin(), image.end(), program.begin() + 1000);
  return program;
}

// A wide image goes behind the program on a page boundary; the slot keeps
// its header and place, and the viewer's reader maps it back from the
// written file, showing the same lines.
TEST(DocbindBind, WideImageBehindTheProgramIsMappedBack) {
  Bytes viewer = fake_viewer(image_of(bytes("built in\r\n")));
  ImageResult wide =
      build_image(document_of(5000, 90000), centred_title(bytes("Wide")),
                  kImageLimit, ImageForms::small_or_wide);
  ASSERT_TRUE(wide.wide);
  BoundProgram bound = bind_viewer({viewer.data(), viewer.size()}, wide.image);
  ASSERT_TRUE(bound.ok()) << bound.error;
  const Bytes& program = bound.program;
  ASSERT_EQ(program.size(),
            4096u * ((viewer.size() + 4095) / 4096) + wide.image.size());
  EXPECT_TRUE(
      std::equal(viewer.begin(), viewer.begin() + 1000, program.begin()));
  EXPECT_TRUE(std::equal(wide.image.begin(), wide.image.end(),
                         program.end() - static_cast<long>(wide.image.size())));
  const uint8_t* slot = program.data() + 1000;
  EXPECT_EQ(slot[kImageMagicFormAt], '2');
  EXPECT_EQ(title_row_text(slot + kTitleRowAddress, kTitleWidth), "Wide");

  Scratch s;
  std::string path = s.put("prog", std::string(program.begin(), program.end()));
  BoundImage mapped(slot, path.c_str());
  ASSERT_TRUE(mapped.ok() && mapped.sound()) << mapped.error();
  const DocumentImage& doc = mapped.document();
  EXPECT_TRUE(doc.wide);
  EXPECT_EQ(doc.entry_count(), 5001);
  EXPECT_EQ(doc.line_address(4999),
            image_at(wide.image.data()).line_address(4999));
  EXPECT_NE(doc.bytes, wide.image.data());

  // A file cut short is told, not read past its end.
  std::string cut =
      s.put("cut", std::string(program.begin(), program.end() - 10));
  BoundImage short_one(slot, cut.c_str());
  EXPECT_FALSE(short_one.ok());
}

TEST(DocbindBind, ReplacesExactlyTheImageBytes) {
  Bytes viewer = fake_viewer(image_of(bytes("built in\r\n")));
  std::vector<uint8_t> image = image_of(bytes("mine\r\nsecond\r\n"), "T");
  BoundProgram bound = bind_viewer({viewer.data(), viewer.size()}, image);
  ASSERT_TRUE(bound.ok()) << bound.error;
  ASSERT_EQ(bound.program.size(), viewer.size());
  EXPECT_TRUE(
      std::equal(viewer.begin(), viewer.begin() + 1000, bound.program.begin()));
  EXPECT_TRUE(
      std::equal(image.begin(), image.end(), bound.program.begin() + 1000));
  EXPECT_TRUE(
      std::equal(viewer.end() - 333, viewer.end(), bound.program.end() - 333));
}

TEST(DocbindBind, RefusesAViewerWithoutOneWholeImage) {
  std::vector<uint8_t> image = image_of(bytes("x\r\n"));
  Bytes none(70000, 0);
  Bytes twice = fake_viewer(image);
  twice.insert(twice.end(), kImageMagic, kImageMagic + 16);
  Bytes cut = fake_viewer(image);
  cut.resize(1000 + 65535);
  for (const Bytes* viewer : {&none, &twice, &cut}) {
    BoundProgram bound = bind_viewer({viewer->data(), viewer->size()}, image);
    EXPECT_FALSE(bound.ok());
    EXPECT_TRUE(bound.program.empty());
  }
}

// The report and its warnings, for a text that is its own input.
std::string report_of(const std::string& text) {
  CheckReport report = check_document(bytes(text));
  return format_report(report) +
         format_diagnostics("doc", remark_diagnostics(report, {}, false));
}

bool has_line(const std::string& report, const std::string& line) {
  return ("\n" + report).find("\n" + line + "\n") != std::string::npos;
}

TEST(DocbindCheck, CountsAndLeadingColour) {
  std::string r = report_of("~1Fab\r\n\r\nc\r\n");
  EXPECT_TRUE(has_line(r, "lines: 3")) << r;
  EXPECT_TRUE(has_line(r, "bytes: 12")) << r;
  EXPECT_TRUE(has_line(r, "line table: 8 bytes")) << r;
  EXPECT_TRUE(
      has_line(r, "room left: " + std::to_string(58123 - 12 - 8) + " bytes"))
      << r;
  EXPECT_TRUE(has_line(r, "leading colour: 1F")) << r;
  EXPECT_TRUE(has_line(r, "colour 1F at line 1 column 1")) << r;
  EXPECT_TRUE(has_line(report_of("a~1F\r\n"),
                       "leading colour: none (the viewer starts in 07)"));
}

TEST(DocbindCheck, AnchorsAsTheFunctionKeysSeekThem) {
  std::string r = report_of("~#1 one ~#0\r\nx~~#2 ~#~#3 ~#q\r\n");
  EXPECT_TRUE(has_line(r, "anchor 1 at line 1 column 1 (F1)")) << r;
  EXPECT_TRUE(has_line(r, "anchor 0 at line 1 column 9 (F10)")) << r;
  // A doubled tilde is a pair, so "~~#2" holds no marker.
  EXPECT_EQ(r.find("anchor 2"), std::string::npos) << r;
  // An anchor byte that is itself a tilde starts the next code.
  EXPECT_TRUE(has_line(r,
                       "anchor ~ at line 2 column 7 (no function key "
                       "seeks it)"))
      << r;
  EXPECT_TRUE(has_line(r, "anchor 3 at line 2 column 9 (F3)")) << r;
  EXPECT_TRUE(
      has_line(r, "anchor q at line 2 column 13 (no function key seeks it)"))
      << r;
  EXPECT_TRUE(has_line(r,
                       "doc:2:13: warning: anchor q is sought by no "
                       "function key (F1-F9 seek 1-9, F10 seeks 0), and its "
                       "three bytes never show; if the text is plain, bind "
                       "it with --literal to keep every tilde"))
      << r;
  // An anchor character that is a line end byte shows as its glyph.
  std::string lf = report_of("~#\nx\r\n");
  EXPECT_TRUE(has_line(lf,
                       "anchor \xE2\x97\x99 at line 1 column 1 (no "
                       "function key seeks it)"))
      << lf;
}

TEST(DocbindCheck, WarnsWhereMarkupShowsOtherwiseThanItReads) {
  std::string eighty(80, 'x');
  std::string wide(1100, 'x');
  struct Case {
    std::string text;
    std::optional<std::string> warning;  // nullopt: no warning at all
  };
  const Case cases[] = {
      {"A ~4x tilde\r\n", "doc:1:3: warning: ~4x drops the tilde"},
      {"end ~4\r\n", "doc:1:5: warning: ~4 at the line end drops"},
      {"ok~4E ~~ ~G ~\r\n", std::nullopt},
      {eighty + "~4E\r\n",
       "doc:1:81: warning: colour code 4E lies beyond the 80th cell"},
      // Markup takes no cells: 79 cells and two codes still fit.
      {"~1F~#1" + eighty.substr(1) + "~4E\r\n", std::nullopt},
      {"~~" + eighty.substr(1) + "~4E\r\n",
       "doc:1:82: warning: colour code 4E"},
      {"one\ntwo\r\n",
       "doc:1:4: warning: a lone LF ends the drawn line here; the 3 "
       "bytes"},
      // The renderer takes the CR as the anchor character and the LF then
      // ends the row: the next line is not drawn on it.
      {"next ~#\r\nline\r\n",
       "doc:1:6: warning: ~# at the line end has no anchor "
       "character, so no function key finds it"},
      // A shift skips bytes unread: it can cut a code, or begin inside a
      // doubled tilde so that text reads as a code.
      {std::string(18, 'x') + "~4Eyz\r\n",
       "doc:1:19: warning: with the view shifted 20 " DOCVIEW_SIDE_STEP_UNIT
       " this "
       "colour code is cut and its last bytes show as text"},
      {std::string(19, 'x') + "~~1Fyz\r\n",
       "doc:1:21: warning: with the view shifted 20 " DOCVIEW_SIDE_STEP_UNIT
       " this reads "
       "as colour code 1F"},
      {std::string(20, 'x') + "~4E" + std::string(40, 'y') + "~1F\r\n",
       std::nullopt},
      // The widest shift, 1020, shows 80 more.
      {wide + "\r\n", std::nullopt},
      {wide + "yz\r\n",
       "doc:1:1101: warning: the widest sideways shift "
       "(1020 " DOCVIEW_SIDE_STEP_UNIT ") draws this line only up to here, so "
       "its last 2 " DOCVIEW_SIDE_STEP_UNIT " never show"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    std::string r = report_of(c.text);
    if (c.warning) {
      EXPECT_NE(r.find(*c.warning), std::string::npos) << r;
    } else {
      EXPECT_EQ(r.find("warning"), std::string::npos) << r;
    }
  }
  // A line end among the bytes a shift skips leaves the shifted row empty,
  // so the "~~1F" that reads as a code above draws nothing here.
  for (const char* line_end : {"\r", "\n"}) {
    std::string r = report_of("ab" + std::string(line_end) +
                              std::string(16, 'x') + "~~1Fyz\r\n");
    EXPECT_NE(r.find("doc:1:3: warning: a lone"), std::string::npos) << r;
    EXPECT_EQ(r.find("view shifted"), std::string::npos) << r;
  }
  // Markup in the last 80 cells takes none of them, so all of this shows.
  std::string r =
      report_of(wide.substr(0, 1030) + "~1F" + wide.substr(0, 70) + "\r\n");
  EXPECT_EQ(r.find("never show"), std::string::npos) << r;
}

TEST(DocbindCommand, WritesAnExecutableBoundProgram) {
  Scratch s;
  Bytes viewer = fake_viewer(image_of(bytes("built in\r\n")));
  std::string input = s.put("notes.txt", "~1FHello\n\xE2\x98\xBA\n");
  Outcome r =
      docbind({"--title", "Notes", input, "-o", s.path("notes")}, viewer);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Bytes expected = bind_viewer({viewer.data(), viewer.size()},
                               image_of(bytes("~1FHello\r\n\x01\r\n"), "Notes"))
                       .program;
  EXPECT_EQ(file_bytes(s.path("notes")), expected);
  struct stat st;
  ASSERT_EQ(::stat(s.path("notes").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(s.entries(), 2u);  // no temporary file left
}

TEST(DocbindCommand, FailuresSayOneLineNamingTheThingAndWriteNothing) {
  Scratch s;
  Bytes viewer = fake_viewer(image_of(bytes("built in\r\n")));
  std::string good = s.put("good.txt", "fine\n");
  std::string raw = s.put("raw.txt", "a\r\nb");
  std::string out = s.put("out", "the old program");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{s.path("missing.txt"), "-o", out},
       s.path("missing.txt") + ": cannot read: No such file or directory"},
      {{s.dir.string(), "-o", out}, s.dir.string() + ": is a directory\n"},
      {{"--raw", raw, "-o", out}, raw + ": the text does not end with CR LF"},
      {{"--title", std::string(81, 't'), good, "-o", out},
       "--title: the title has 81 characters"},
      {{"--title", "a\nb", good, "-o", out},
       "--title: the title must be one line"},
      // Eleven tabs are eleven characters, however many cells they take.
      {{"--title", std::string(11, '\t'), good, "-o", out},
       "--title: the title's 11 characters take 88 cells once converted"},
      {{good, "-o", s.path("no/such/dir/out")},
       "-o " + s.path("no/such/dir/out") + ": cannot write: No such file"},
      {{good, "-o", good}, "-o " + good + ": is the input"},
      {{good, "-o", s.dir.string()},
       "-o " + s.dir.string() + ": is a directory\n"},
      {{good, "-o", "."}, "-o .: is a directory\n"},
      {{good, "-o", s.path("nothing/")},
       "-o " + s.path("nothing/") + ": names a directory, not a file\n"},
      {{good, "-o", "-"}, "-o -: docbind writes a program file"},
      {{good, "-o", ""}, "-o '': an empty name is no file name\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Outcome r = docbind(c.args, viewer);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("docbind: " + c.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(file_bytes(out), bytes("the old program"));
    EXPECT_EQ(file_bytes(good), bytes("fine\n"));
  }
  EXPECT_EQ(s.entries(), 3u);  // the two inputs and the old program
}

TEST(DocbindCommand, EveryProblemOfARunAScreenfulThenTheCount) {
  Scratch s;
  Bytes viewer = fake_viewer(image_of(bytes("x\r\n")));
  std::string few =
      s.put("few.txt", "ok\nno \xE2\x80\x9Cquotes\xE2\x80\x9D\n\aring\n");
  Outcome r = docbind({few, "-o", s.path("out")}, viewer);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      few +
          ":2:4: error: U+201C LEFT DOUBLE QUOTATION MARK has no code page 437 "
          "form\n" +
          few +
          ":2:11: error: U+201D RIGHT DOUBLE QUOTATION MARK has no code "
          "page 437 form\n" +
          few +
          ":3:1: error: U+0007 BELL is a control character, not text\n"
          "docbind: " +
          few +
          ": 3 characters cannot be bound; --transliterate "
          "replaces those with a close code page 437 form\n");

  std::string line = "\x1B[31m\xE2\x80\x93\n";
  std::string many_text;
  for (int i = 0; i < 30; ++i) {
    many_text += line;
  }
  std::string many = s.put("many.txt", many_text);
  Outcome capped =
      docbind({"--transliterate", many, "-o", s.path("out")}, viewer);
  EXPECT_EQ(capped.status, 1);
  std::istringstream lines(capped.err);
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) {
    got.push_back(l);
  }
  ASSERT_EQ(got.size(), 21u) << capped.err;
  EXPECT_EQ(
      got[0],
      many + ":1:1: error: U+001B ESCAPE is a control character, not text");
  EXPECT_EQ(
      got[19],
      many + ":20:1: error: U+001B ESCAPE is a control character, not text");
  EXPECT_EQ(got[20], "docbind: " + many +
                         ": 30 characters cannot be bound, the first 20 shown "
                         "above");
  EXPECT_EQ(std::count_if(capped.err.begin(), capped.err.end(),
                          [](char c) { return c == '\x1B' || c == '\a'; }),
            0);
  EXPECT_FALSE(fs::exists(s.path("out")));
}

TEST(DocbindCommand, UsageErrorsAndCheckStatus) {
  Scratch s;
  Bytes viewer = fake_viewer(image_of(bytes("x\r\n")));
  std::string good = s.put("good.txt", "~#1fine\n");
  Bytes big_text = document_of(100, 60000);
  std::string big =
      s.put("big.txt", std::string(big_text.begin(), big_text.end()));
  struct Case {
    std::vector<std::string> args;
    std::string why;
  };
  const Case cases[] = {
      {{}, "no INPUT given"},
      {{good}, "no OUTPUT given (-o OUTPUT)"},
      {{"--encoding", "no-such-code", good, "-o", "x"},
       "--encoding takes auto, utf-8, cp437 or an encoding iconv knows "
       "(iconv -l lists them), not no-such-code"},
      {{"--encoding=latin1//TRANSLIT", good, "-o", "x"},
       "--encoding takes auto"},
      {{"--t", "x", good, "-o", "x"},
       "option --t is ambiguous; it could be --title --transliterate "
       "--tab-width"},
      {{"-x", good, "-o", "x"}, "unknown option -x"},
      {{"--replace", "ab", good, "-o", "x"},
       "--replace takes one character that code page 437 holds, not ab"},
      {{"--replace", "\x1B", good, "-o", "x"}, "--replace takes one"},
      {{"--raw", "--literal", good, "-o", "x"},
       "--raw takes the bytes as they are"},
      {{"--bogus", good, "-o", "x"}, "unknown option --bogus"},
      {{"--check", good, "-o", "x"}, "--check writes nothing; leave out -o"},
      {{"--view", good, "-o", "x"}, "--view shows the document in this"},
      {{"--view", "--check", good}, "--view shows the document in this"},
      {{"--view", "--html", good}, "--view shows the document in this"},
      {{good, "-o"}, "-o needs OUTPUT"},
      {{good, "--title"}, "--title needs TEXT"},
      {{"--tab-width", "0", good, "-o", "x"},
       "--tab-width takes a number from 1 to 16, not 0"},
      {{"--tab-width=17", good, "-o", "x"},
       "--tab-width takes a number from 1 to 16, not 17"},
      {{"--tab-width", "4x", good, "-o", "x"},
       "--tab-width takes a number from 1 to 16, not 4x"},
      {{"--raw=yes", good, "-o", "x"}, "--raw takes no value"},
      {{"--raw", "--transliterate", good, "-o", "x"},
       "--raw takes the bytes as they are"},
      {{good, "other", "-o", "x"}, "more than one INPUT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Outcome r = docbind(c.args, viewer);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.rfind("docbind: " + c.why, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("usage: docbind"), std::string::npos);
  }
  Outcome check = docbind({"--check", good}, viewer);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_TRUE(has_line(check.out, "anchor 1 at line 1 column 1 (F1)"))
      << check.out;
  EXPECT_TRUE(
      has_line(check.out, "image: valid (header, text and line table checked)"))
      << check.out;
  // Past the 64 KB image the terminal viewer takes the wide one.
  Outcome over = docbind({"--check", big}, viewer);
  EXPECT_EQ(over.status, 0) << over.err;
  EXPECT_TRUE(has_line(over.out, "room left: -2079 bytes (over the limit)"))
      << over.out;
  EXPECT_TRUE(has_line(over.out,
                       "image: valid, wide (32-bit words: the terminal "
                       "viewer and the web page only)"))
      << over.out;
  EXPECT_EQ(s.entries(), 2u);
  Outcome help = docbind({"--help"}, viewer);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--transliterate"), std::string::npos);
  EXPECT_NE(help.out.find("--tab-width N"), std::string::npos);
  EXPECT_TRUE(help.out.ends_with(
      "\nReport bugs in docview at " DOCVIEW_BUG_REPORTS "\n"))
      << help.out;
  EXPECT_EQ(docbind({"--version"}, viewer).out,
            "docbind (docview) " DOCVIEW_VERSION
            "\nCopyright (c) 2026 The docview authors\n"
            "License: MIT <https://spdx.org/licenses/MIT.html>\n");
}

TEST(DocbindCommand, CheckListsWhatTheConversionChanged) {
  Scratch s;
  Bytes viewer = fake_viewer(image_of(bytes("x\r\n")));
  std::string notes =
      s.put("notes.txt", "a \xE2\x80\x93 b\n\tc\n\f\n\xE2\x80\xA6\n");
  Outcome r = docbind(
      {"--check", "--transliterate", "--title", "A \xE2\x80\x94 B", notes},
      viewer);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const std::string& note :
       {std::string("--title:1:3: note: U+2014 EM DASH became \"--\""),
        notes + ":1:3: note: U+2013 EN DASH became \"-\"",
        notes + ":2: note: 1 tab expanded to spaces",
        notes + ":3:1: note: form feed dropped",
        notes + ":4:1: note: U+2026 HORIZONTAL ELLIPSIS became \"...\""}) {
    EXPECT_TRUE(has_line(r.out, note)) << note << " in\n" << r.out;
  }
  // The tab width reaches the conversion: "a", 3 spaces, "b", CR LF.
  std::string tab = s.put("tab.txt", "a\tb\n");
  EXPECT_TRUE(has_line(docbind({"--check", "--tab-width=4", tab}, viewer).out,
                       "bytes: 7"));
  EXPECT_TRUE(has_line(docbind({"--check", tab}, viewer).out, "bytes: 11"));
  // Code page 437 asked for, UTF-8 given: bound as asked, with a warning.
  std::string utf8 = s.put("utf8.txt", "caf\xC3\xA9\n");
  Outcome forced = docbind({"--check", "--encoding", "cp437", utf8}, viewer);
  EXPECT_EQ(forced.status, 0);
  EXPECT_TRUE(has_line(forced.out,
                       utf8 + ":1:4: warning: the text is valid UTF-8, but "
                              "--encoding cp437 shows each of its non-ASCII "
                              "characters as two to four others"))
      << forced.out;
}

// getopt_long's rules: unique prefixes, "-oFILE", "--name=VALUE",
// options after the input, "--" ending them, and a value that reads like
// an option taken as a value.
TEST(DocbindCommand, OptionsAsGetoptLongReadsThem) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string output;
    bool (*holds)(const Options& o);
  };
  const Case cases[] = {
      {{"--transl", "in", "-oout"},
       "in",
       "out",
       [](const Options& o) { return o.text.transliterate; }},
      {{"in", "-o", "out", "--tab=4"},
       "in",
       "out",
       [](const Options& o) { return o.text.tab_width == 4; }},
      {{"--output=out", "--lit", "in"},
       "in",
       "out",
       [](const Options& o) { return o.text.literal; }},
      {{"-o", "out", "--", "--raw"},
       "--raw",
       "out",
       [](const Options& o) { return !o.text.raw; }},
      {{"--title", "--raw", "in", "-o", "out"},
       "in",
       "out",
       [](const Options& o) { return !o.text.raw && o.title == "--raw"; }},
      {{"--enc=latin1", "-", "-o", "-o"},
       "-",
       "-o",
       [](const Options& o) {
         return o.text.encoding == Encoding::named &&
                o.text.iconv_name == "latin1";
       }},
      {{"--rep", "\xE2\x96\xA0", "in", "-o", "out"},
       "in",
       "out",
       [](const Options& o) { return o.text.replacement == 0xFE; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ParsedArgs p = parse_arguments(c.args);
    ASSERT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(p.options.input, c.input);
    EXPECT_EQ(p.options.output, c.output);
    EXPECT_TRUE(c.holds(p.options));
  }
  EXPECT_EQ(parse_arguments({"--he"}).status, 0);
  EXPECT_EQ(parse_arguments({"in", "--vers"})
                .out.rfind("docbind (docview) " DOCVIEW_VERSION "\n", 0),
            0u);
}

// Plain text with tildes: each accidental colour code, anchor or pair
// warned of at its place in the input, in characters; --literal takes
// every tilde as written.
TEST(DocbindCommand, TildesInPlainTextWarnUnlessLiteral) {
  Scratch s;
  Bytes viewer = fake_viewer(image_of(bytes("x\r\n")));
  std::string plain = s.put("plain.txt",
                            "Caf\xC3\xA9 takes ~20 ms.\n"
                            "Hash ~deadbeef here\n"
                            "~~old~~ and ~5 min, C~#\n"
                            "ok ~~1F and ~ alone, a~1Fb\n");
  const char* hint =
      "; if the text is plain, bind it with --literal to keep every tilde";
  const std::string warnings[] = {
      plain +
          ":1:12: warning: ~20 reads as a colour code: black on green "
          "from here on" +
          hint,
      plain +
          ":2:6: warning: ~de reads as a colour code: yellow on "
          "magenta, blinking, from here on" +
          hint,
      plain +
          ":3:1: warning: ~~ shows as one tilde, so ~~text~~ reads as "
          "~text~" +
          hint,
      plain +
          ":3:13: warning: ~5  drops the tilde (not a colour code); "
          "write ~~ for a tilde" +
          hint,
  };
  Outcome bound = docbind({plain, "-o", s.path("out")}, viewer);
  ASSERT_EQ(bound.status, 0) << bound.err;
  for (const std::string& w : warnings) {
    EXPECT_TRUE(has_line(bound.err, w)) << w << " in\n" << bound.err;
  }
  // "C~#" at the line end, "~~1F" with no closing pair and "a~1Fb" glued
  // to words read as meant; each line above has just its own warnings.
  EXPECT_EQ(std::count(bound.err.begin(), bound.err.end(), '\n'), 4)
      << bound.err;
  Outcome check = docbind({"--check", plain}, viewer);
  for (const std::string& w : warnings) {
    EXPECT_TRUE(has_line(check.out, w)) << w << " in\n" << check.out;
  }
  Outcome literal =
      docbind({"--literal", "--check", "--title", "~1F", plain}, viewer);
  EXPECT_EQ(literal.status, 0) << literal.err;
  EXPECT_EQ(literal.out.find("warning"), std::string::npos) << literal.out;
  EXPECT_EQ(literal.out.find("colour "), std::string::npos) << literal.out;
  EXPECT_EQ(literal.out.find("anchor "), std::string::npos) << literal.out;
  ASSERT_EQ(docbind({"--literal", "--title", "~1F", plain, "-o", s.path("lit")},
                    viewer)
                .status,
            0);
  Bytes program = file_bytes(s.path("lit"));
  DocumentImage image{program.data() + 1000};
  std::string shown(image.text(), image.text() + image.text_length());
  EXPECT_EQ(shown.rfind("Caf\x82 takes ~~20 ms.\r\nHash ~~deadbeef here\r\n"
                        "~~~~old~~~~ and ~~5 min, C~~#\r\n",
                        0),
            0u)
      << shown;
  // The title row is no markup: its tilde stays single.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(program.data() + 1000 +
                                                      kTitleRowAddress),
                        80)
                .find("~1F"),
            std::string::npos);
  // A text that opens with a colour code is written in the markup.
  std::string markup = s.put("markup.txt", "~1FIt takes ~20 ms\n");
  EXPECT_EQ(docbind({markup, "-o", s.path("m")}, viewer).err, "");
}

// Errors, warnings and notes alike: FILE:LINE:COLUMN: kind: text, the
// first 20 of each kind, then how many there were.
TEST(DocbindCommand, EveryKindOfMessageHasOneFormAndOneCap) {
  Scratch s;
  Bytes viewer = fake_viewer(image_of(bytes("x\r\n")));
  std::string many;
  for (int i = 0; i < 25; ++i) {
    many += "a \xE2\x80\x93 b ~20 ms\n";
  }
  std::string file = s.put("many.txt", many);
  Outcome r = docbind({"--check", "--transliterate", file}, viewer);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* kind : {"warning", "note"}) {
    SCOPED_TRACE(kind);
    size_t shown = 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      shown += line.rfind(file + ":", 0) == 0 &&
               line.find(std::string(": ") + kind + ": ") != std::string::npos;
    }
    EXPECT_EQ(shown, kDiagnosticsShown);
    EXPECT_TRUE(has_line(r.out, "docbind: " + file + ": 25 " + kind +
                                    "s, the first 20 shown above"))
        << r.out;
  }
  EXPECT_TRUE(has_line(r.out, file + ":1:3: note: U+2013 EN DASH became \"-\""))
      << r.out;
  // In characters of the input: the en dash is one, so ~20 is the 7th.
  EXPECT_NE(r.out.find(file + ":1:7: warning: ~20 reads as a colour code"),
            std::string::npos)
      << r.out;
  // The DOS program takes code page 437 only; the terminal viewer takes
  // the text as UTF-8, as written.
  Outcome as_utf8 = docbind({"--check", file}, viewer);
  EXPECT_EQ(as_utf8.status, 0) << as_utf8.err;
  EXPECT_NE(as_utf8.out.find("kept as UTF-8"), std::string::npos)
      << as_utf8.out;
  Outcome errors = docbind({"--check", "--dos", file}, viewer);
  EXPECT_NE(errors.err.find(file + ":20:3: error: U+2013 EN DASH has no"),
            std::string::npos)
      << errors.err;
  EXPECT_NE(errors.err.find("docbind: " + file +
                            ": 25 characters cannot be bound, the first 20 "
                            "shown above"),
            std::string::npos)
      << errors.err;
}

// No --title: the input's name without its extension; none for "-".
TEST(DocbindCommand, TitleDefaultsToTheInputsName) {
  Scratch s;
  Bytes viewer = fake_viewer(image_of(bytes("x\r\n")));
  auto title_of = [&](const std::vector<std::string>& args) {
    Outcome r = docbind(args, viewer);
    EXPECT_EQ(r.status, 0) << r.err;
    Bytes program = file_bytes(s.path("out"));
    std::string row(
        reinterpret_cast<const char*>(program.data() + 1000 + kTitleRowAddress),
        80);
    row.erase(std::remove(row.begin(), row.end(), '\0'), row.end());
    return row;
  };
  std::string notes = s.put("notes.txt", "text\n");
  std::string readme = s.path("README.md.gz");
  gzFile gz = gzopen(readme.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzputs(gz, "text\n"), 5);
  ASSERT_EQ(gzclose(gz), Z_OK);
  std::string dotted = s.put(".profile", "text\n");
  EXPECT_EQ(title_of({notes, "-o", s.path("out")}), "notes");
  EXPECT_EQ(title_of({readme, "-o", s.path("out")}), "README");
  EXPECT_EQ(title_of({dotted, "-o", s.path("out")}), ".profile");
  EXPECT_EQ(title_of({"--title", "Mine", notes, "-o", s.path("out")}), "Mine");
  Outcome check = docbind({"--check", notes}, viewer);
  EXPECT_TRUE(has_line(check.out, "title: 5 cells, from the input's name"))
      << check.out;

  // A name that cannot be a title leaves the row empty, and says so and
  // what to do; --check says where the title came from either way.
  std::string control = s.put("bell\x07.txt", "text\n");
  EXPECT_EQ(title_of({control, "-o", s.path("out")}), "");
  Outcome bound = docbind({control, "-o", s.path("out")}, viewer);
  EXPECT_EQ(bound.status, 0) << bound.err;
  EXPECT_NE(bound.err.find("warning: the input's name cannot be the title: "
                           "U+0007"),
            std::string::npos)
      << bound.err;
  EXPECT_NE(bound.err.find("give one with --title"), std::string::npos)
      << bound.err;
  check = docbind({"--check", control}, viewer);
  EXPECT_TRUE(
      has_line(check.out, "title: none, the input's name cannot be one"))
      << check.out;
}

// Things a name can be that docbind must not replace with a file.
TEST(DocbindOutput, WhatIsNoRegularFileIsRefusedAndStaysAsItWas) {
  Scratch s;
  Bytes viewer = fake_viewer(image_of(bytes("x\r\n")));
  std::string good = s.put("good.txt", "fine\n");
  ASSERT_EQ(::mkfifo(s.path("fifo").c_str(), 0600), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = s.path("socket");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address),
            0);
  fs::create_symlink("/dev/null", s.path("null-link"));
  fs::create_symlink(s.path("fifo"), s.path("fifo-link"));
  fs::create_symlink("/proc/self/fd/1", s.path("stdout-link"));
  struct Case {
    std::string name;
    std::string why;
  };
  std::vector<Case> cases = {
      {"fifo", "is a named pipe (FIFO)"},
      {"socket", "is a socket"},
      {"null-link", "is a character device"},
      {"fifo-link", "is a named pipe (FIFO)"},
  };
  // Root can make a device of its own here, a twin of /dev/null.
  if (::geteuid() == 0 &&
      ::mknod(s.path("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    cases.push_back({"device", "is a character device"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = s.path(c.name);
    struct stat before;
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    Outcome r = docbind({good, "-o", path}, viewer);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "docbind: -o " + path + ": " + c.why + "\n");
    struct stat after;
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
  // Standard output through a link is whatever the test runs with: only a
  // regular file there may be written.
  struct stat out;
  ASSERT_EQ(::fstat(STDOUT_FILENO, &out), 0);
  EXPECT_EQ(output_refusal(s.path("stdout-link")).empty(),
            S_ISREG(out.st_mode));
  // A link to a regular file, and a name not yet taken, are written.
  s.put("target", "old");
  fs::create_symlink(s.path("target"), s.path("file-link"));
  EXPECT_EQ(output_refusal(s.path("file-link")), "");
  EXPECT_EQ(output_refusal(s.path("new")), "");
  ::close(sock);
}

// A real signal arrives while the program is being written: the child
// dies of it, and the temporary file is gone.
TEST(DocbindOutput, ASignalDuringTheWriteLeavesNoTemporaryFile) {
  // One of each group of signals whose default action ends the process.
  // AddressSanitizer takes SIGSEGV for itself, and docbind leaves a signal
  // that has a handler alone, so that one is left to the plain build.
  std::vector<int> signals{SIGINT,    SIGTERM,  SIGHUP,       SIGQUIT,
                           SIGPIPE,   SIGTRAP,  SIGXFSZ,      SIGALRM,
                           SIGVTALRM, SIGUSR1,  SIGUSR2,      SIGIO,
                           SIGPWR,    SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
#if !defined(__SANITIZE_ADDRESS__)
  signals.push_back(SIGSEGV);
#endif
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    Scratch s;
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      std::string error;
      // After the first piece: say so, then wait for what never comes.
      write_program(s.path("out"), Bytes(3 * 65536, 'p'), true, error,
                    [&](size_t) {
                      char b = 1;
                      (void)!::write(ready[1], &b, 1);
                      (void)!::read(hold[0], &b, 1);
                    });
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char b;
    ASSERT_EQ(::read(ready[0], &b, 1), 1);
    ASSERT_EQ(s.entries(), 1u) << "the temporary file exists while writing";
    ASSERT_EQ(::kill(child, sig), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    EXPECT_EQ(s.entries(), 0u);
    ::close(ready[0]);
    ::close(hold[1]);
  }
}

// An ignored signal stays ignored (nohup docbind ...): it must not end
// the write half way.
TEST(DocbindOutput, AnIgnoredSignalStaysIgnored) {
  Scratch s;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGHUP, SIG_IGN);
    std::string error;
    bool ok = write_program(s.path("out"), Bytes(3 * 65536, 'p'), true, error,
                            [](size_t) { ::raise(SIGHUP); });
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(file_bytes(s.path("out")), Bytes(3 * 65536, 'p'));
  EXPECT_EQ(s.entries(), 1u);
}

// The file size limit (ulimit -f) met while writing: the program dies of
// SIGXFSZ, and takes its temporary file with it.
TEST(DocbindOutput, TheFileSizeLimitLeavesNoTemporaryFile) {
  Scratch s;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{8192, 8192};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    write_program(s.path("out"), Bytes(3 * 65536, 'p'), true, error);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(s.entries(), 0u);
}

#if defined(DOCBIND_EXECUTABLE) && defined(DOCBIND_VIEWER_FILE)
int run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The real docbind and the viewer it carries: the program it writes is the
// viewer byte for byte, with the builder's image at the one magic.
TEST(DocbindProgram, WrittenViewerHoldsTheBuildersImage) {
  Scratch s;
  std::string input =
      s.put("doc.txt", "~1FTitle test\n\xE2\x95\x90\xE2\x95\x90 box\n~#1end");
  std::string output = s.path("doc");
  std::string command = std::string("'") + DOCBIND_EXECUTABLE +
                        "' --title 'Bound \xE2\x98\xBA' '" + input + "' -o '" +
                        output + "'";
  ASSERT_EQ(run(command), 0) << command;

  Bytes viewer = file_bytes(DOCBIND_VIEWER_FILE);
  Bytes bound = file_bytes(output);
  ASSERT_EQ(bound.size(), viewer.size());
  auto magic = [](const Bytes& b) {
    return std::search(b.begin(), b.end(), kImageMagic, kImageMagic + 16) -
           b.begin();
  };
  long at = magic(viewer);
  ASSERT_LT(static_cast<size_t>(at), viewer.size());
  EXPECT_EQ(magic(bound), at);
  std::vector<uint8_t> image = image_of(
      bytes("~1FTitle test\r\n\xCD\xCD box\r\n~#1end\r\n"), "Bound \x01");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), bound.begin() + at));
  EXPECT_TRUE(std::equal(viewer.begin(), viewer.begin() + at, bound.begin()));
  EXPECT_TRUE(std::equal(viewer.begin() + at + kImageSize, viewer.end(),
                         bound.begin() + at + kImageSize));

  // Standard input binds the same program.
  std::string piped = s.path("piped");
  ASSERT_EQ(run(std::string("'") + DOCBIND_EXECUTABLE +
                "' --title 'Bound \xE2\x98\xBA' - -o '" + piped + "' < '" +
                input + "'"),
            0);
  EXPECT_EQ(file_bytes(piped), bound);
}

std::string output_of(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) {
    out.append(buffer, n);
  }
  ::pclose(p);
  return out;
}

// A bound program speaks in its own name, of its own document.
TEST(DocbindProgram, BoundProgramNamesItselfAndItsDocument) {
  Scratch s;
  std::string input = s.put("handbook.txt", "Handbook text\n");
  std::string program = s.path("handbook");
  ASSERT_EQ(
      run(std::string("'") + DOCBIND_EXECUTABLE + "' --title 'The Handbook' '" +
          input + "' -o '" + program + "'"),
      0);
  EXPECT_EQ(output_of("'" + program + "' --version | head -n 1"),
            "handbook (docview) " DOCVIEW_VERSION "\n");
  std::string help = output_of("LC_ALL=C '" + program + "' --help");
  EXPECT_EQ(help.rfind("usage: handbook [--no-alternate] [--help | --version]\n"
                       "Shows its bound document in the terminal, for "
                       "reading.\n  The Handbook\n",
                       0),
            0u)
      << help;
  EXPECT_NE(help.find("F1-F10"), std::string::npos);
  EXPECT_NE(help.find("handbook writes the document as plain text"),
            std::string::npos);
  EXPECT_EQ(output_of("'" + program + "' notes.txt 2>&1; echo \"status $?\""),
            "handbook: handbook shows only its bound document and reads no "
            "file; to read notes.txt this way, bind it: docbind notes.txt -o "
            "notes\nstatus 2\n");
}
// A path for the shell. Built by appending: GCC 12 at -O3 warns falsely
// on "'" + std::string(...).
std::string in_quotes(const std::string& path) {
  std::string quoted = "'";
  quoted += path;
  quoted += '\'';
  return quoted;
}

// Output lost on a full disk fails, in docbind and in a bound program.
TEST(DocbindProgram, OutputToAFullDiskFails) {
  Scratch s;
  std::string input = s.put("doc.txt", "text\n");
  std::string program = s.path("doc");
  const std::string docbind = in_quotes(DOCBIND_EXECUTABLE);
  ASSERT_EQ(run(docbind + " " + in_quotes(input) + " -o " + in_quotes(program)),
            0);
  for (const std::string& command :
       {docbind + " --help", docbind + " --version",
        docbind + " --check '" + input + "'", "'" + program + "' --help",
        "'" + program + "' --version"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(output_of(command + " 2>&1 >/dev/full; echo \"status $?\""),
              command.rfind(docbind, 0) == 0
                  ? "docbind: cannot write to standard output: No space left "
                    "on device\nstatus 1\n"
                  : "doc: cannot write to standard output: No space left on "
                    "device\nstatus 1\n");
  }
}

// gzip from standard input, and binary input refused by what it is.
TEST(DocbindProgram, GzipFromStandardInputAndBinaryRefused) {
  Scratch s;
  std::string input = s.put("doc.txt", "caf\xC3\xA9\n");
  ASSERT_EQ(run("gzip -k '" + input + "'"), 0);
  const std::string docbind = in_quotes(DOCBIND_EXECUTABLE);
  std::string report = output_of(docbind + " --check - < '" + input + ".gz'");
  EXPECT_TRUE(
      has_line(report, "reading: gzip, decompressed; UTF-8, found valid"))
      << report;
  // Debian's compressed README.md is Markdown, read as any text is.
  std::string md = s.put("README.md", "# Read me\n\nSome *text*.\n");
  ASSERT_EQ(run("gzip '" + md + "'"), 0);
  std::string md_report = output_of(docbind + " --check '" + md + ".gz'");
  EXPECT_TRUE(has_line(md_report,
                       "reading: gzip, decompressed; UTF-8, found valid; "
                       "Markdown, rendered"))
      << md_report;
  EXPECT_TRUE(
      has_line(md_report, "title: 7 cells, from the document's own heading"))
      << md_report;
  EXPECT_EQ(output_of(docbind + " '" + std::string(DOCBIND_EXECUTABLE) +
                      "' -o '" + s.path("out") + "' 2>&1; echo $?"),
            "docbind: " + std::string(DOCBIND_EXECUTABLE) +
                ": is an ELF program or library, not a text\n1\n");
}
#else
TEST(DocbindProgram, WrittenViewerHoldsTheBuildersImage) {
  GTEST_SKIP() << "docbind is not built here: there is no viewer to carry";
}
#endif

}  // namespace
}  // namespace docview
