// SPDX-License-Identifier: MIT
// docbind and Markdown: which inputs are rendered, the title row they get,
// and what --check says of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/markdown.h"
#include "docbind/report.h"
#include "docbind_support.h"
#include "document/document_image.h"
#include "fixture.h"
#include "text/cp437.h"

namespace docview::testing {
namespace {

// A stand-in viewer: an image between two runs of other bytes.
constexpr size_t kImageAt = 1000;
Bytes fake_viewer() {
  std::vector<uint8_t> image = image_of(bytes("x\r\n"));
  Bytes program(kImageAt + image.size() + 100, 0x90);
  std::copy(image.begin(), image.end(), program.begin() + kImageAt);
  return program;
}

struct Bound {
  std::string title;  // the title row's text
  std::string text;   // the document text
};

Bound bound_from(const std::string& program_file) {
  Bytes program = file_bytes(program_file);
  EXPECT_GT(program.size(), kImageAt + kImageSize);
  DocumentImage doc{program.data() + kImageAt};
  Bound b;
  b.title = title_row_text(doc.bytes + kTitleRowAddress, kTitleWidth);
  b.text = std::string(doc.text(), doc.text() + doc.text_length());
  return b;
}

TEST(DocbindMarkdown, TheNameOrFromSaysWhatIsRendered) {
  Scratch s;
  Bytes viewer = fake_viewer();
  const std::string md = "# Guide ~1F\n\nSome *text*.\n\n## Part\n";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool rendered;
  };
  const Case cases[] = {
      {"notes.md", {}, true},
      {"NOTES.Markdown", {}, true},
      {"notes.txt", {}, false},
      {"notes.txt", {"--from", "markdown"}, true},
      {"notes.md", {"--from=text"}, false},
      // Markdown's tildes are literal already; --literal changes nothing.
      {"notes.md", {"--literal"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.options.empty() ? "" : " ") +
                 (c.options.empty() ? "" : c.options[0]));
    std::string input = s.put(c.name, md);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {input, "-o", s.path("out")});
    Outcome r = docbind(args, viewer);
    ASSERT_EQ(r.status, 0) << r.err;
    Bound b = bound_from(s.path("out"));
    if (c.rendered) {
      // The tilde is doubled, the heading is the title, Part is on F1.
      EXPECT_EQ(b.text.rfind("~17~1FGuide ~~1F~17\r\n", 0), 0u) << b.text;
      EXPECT_NE(b.text.find("~#1~1EPart"), std::string::npos) << b.text;
      EXPECT_EQ(b.title, "Guide ~1F");
    } else {
      EXPECT_EQ(b.text, "# Guide ~1F\r\n\r\nSome *text*.\r\n\r\n## Part\r\n");
      // Text has no heading of its own: the title is the input's name.
      EXPECT_EQ(b.title, "notes");
    }
  }
  // A title given wins over the heading.
  std::string input = s.put("given.md", md);
  ASSERT_EQ(
      docbind({"--title", "Mine", input, "-o", s.path("out")}, viewer).status,
      0);
  EXPECT_EQ(bound_from(s.path("out")).title, "Mine");
}

TEST(DocbindMarkdown, UsageErrors) {
  Scratch s;
  Bytes viewer = fake_viewer();
  std::string md = s.put("a.md", "# A\n");
  std::string txt = s.put("a.txt", "A\n");
  struct Case {
    std::vector<std::string> args;
    std::string why;
  };
  const Case cases[] = {
      {{"--from", "html", txt, "-o", "x"},
       "--from takes markdown or text, not html"},
      {{"--raw", md, "-o", "x"},
       "--raw takes the bytes as they are, so Markdown cannot go with it"},
      {{"--raw", "--from", "markdown", txt, "-o", "x"},
       "--raw takes the bytes as they are, so Markdown cannot go with it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Outcome r = docbind(c.args, viewer);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("docbind: " + c.why, 0), 0u) << r.err;
  }
  // --raw still reads a .md file as text when told to.
  std::string raw = s.put("raw.md", "# A\r\n");
  EXPECT_EQ(docbind({"--raw", "--from", "text", raw, "-o", s.path("o")}, viewer)
                .status,
            0);
}

// With --transliterate (as for the DOS and Windows programs, which take
// code page 437 only) Markdown is transliterated; else the terminal viewer
// keeps it as written.
TEST(DocbindMarkdown, CheckNotesTransliterationsOnTheMarkdownLine) {
  Scratch s;
  Bytes viewer = fake_viewer();
  std::string md =
      s.put("r.md", "# R\n\nIt \xE2\x80\x93 works\xE2\x80\xA6\n\n## S\n");
  Outcome kept = docbind({"--check", md}, viewer);
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_NE(kept.out.find("kept as UTF-8"), std::string::npos) << kept.out;
  EXPECT_EQ(kept.out.find("became"), std::string::npos) << kept.out;
  Outcome r = docbind({"--check", "--transliterate", md}, viewer);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& line :
       {md + ":3:4: note: U+2013 EN DASH became \"-\"",
        md + ":3:11: note: U+2026 HORIZONTAL ELLIPSIS became \"...\"",
        std::string("anchor 1 at line 9 column 1 (F1)")}) {
    EXPECT_NE(r.out.find("\n" + line + "\n"), std::string::npos)
        << line << " in\n"
        << r.out;
  }
  // The renderer's colour codes are its own: counted, not listed.
  EXPECT_NE(r.out.find("markdown: rendered, "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("colour 1F at"), std::string::npos) << r.out;
  // What has no form even so is refused on its line, as in text; other
  // scripts have one, in Latin letters.
  std::string face = s.put("c.md", "# C\n\n\xD0\x96ok\n\n\xF0\x9F\x98\x80\n");
  Outcome refused = docbind({"--check", "--transliterate", face}, viewer);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(face + ":5:1: error: U+1F600 GRINNING FACE has no "
                                    "code page 437 form"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("CYRILLIC"), std::string::npos) << refused.err;
}

// The view shifts sideways in steps of 20 bytes; no step may cut one of
// the renderer's colour codes, whose digits would then show as text.
TEST(DocbindMarkdown, NoSidewaysStepCutsAColourCode) {
  Bytes readme = file_bytes(DOCVIEW_SOURCE_DIR "/README.md");
  ASSERT_FALSE(readme.empty());
  MarkdownDocument md = markdown_document(readme, TextOptions{});
  ASSERT_TRUE(md.text.ok());
  CheckReport report = check_document(md.text.bytes);
  for (const Remark& r : report.remarks) {
    EXPECT_EQ(r.text.find("is cut"), std::string::npos)
        << "line " << r.line << " column " << r.column << ": " << r.text;
  }
}

}  // namespace
}  // namespace docview::testing
