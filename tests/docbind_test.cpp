// docbind: reading an author's file, the title row, binding into a viewer
// program, the check report and the command's errors.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "binding/image_builder.h"
#include "binding/text_convert.h"
#include "docbind/bind.h"
#include "document/document_image.h"
#include "scratch_dir.h"

namespace docview {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::Scratch;

Bytes bytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

struct TextCase {
  const char* name;
  std::string input;
  Encoding encoding;
  bool raw;
  std::string expected;  // the text bytes, or a part of the error message
  bool ok;
};

TEST(DocbindText, InputsBecomeDocumentTextOrANamedError) {
  const TextCase cases[] = {
      {"utf-8 with LF, PC glyphs", "~1Fa\xE2\x98\xBA\xE2\x8C\x82\nb\n",
       Encoding::automatic, false, "~1Fa\x01\x7F\r\nb\r\n", true},
      {"both arrow forms", "\xE2\x97\x84\xE2\x97\x80\xE2\x96\xBA\n",
       Encoding::automatic, false, "\x11\x11\x10\r\n", true},
      {"CR LF kept", "a\r\nb\r\n", Encoding::automatic, false, "a\r\nb\r\n",
       true},
      {"code page 437 bytes", "\xC9\xCD\xBB\n\xB3x\xB3", Encoding::automatic,
       false, "\xC9\xCD\xBB\r\n\xB3x\xB3\r\n", true},
      {"missing final line end", "a\nb", Encoding::automatic, false,
       "a\r\nb\r\n", true},
      {"lone CR is no line end", "a\rb\n", Encoding::automatic, false,
       "a\rb\r\n", true},
      {"byte order mark dropped", "\xEF\xBB\xBFx\n", Encoding::automatic, false,
       "x\r\n", true},
      {"forced cp437 keeps UTF-8 bytes", "\xC3\xA9\n", Encoding::cp437, false,
       "\xC3\xA9\r\n", true},
      {"accented letter", "caf\xC3\xA9\n", Encoding::utf8, false, "caf\x82\r\n",
       true},
      {"unmappable character", "ok\nab\xE2\x82\xAC\x63\n", Encoding::automatic,
       false, "line 2, column 3: character U+20AC (\xE2\x82\xAC)", false},
      {"forced utf-8 on other bytes", "x\n\xC9\n", Encoding::utf8, false,
       "line 2, column 1: not valid UTF-8", false},
      {"empty document", "", Encoding::automatic, false, "empty", false},
      {"raw keeps lone LFs", "a\nb\r\n\xC3\xA9\r\n", Encoding::automatic, true,
       "a\nb\r\n\xC3\xA9\r\n", true},
      {"raw without final CR LF", "a\r\nb\n", Encoding::automatic, true,
       "does not end with CR LF", false},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Converted got = document_text(bytes(c.input), c.encoding, c.raw);
    ASSERT_EQ(got.ok, c.ok) << got.error.message;
    if (c.ok) {
      EXPECT_EQ(got.bytes, bytes(c.expected));
    } else {
      EXPECT_NE(got.error.message.find(c.expected), std::string::npos)
          << got.error.message;
    }
  }
}

// n lines of text bytes in all, each line ending in CR LF.
Bytes document_of(size_t lines, size_t text_bytes) {
  Bytes text;
  size_t body = text_bytes - 2 * lines;
  for (size_t i = 0; i < lines; ++i) {
    size_t length = body / lines + (i < body % lines ? 1 : 0);
    text.insert(text.end(), length, 'x');
    text.push_back(kCR);
    text.push_back(kLF);
  }
  return text;
}

TEST(DocbindText, TooLargeAtOneByteOverSaysTheLimitInBytesAndLines) {
  // 1000 lines take a table of 2002 bytes, which leaves 56121 for text.
  ImageResult fits = build_image(document_of(1000, 56121), TitleRow{});
  ASSERT_TRUE(fits.ok()) << fits.error;
  DocumentImage image{fits.image.data()};
  EXPECT_EQ(image.line_address(1000), kTextAddress + 56121);
  EXPECT_EQ(image.line_table_address() + 2 * 1001, kImageLimit);

  ImageResult over = build_image(document_of(1000, 56122), TitleRow{});
  ASSERT_FALSE(over.ok());
  for (const char* part :
       {"56122 bytes in 1000 lines", ", 1 bytes over", "may take 58123 bytes",
        "1000 lines may hold at most 56121 text bytes", "14530 lines"}) {
    EXPECT_NE(over.error.find(part), std::string::npos)
        << part << " in " << over.error;
  }
}

TEST(DocbindTitle, ConvertedAndCentredOrRefused) {
  Converted ten = title_cells(bytes("Caf\xC3\xA9 notes"), Encoding::automatic);
  ASSERT_TRUE(ten.ok);
  TitleRow row = centred_title(ten.bytes);
  EXPECT_EQ(row[34], 0);
  EXPECT_EQ(row[35], 'C');
  EXPECT_EQ(row[38], 0x82);
  EXPECT_EQ(row[44], 's');
  EXPECT_EQ(row[45], 0);
  // An odd length leaves the extra blank on the right.
  TitleRow odd = centred_title(bytes("abc"));
  EXPECT_EQ(odd[37], 0);
  EXPECT_EQ(odd[38], 'a');
  EXPECT_EQ(odd[40], 'c');
  EXPECT_EQ(odd[41], 0);

  EXPECT_TRUE(title_cells(Bytes(80, 'x'), Encoding::automatic).ok);
  Converted long_title = title_cells(Bytes(81, 'x'), Encoding::automatic);
  EXPECT_FALSE(long_title.ok);
  EXPECT_NE(long_title.error.message.find("81 characters"), std::string::npos);
  EXPECT_FALSE(title_cells(bytes("two\nlines"), Encoding::automatic).ok);
  Converted bad = title_cells(bytes("\xE2\x80\x94"), Encoding::automatic);
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.message.find("U+2014"), std::string::npos);
}

// A stand-in viewer executable: code bytes around a 64 KB image.
Bytes fake_viewer(const std::vector<uint8_t>& image) {
  Bytes program(1000 + image.size() + 333, 0x90);
  std::fill(program.begin(), program.begin() + 1000, 0xCC);
  std::copy(image.begin(), image.end(), program.begin() + 1000);
  return program;
}

std::vector<uint8_t> image_of(const std::string& text,
                              const std::string& title = "") {
  ImageResult r = build_image(bytes(text), centred_title(bytes(title)));
  EXPECT_TRUE(r.ok()) << r.error;
  return r.image;
}

TEST(DocbindBind, ReplacesExactlyTheImageBytes) {
  Bytes viewer = fake_viewer(image_of("built in\r\n"));
  std::vector<uint8_t> image = image_of("mine\r\nsecond\r\n", "T");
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
  std::vector<uint8_t> image = image_of("x\r\n");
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

std::string report_of(const std::string& text) {
  return format_report(check_document(bytes(text)));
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
}

TEST(DocbindCheck, WarnsWhereMarkupShowsOtherwiseThanItReads) {
  std::string eighty(80, 'x');
  struct Case {
    std::string text;
    std::optional<std::string> warning;  // nullopt: no warning at all
  };
  const Case cases[] = {
      {"A ~4x tilde\r\n", "warning: line 1 column 3: ~4x drops the tilde"},
      {"end ~4\r\n", "warning: line 1 column 5: ~4 at the line end drops"},
      {"ok ~4E ~~ ~G ~\r\n", std::nullopt},
      {eighty + "~4E\r\n",
       "warning: line 1 column 81: colour code 4E lies beyond the 80th cell"},
      // Markup takes no cells: 79 cells and two codes still fit.
      {"~1F~#1" + eighty.substr(1) + "~4E\r\n", std::nullopt},
      {"~~" + eighty.substr(1) + "~4E\r\n",
       "warning: line 1 column 82: colour code 4E"},
      {"one\ntwo\r\n",
       "warning: line 1 column 4: a lone LF ends the drawn line here; the 3 "
       "bytes"},
      {"next ~#\r\nline\r\n", "warning: line 1 column 6: ~# at the line end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string r = report_of(c.text);
    if (c.warning) {
      EXPECT_NE(r.find(*c.warning), std::string::npos) << r;
    } else {
      EXPECT_EQ(r.find("warning"), std::string::npos) << r;
    }
  }
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome docbind(const std::vector<std::string>& args, const Bytes& viewer) {
  std::ostringstream out;
  std::ostringstream err;
  int status = run_docbind(args, {viewer.data(), viewer.size()}, out, err);
  return {status, out.str(), err.str()};
}

TEST(DocbindCommand, WritesAnExecutableBoundProgram) {
  Scratch s;
  Bytes viewer = fake_viewer(image_of("built in\r\n"));
  std::string input = s.put("notes.txt", "~1FHello\n\xE2\x98\xBA\n");
  Outcome r =
      docbind({"--title", "Notes", input, "-o", s.path("notes")}, viewer);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Bytes expected = bind_viewer({viewer.data(), viewer.size()},
                               image_of("~1FHello\r\n\x01\r\n", "Notes"))
                       .program;
  EXPECT_EQ(file_bytes(s.path("notes")), expected);
  struct stat st;
  ASSERT_EQ(::stat(s.path("notes").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(s.entries(), 2u);  // no temporary file left
}

TEST(DocbindCommand, FailuresSayOneLineNamingTheFileAndWriteNothing) {
  Scratch s;
  Bytes viewer = fake_viewer(image_of("built in\r\n"));
  std::string good = s.put("good.txt", "fine\n");
  std::string bad = s.put("bad.txt", "ok\nno \xE2\x80\x9Cquotes\n");
  std::string raw = s.put("raw.txt", "a\r\nb");
  Bytes big_text = document_of(100, 60000);
  std::string big =
      s.put("big.txt", std::string(big_text.begin(), big_text.end()));
  std::string out = s.put("out", "the old program");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{s.path("missing.txt"), "-o", out},
       s.path("missing.txt") + ": cannot read: No such file or directory"},
      {{s.dir.string(), "-o", out}, s.dir.string() + ": cannot read:"},
      {{bad, "-o", out},
       bad + ": line 2, column 4: character U+201C (\xE2\x80\x9C)"},
      {{"--raw", raw, "-o", out}, raw + ": the text does not end with CR LF"},
      {{big, "-o", out}, big + ": document too large: 60000 bytes in 100"},
      {{"--title", std::string(81, 't'), good, "-o", out},
       "--title: the title has 81 characters"},
      {{good, "-o", s.path("no/such/dir/out")},
       s.path("no/such/dir/out") + ": cannot write: No such file"},
      {{good, "-o", good}, good + ": is the input"},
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
  EXPECT_EQ(s.entries(), 5u);  // the four inputs and the old program
}

TEST(DocbindCommand, UsageErrorsAndCheckStatus) {
  Scratch s;
  Bytes viewer = fake_viewer(image_of("x\r\n"));
  std::string good = s.put("good.txt", "~#1fine\n");
  Bytes big_text = document_of(100, 60000);
  std::string big =
      s.put("big.txt", std::string(big_text.begin(), big_text.end()));
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {good},
                                             {"--encoding", "latin1", good},
                                             {"--bogus", good, "-o", "x"},
                                             {"--check", good, "-o", "x"},
                                             {good, "-o"}}) {
    Outcome r = docbind(args, viewer);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("usage: docbind"), std::string::npos);
  }
  Outcome check = docbind({"--check", good}, viewer);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_TRUE(has_line(check.out, "anchor 1 at line 1 column 1 (F1)"))
      << check.out;
  Outcome over = docbind({"--check", big}, viewer);
  EXPECT_EQ(over.status, 1);
  EXPECT_TRUE(has_line(over.out, "room left: -2079 bytes (over the limit)"))
      << over.out;
  EXPECT_NE(over.err.find("document too large"), std::string::npos);
  EXPECT_EQ(s.entries(), 2u);
  EXPECT_EQ(docbind({"--help"}, viewer).status, 0);
}

#if defined(DOCBIND_EXECUTABLE) && defined(DOCBIND_VIEWER_FILE)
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
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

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
  std::vector<uint8_t> image =
      image_of("~1FTitle test\r\n\xCD\xCD box\r\n~#1end\r\n", "Bound \x01");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), bound.begin() + at));
  EXPECT_TRUE(std::equal(viewer.begin(), viewer.begin() + at, bound.begin()));
  EXPECT_TRUE(std::equal(viewer.begin() + at + kImageSize, viewer.end(),
                         bound.begin() + at + kImageSize));
}
#else
TEST(DocbindProgram, WrittenViewerHoldsTheBuildersImage) {
  GTEST_SKIP() << "docbind is not built here: there is no viewer to carry";
}
#endif

}  // namespace
}  // namespace docview
