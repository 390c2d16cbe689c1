// SPDX-License-Identifier: MIT
// Markdown as the reader sees it: rendered, bound and read back as plain
// text (the line renderer's own reading), or shown by the viewer over the
// memory console when keys and colours matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "binding/markdown.h"
#include "display/display.h"
#include "document/unicode.h"
#include "fixture.h"
#include "platform/terminal/plain_text.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace docview::testing {
namespace {

// Copies the string one byte to one element, with no decoding, so a character of several UTF-8
// bytes in a test literal reaches the binder as those same bytes.
Bytes as_bytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// `n` words of five letters, one space between.
std::string words(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    // The space goes before each word but the first, so the text is 6n - 1 characters with no
    // trailing blank. The footnote case relies on this: words(16) is 95 characters, its first
    // twelve words take 71, and position 72 starts the thirteenth.
    out += i == 0 ? "abcde" : " abcde";
  }
  return out;
}

// The document text docbind binds for `markdown`.
Bytes bound_text(const std::string& markdown) {
  // Default options ask for the code page 437 form. utf8_lines() below is the counterpart that
  // asks for UTF-8.
  MarkdownDocument md = markdown_document(as_bytes(markdown), TextOptions{});
  // EXPECT, not ASSERT: gtest's ASSERT macros return without a value, so they cannot stand in a
  // function that returns one. After a failed bind the error is reported and the caller still goes
  // on to compare whatever bytes came back.
  EXPECT_TRUE(md.text.ok()) << md.text.error;
  return md.text.bytes;
}

// The bound text read back as UTF-8 lines, markup taking no room and
// trailing blanks dropped (code blocks are padded into a box).
std::vector<std::string> shown_lines(const std::string& markdown) {
  Bytes text = bound_text(markdown);
  // Kept in a named local because DocumentImage is given only a pointer to its data; the vector
  // has to live until plain_text() has read it.
  std::vector<uint8_t> image = image_of(text);
  std::array<std::string, 256> glyphs;
  for (size_t b = 0; b < glyphs.size(); ++b) {
    // One UTF-8 string for each of the 256 code page bytes, so that what comes back can be
    // compared with expectations written in UTF-8.
    append_utf8(glyphs[b], kCp437Glyphs[b]);
  }
  std::istringstream in(plain_text(DocumentImage{image.data()}, glyphs));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // On a line of blanks alone find_last_not_of() gives npos, and npos + 1 wraps to 0, so the
    // line becomes the empty string. Expected lines therefore never end in a blank, even for a
    // padded code box.
    lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  }
  return lines;
}

// Rendered text without its markup, for widths other than the screen's.
std::vector<std::string> plain_lines(const std::string& rendered) {
  // Starts with one open line, and each newline opens another, so "a\nb\n" gives "a", "b" and an
  // empty third that is popped at the end. The rendered text must end in a newline, or its last
  // real line would be the one popped.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < rendered.size(); ++i) {
    char c = rendered[i];
    if (c == '\n') {
      lines.emplace_back();
    } else if (c == '~' && rendered[i + 1] == '~') {
      // A doubled tilde is the markup's way to write one literal tilde: one is kept and the second
      // is skipped. This test has to come before the one for a single tilde, which would otherwise
      // swallow the pair and the character after it.
      lines.back() += '~';
      ++i;
    } else if (c == '~') {
      // Together with the loop's own step this drops three characters: the tilde and the two after
      // it.
      i += 2;  // an anchor or a colour code: the renderer writes no other
    } else {
      lines.back() += c;
    }
  }
  lines.pop_back();
  return lines;
}

std::vector<std::string> words_of(const std::string& text) {
  // Extraction skips any run of blanks, so padding and indentation vanish and only the words and
  // their order remain. Text of blanks alone gives an empty vector.
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) {
    words.push_back(w);
  }
  return words;
}

// The unit is a string and not a char because the box drawing characters and the CJK text repeated
// here take several bytes each in UTF-8.
std::string repeat(const std::string& unit, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) {
    s += unit;
  }
  return s;
}

// The count is in screen cells, not bytes: each line character is three bytes, so rule(80) is a
// string of 240 bytes.
std::string rule(int cells) {
  return repeat("\u2500", cells);
}

// One case: the Markdown and the lines shown_lines() must give for it, in UTF-8 and without
// trailing blanks.
struct Construct {
  const char* name;
  std::string markdown;
  std::vector<std::string> lines;
};

TEST(Markdown, EachConstructRendersAsTheReaderSeesIt) {
  // The expected lines hold everything that is shown, including the key guide of a document with
  // sections, the rules under headings and the blank lines between blocks. A change to any of
  // these shows up in several cases at once.
  const Construct cases[] = {
      {"inline styles keep their text",
       "a **b** *c* `d` ~~e~~ <b>f</b>",
       {"a b c d e f"}},
      {"every tilde is literal",
       "~1F, ~#1, ~~ and `~x`",
       {"~1F, ~#1, ~~ and ~x"}},
      {"soft breaks join, hard breaks end a line",
       "one\ntwo  \nthree",
       {"one two", "three"}},
      {"bullets by depth, nested ones indented",
       "- a\n- b\n  - c\n    - d\n      continued",
       {"\u25A0 a", "\u25A0 b", "  \u00BB c", "    - d continued"}},
      {"numbers right-aligned to the widest",
       "9. a\n10. b\n   more",
       {" 9. a", "10. b more"}},
      {"a loose list keeps its blank lines",
       "- a\n\n- b",
       {"\u25A0 a", "", "\u25A0 b"}},
      {"task lists",
       "- [x] done\n- [ ] open",
       {"\u25A0 [x] done", "\u25A0 [ ] open"}},
      {"block quotes with a bar on every line",
       "> a\n>\n> b\n> > c",
       {"\u2502 a", "\u2502", "\u2502 b", "\u2502", "\u2502 \u2502 c"}},
      {"code kept line for line, tabs expanded, boxed",
       "```\nx\tb\n  ~y\n```",
       {" x       b", "   ~y"}},
      {"a long code line is never wrapped",
       "    " + std::string(90, 'c'),
       {" " + std::string(90, 'c')}},
      {"links as notes at the section's end; bare addresses stay",
       "see [docs](https://d.example) and <https://x.example>, "
       "[docs](https://d.example) again, [local](#top)\n\n# Next",
       {"Sections: press a key to go there. Home comes back here.",
        "  F1   Next", "",
        "see docs\u00AB1\u00BB and https://x.example, docs\u00AB1\u00BB again, "
        "local",
        "", "\u00AB1\u00BB https://d.example", "", "Next",
        "\u2550\u2550\u2550\u2550"}},
      {"images marked, their addresses notes",
       "![a cat](cat.png) ![](x.png)",
       {"[image: a cat]\u00AB1\u00BB [image]\u00AB2\u00BB", "",
        "\u00AB1\u00BB cat.png", "\u00AB2\u00BB x.png"}},
      {"notes come within a screen or so of their marks",
       "[a](https://a.example)\n\n" +
           [] {
             std::string many;
             for (int i = 0; i < 12; ++i) {
               many += "p" + std::to_string(i) + "\n\n";
             }
             return many;
           }() +
           "[b](https://b.example)",
       {"a\u00AB1\u00BB",
        "",
        "p0",
        "",
        "p1",
        "",
        "p2",
        "",
        "p3",
        "",
        "p4",
        "",
        "p5",
        "",
        "p6",
        "",
        "p7",
        "",
        "p8",
        "",
        "p9",
        "",
        "\u00AB1\u00BB https://a.example",
        "",
        "p10",
        "",
        "p11",
        "",
        "b\u00AB1\u00BB",
        "",
        "\u00AB1\u00BB https://b.example"}},
      {"thematic break as a line",
       "a\n\n---\n\nb",
       {"a", "", rule(80), "", "b"}},
      {"HTML blocks and entities as text",
       "<div>\n  x &amp;\n</div>\n\n&copy; &lt;b&gt;",
       {"x &", "", "(C) <b>"}},
      {"HTML images marked, their addresses notes; comments gone",
       "<!-- a badge -->\n<p align=\"center\">\n<img src=\"logo.png\" "
       "alt=\"Logo\"><br><a href=\"https://x.example\">Site</a> "
       "<img src=\"b.svg\">\n</p>\n\ntext",
       {"[image: Logo]\u00AB1\u00BB", "Site\u00AB2\u00BB [image]\u00AB3\u00BB",
        "", "text", "", "\u00AB1\u00BB logo.png",
        "\u00AB2\u00BB https://x.example", "\u00AB3\u00BB b.svg"}},
      {"details open, their summary a line of its own",
       "<details>\n<summary>More</summary>\n\nHidden text.\n\n</details>",
       {"More", "", "Hidden text."}},
      {"a simple HTML table as a box; scripts never show",
       "<table><tr><th>a</th><th>b</th></tr>\n<tr><td>1</td><td>2</td></tr>"
       "</table>\n\n<script>alert(1)</script>\n\nx",
       {"\u250C\u2500\u2500\u2500\u252C\u2500\u2500\u2500\u2510",
        "\u2502 a \u2502 b \u2502",
        "\u251C\u2500\u2500\u2500\u253C\u2500\u2500\u2500\u2524",
        "\u2502 1 \u2502 2 \u2502",
        "\u2514\u2500\u2500\u2500\u2534\u2500\u2500\u2500\u2518", "", "x"}},
      {"tabs in code as written, the block's own indent taken off",
       "\t\t\tx\n\n```\n\ty\n```",
       {"                 x", "", "         y"}},
      {"a table ends where a heading, a fence or HTML starts",
       "| a |\n|---|\n| b |\n<!-- c -->\n\n| d |\n|---|\n```\nz\n```",
       {"\u250C\u2500\u2500\u2500\u2510", "\u2502 a \u2502",
        "\u251C\u2500\u2500\u2500\u2524", "\u2502 b \u2502",
        "\u2514\u2500\u2500\u2500\u2518", "", "\u250C\u2500\u2500\u2500\u2510",
        "\u2502 d \u2502", "\u2514\u2500\u2500\u2500\u2518", "", " z"}},
      {"HTML nested deeper than any page shows its text",
       "<div>\n" +
           [] {
             std::string open;
             // Opens 600 elements, 300 of each kind, and closes none. The text at the bottom must
             // still come out, with its entity decoded.
             for (int i = 0; i < 300; ++i) {
               open += "<div><b>";
             }
             return open;
           }() +
           "deep &amp; down\n",
       {"deep & down"}},
      {"YAML front matter under the title, never a heading",
       "---\ntitle: Doc\ntags: a, b\n---\n# Head\n\ntext",
       {"Head", "\u2550\u2550\u2550\u2550", "", "title: Doc", "tags: a, b", "",
        "text"}},
      {"TOML front matter first of all",
       "+++\nx = 1\n+++\n\ntext",
       {"x = 1", "", "text"}},
      {"a rule never closed is no front matter",
       "---\ntext",
       {rule(80), "", "text"}},
      {"footnotes marked in the text, rendered at the section's end",
       "Text[^1] and more[^n].\n\n[^1]: The *note*,\n    on two lines.\n"
       "[^n]: Second.\n\n```\n[^2]: code\n```",
       {"Text\u00AB1\u00BB and more\u00AB2\u00BB.", "", " [^2]: code", "",
        "\u00AB1\u00BB The note, on two lines.", "\u00AB2\u00BB Second."}},
      {"a reference without a definition stays as written",
       "a[^x] b [^] c [^ 1] [^[^1]\n\n[^1]: n",
       {"a[^x] b [^] c [^ 1] [^\u00AB1\u00BB", "", "\u00AB1\u00BB n"}},
      {"a footnote cited twice has one mark; its links are notes too",
       "A[^a] B[^A].\n\n[^a]: See [site](https://s.example) and [^b].\n\n"
       "[^b]: Last.",
       {"A\u00AB1\u00BB B\u00AB1\u00BB.", "",
        "\u00AB1\u00BB See site\u00AB2\u00BB and \u00AB3\u00BB.",
        "\u00AB2\u00BB https://s.example", "\u00AB3\u00BB Last."}},
      {"a footnote's paragraphs wrap under its first word",
       "x[^1]\n\n[^1]: " + words(16) + "\n\n    Its second paragraph.",
       {"x\u00AB1\u00BB", "", "\u00AB1\u00BB " + words(16).substr(0, 71),
        "    " + words(16).substr(72), "", "    Its second paragraph."}},
      {"a footnote stands at the end of its mark's section",
       "x[^1]\n\n## Two\n\ny\n\n[^1]: The note.",
       {"Sections: press a key to go there. Home comes back here.",
        "  F1   Two", "", "x\u00AB1\u00BB", "", "\u00AB1\u00BB The note.", "",
        "Two", "\u2500\u2500\u2500", "", "y"}},
      {"in-page links point to their section's key",
       "See [the install](#install-it), [usage](#usage) and [deep](#deep).\n"
       "\n## Install it\n\n## Usage\n\n#### Deep",
       {"Sections: press a key to go there. Home comes back here.",
        "  F1   Install it", "  F2   Usage", "  F3       Deep", "",
        "See the install (\u2192 F1 Install it), usage (\u2192 F2 Usage) and "
        "deep (\u2192 F3 Deep).",
        "", "Install it", rule(10), "", "Usage", rule(5), "", "Deep"}},
      {"a document of comments alone is one blank line",
       "<!-- a -->\n<!-- b -->",
       {""}},
      {"characters without a form transliterated",
       "\u201Cq\u201D \u2013 \u2026 caf\u00E9",
       {"\"q\" - ... caf\u00E9"}},
  };
  for (const Construct& c : cases) {
    // Names the case in a failure message. The comparison is an EXPECT, so one failing construct
    // does not hide the ones after it.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown_lines(c.markdown), c.lines);
  }
}

// Every word once, in order, none split; a line ends only where the next
// word would not fit, and only a word wider than the line may pass it.
TEST(Markdown, ParagraphsWrapBetweenWordsAtAnyWidth) {
  std::string paragraph;
  for (int i = 0; i < 60; ++i) {
    // Since 7 and 13 share no factor, the lengths run through all of 1 to 13 in a mixed order: 1,
    // 8, 2, 9 and so on. The letter changes with each word, so a lost or swapped word shows in the
    // final comparison.
    paragraph += std::string(size_t(1 + (i * 7) % 13), char('a' + i % 26));
    // After word 30 comes one of 95 letters, wider than every width tried, to exercise the case of
    // a word that cannot fit on any line.
    paragraph += i == 30 ? " " + std::string(95, 'L') + " " : " ";
  }
  for (int width : {20, 33, 79, 80}) {
    SCOPED_TRACE("width " + std::to_string(width));
    MarkdownOptions options;
    options.width = width;
    std::vector<std::string> lines =
        plain_lines(render_markdown(paragraph, options).text);
    std::vector<std::string> words;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::vector<std::string> in_line = words_of(lines[i]);
      ASSERT_FALSE(in_line.empty()) << "line " << i;
      // Bytes can stand for cells here because the paragraph is plain ASCII. A line may pass the
      // width only if it holds a single word.
      EXPECT_TRUE(int(lines[i].size()) <= width || in_line.size() == 1)
          << lines[i];
      // Compares the line with itself from its first non-blank on, so a blank carried over from
      // the break before it fails.
      EXPECT_EQ(lines[i], lines[i].substr(lines[i].find_first_not_of(' ')));
      if (i + 1 < lines.size()) {
        std::string next = words_of(lines[i + 1]).front();
        // The check that lines are filled: the line, a space and the next word must together
        // exceed the width. At width 20, a line of 15 may be followed by a word of 5, which would
        // make 21, but not by one of 4, which would make exactly 20 and fit.
        EXPECT_GT(lines[i].size() + 1 + next.size(), size_t(width))
            << "'" << next << "' would have fit after: " << lines[i];
      }
      words.insert(words.end(), in_line.begin(), in_line.end());
    }
    // Joined over all lines, the words must equal the source's, which rules out a word lost,
    // repeated, moved or split at a break.
    EXPECT_EQ(words, words_of(paragraph));
  }
}

// Each column is its widest cell plus a blank on either side: "longer cell" is 11, so its rule is
// 13 long, and the others are 6 + 2 and 5 + 2. In the centred column a single letter leaves 5
// spare cells, split as 2 before and 3 after, so the odd one goes to the right.
TEST(Markdown, TablesAreSizedToTheirContentAndAligned) {
  EXPECT_EQ(shown_lines("| Left | Centre | Right |\n"
                        "|:-----|:------:|------:|\n"
                        "| a | b | c |\n"
                        "| longer cell | x | 12345 |\n"),
            (std::vector<std::string>{
                "\u250C\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                "\u2500\u2500\u2500\u2500\u252C\u2500\u2500\u2500\u2500\u2500"
                "\u2500\u2500\u2500\u252C\u2500\u2500\u2500\u2500\u2500\u2500"
                "\u2500\u2510",
                "\u2502 Left        \u2502 Centre \u2502 Right \u2502",
                "\u251C\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                "\u2500\u2500\u2500\u2500\u253C\u2500\u2500\u2500\u2500\u2500"
                "\u2500\u2500\u2500\u253C\u2500\u2500\u2500\u2500\u2500\u2500"
                "\u2500\u2524",
                "\u2502 a           \u2502   b    \u2502     c \u2502",
                "\u2502 longer cell \u2502   x    \u2502 12345 \u2502",
                "\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                "\u2500\u2500\u2500\u2500\u2534\u2500\u2500\u2500\u2500\u2500"
                "\u2500\u2500\u2500\u2534\u2500\u2500\u2500\u2500\u2500\u2500"
                "\u2500\u2518",
            }));
}

// A table wider than the screen: the widest column gives way, cells wrap
// between words, every row stays within the 80 columns and reads in order.
// A rule between rows where any cell wraps, and only there.
TEST(Markdown, WrappedCellsGetARuleBetweenRows) {
  std::string long_cell;
  for (int i = 0; i < 20; ++i) {
    // Ten words of 5 letters and ten of 6, each with a blank, make 130 characters, more than the
    // 80 columns can hold on one line whatever the first column takes.
    long_cell += "word" + std::to_string(i) + " ";
  }
  for (bool wraps : {false, true}) {
    SCOPED_TRACE(wraps ? "a cell wraps" : "no cell wraps");
    std::vector<std::string> lines = shown_lines(
        "| a | b |\n|---|---|\n| x | " +
        (wraps ? long_cell : std::string("short")) + " |\n| y | z |\n");
    int rules = 0;
    for (const std::string& line : lines) {
      // rfind() from position 0 can match only at the start, so this is a prefix test, and its
      // true or false is added as 1 or 0. The top and bottom borders begin with other corner
      // characters and are not counted.
      rules += line.rfind("\u251C", 0) == 0;  // ├
    }
    EXPECT_EQ(rules, wraps ? 2 : 1);  // under the header, between rows
  }
}

// A word wider than its column could ever be breaks inside its cell: the
// table stays on the screen and each cell's pieces read as the word.
TEST(Markdown, OverLongWordsBreakInsideTheirCells) {
  struct Case {
    const char* name;
    std::vector<std::string> cells;
  };
  std::string accents;
  for (int i = 0; i < 90; ++i) {
    // Each of these takes one cell but two bytes in UTF-8, so the word is 90 cells and 180 bytes,
    // and a width counted in bytes would differ from one counted in cells.
    accents += "\u00E9";
  }
  // No case fits by wrapping between words alone. The address is 110 characters, and the two long
  // words make 120 before any border, as do the eight columns of 15. Each cell holds a single
  // word, which lets its pieces be joined again below.
  const Case cases[] = {
      {"a long address", {"x", "https://example.com/" + std::string(90, 'a')}},
      {"two long words", {std::string(60, 'b'), std::string(60, 'c')}},
      {"many columns", std::vector<std::string>(8, std::string(15, 'd'))},
      {"characters of two bytes", {"y", accents}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    std::string head = "|", rule = "|", body = "|";
    for (size_t c = 0; c < t.cells.size(); ++c) {
      head += " h" + std::to_string(c) + " |";
      rule += "---|";
      body += " " + t.cells[c] + " |";
    }
    std::vector<std::string> lines =
        shown_lines(head + "\n" + rule + "\n" + body + "\n");
    // Collects the pieces of each cell, one string per column, over all the screen lines of the
    // single body row.
    std::vector<std::string> read(t.cells.size());
    bool in_body = false;
    for (const std::string& line : lines) {
      // Measured in cells, since a border of 80 cells is 240 bytes long.
      EXPECT_LE(markdown_cells(line), 80) << line;
      if (line.rfind("\u251C", 0) == 0) {
        // The first line that starts with this junction is the rule under the header. Until it is
        // seen, lines are skipped, so the h0, h1 names do not get into the cells.
        in_body = true;
      }
      if (!in_body || line.rfind("\u2502", 0) != 0) {
        continue;
      }
      size_t c = 0;
      // Starts at 3 to step over the opening bar, which is three bytes in UTF-8. Each row ends in
      // a bar, and shown_lines() has dropped any blanks after it, so the last find lands on that
      // bar and the next position equals the line's length, which ends the loop.
      for (size_t at = 3; at < line.size() && c < read.size(); ++c) {
        size_t bar = line.find("\u2502", at);
        for (const std::string& w : words_of(line.substr(at, bar - at))) {
          // Appended with no separator, so a word broken over several lines reads as one again. A
          // piece lost or repeated at a break makes the result differ from the cell.
          read[c] += w;
        }
        at = bar + 3;
      }
    }
    EXPECT_EQ(read, t.cells);
  }
}

TEST(Markdown, WideTablesWrapTheirCellsToTheScreen) {
  std::string left = "short";
  std::string middle, right;
  for (int i = 0; i < 25; ++i) {
    middle += "word" + std::to_string(i) + " ";
    right += "other" + std::to_string(i) + " ";
  }
  std::vector<std::string> lines =
      shown_lines("| A | B | C |\n|---|---|---|\n| " + left + " | " + middle +
                  " | " + right + " |\n");
  // Unwrapped, this table would be five lines: three rules, the header and the row. More than six
  // means the row itself takes at least three lines.
  ASSERT_GT(lines.size(), 6u);
  std::vector<std::string> column[3];
  for (const std::string& line : lines) {
    EXPECT_LE(markdown_cells(line), 80) << line;
    if (line.rfind("\u2502", 0) != 0) {
      continue;
    }
    // Split on the bars: the cells of one screen line.
    std::vector<std::string> cells;
    // The same walk over three-byte bars as in the test above, but keeping the blanks, so that an
    // empty cell still counts as a cell. A short column is blank on the later lines of a wrapped
    // row and must not shift the columns after it.
    for (size_t at = 3; at < line.size();) {
      size_t bar = line.find("\u2502", at);
      cells.push_back(line.substr(at, bar - at));
      at = bar + 3;
    }
    // Has to stop the test, since the loop below indexes three cells without a further check.
    ASSERT_EQ(cells.size(), 3u) << line;
    for (size_t c = 0; c < 3; ++c) {
      for (const std::string& w : words_of(cells[c])) {
        // Header lines are not skipped here, so each column's list begins with its header, which
        // is why the expected lists start with A, B and C.
        column[c].push_back(w);
      }
    }
  }
  EXPECT_EQ(markdown_cells(lines[0]), 80);  // it takes the whole width
  EXPECT_EQ(column[0], (std::vector<std::string>{"A", left}));
  std::vector<std::string> b{"B"}, c{"C"};
  for (const std::string& w : words_of(middle)) {
    b.push_back(w);
  }
  for (const std::string& w : words_of(right)) {
    c.push_back(w);
  }
  EXPECT_EQ(column[1], b);
  EXPECT_EQ(column[2], c);
}

// The viewer over the memory console, showing a bound Markdown text.
struct Shown {
  explicit Shown(const std::string& markdown) : h(bound_text(markdown)) {}
  // The top text row after Home and then `keys`.
  std::string top_after(const std::vector<Key>& keys) {
    // The harness lives as long as this object and keeps its position between calls. Home first
    // makes each answer depend on `keys` alone, not on where the previous call ended.
    h.run(std::vector<Key>{kHome} + keys);
    // The console holds code page 437 bytes, so the result is compared with cp437_of() and not
    // with UTF-8 text.
    return h.console.row_trimmed(kFirstTextRow);
  }
  Harness h;
};

std::string cp437_of(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    size_t n = decode_utf8(utf8, i, c);
    // One byte for each code point, with a question mark for one the code page lacks. Section
    // names go through this before they are compared with a console row.
    out += static_cast<char>(cp437_from_unicode(c).value_or('?'));
    i += n;
  }
  return out;
}

TEST(Markdown, TenSectionsOrFewerEachHaveAKeyListedFirst) {
  // The opening level-1 heading is the title, so the sections are the
  // second and third levels: nine of them, a key each.
  std::string md = "# Title\n\nIntro.\n\n";
  std::vector<std::string> names;
  for (int i = 1; i <= 3; ++i) {
    names.push_back("Part " + std::to_string(i));
    md += "## " + names.back() + "\n\nText.\n\n";
    for (int j = 1; j <= 2; ++j) {
      names.push_back("Sub " + std::to_string(i) + "." + std::to_string(j));
      md += "### " + names.back() + "\n\nMore.\n\n";
    }
  }
  md += "#### Too deep\n\nx\n";
  std::vector<std::string> lines = shown_lines(md);
  ASSERT_GT(lines.size(), 14u);
  EXPECT_EQ(lines[0], "Title");
  EXPECT_EQ(lines[3],
            "Sections: press a key to go there. Home comes back here.");
  EXPECT_EQ(lines[4], "  F1   Part 1");
  EXPECT_EQ(lines[5], "  F2     Sub 1.1");
  EXPECT_EQ(lines[12], "  F9     Sub 3.2");
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14], "Intro.");

  Shown shown(md);
  for (size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(shown.top_after({fkey(int(k) + 1)}), cp437_of(names[k]));
  }
  // F10 seeks anchor 0, which nine sections do not use.
  EXPECT_EQ(shown.top_after({fkey(10)}), cp437_of("Title"));
}

// Shapes of real documents: two levels of mixed weight, one top heading
// over a long reference (once all on F1), a changelog of long names.
TEST(Markdown, MoreThanTenSectionsSpreadOverEveryKeyInRuns) {
  struct Case {
    const char* name;
    std::string markdown;
    std::vector<std::string> sections;
  };
  std::vector<Case> cases;
  {
    Case c{"seventeen on two levels", "", {}};
    for (int i = 1; i <= 13; ++i) {
      c.sections.push_back("Chapter " + std::to_string(i));
      c.markdown += "# " + c.sections.back() + "\n\nText.\n\n";
      // True for 1, 5, 9 and 13, which adds four second-level sections to the thirteen chapters
      // and makes seventeen.
      if (i % 4 == 1) {
        c.sections.push_back("Aside " + std::to_string(i));
        c.markdown += "## " + c.sections.back() + "\n\nMore.\n\n";
      }
    }
    cases.push_back(c);
  }
  {
    // Reference follows an introduction instead of opening the document, and it is expected to be
    // reachable like its options: 119 sections in all.
    Case c{"one top heading over 118 options",
           "Intro.\n\n# Reference\n\n",
           {"Reference"}};
    for (int i = 1; i <= 118; ++i) {
      c.sections.push_back("--option-" + std::to_string(i));
      c.markdown += "## " + c.sections.back() + "\n\nWhat it does.\n\n";
    }
    cases.push_back(c);
  }
  {
    // The opening heading is left out of `sections`, so a key that led to it would get index -1
    // and fail.
    Case c{"a changelog of long names", "# Changes\n\n", {}};
    for (int i = 1; i <= 40; ++i) {
      // With its number a name is 87 or 88 characters, so it has to be cut in the guide and wraps
      // as a heading in the text.
      c.sections.push_back("Release " + std::to_string(i) +
                           " of the library, with many fixes and a name "
                           "longer than the guide has room for");
      c.markdown += "## " + c.sections.back() + "\n\n- A fix.\n\n";
    }
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = shown_lines(c.markdown);
    auto guide = std::find_if(lines.begin(), lines.end(), [](auto& l) {
      return l.rfind("Sections:", 0) == 0;
    });
    ASSERT_NE(guide, lines.end());
    // The guide runs from its first line to the first blank one; only those lines are held to 80
    // cells here.
    for (auto l = guide; l != lines.end() && !l->empty(); ++l) {
      EXPECT_LE(markdown_cells(*l), 80) << *l;
    }
    // Each key pressed over and over from Home visits its run in
    // document order, then comes round to its first section again.
    const size_t n = c.sections.size();
    // The longest run allowed is an even share over ten keys, rounded up, plus one: 17 sections
    // give 2 + 1 = 3, 40 give 5 and 119 give 13.
    const size_t most = (n + 9) / 10 + 1;
    auto index = [&](const std::string& top) {
      // A long name shows wrapped: its first line starts it.
      for (size_t i = 0; i < n; ++i) {
        std::string name = cp437_of(c.sections[i]);
        // A short row must match in full, or "Chapter 1" would also be taken for "Chapter 10".
        // Only a row of more than 40 characters may be the first part of a longer name.
        if (top == name || (top.size() > 40 && name.rfind(top, 0) == 0)) {
          return static_cast<long>(i);
        }
      }
      return -1L;
    };
    Shown shown(c.markdown);
    std::set<long> reached;
    for (int key = 1; key <= 10; ++key) {
      // Appended: GCC 12 at -O2 warns falsely on "F" + std::to_string(...).
      std::string trace = "F";
      trace += std::to_string(key);
      SCOPED_TRACE(trace);
      std::vector<Key> presses;
      std::vector<long> run;
      // One press more than the longest run allowed, because the return to the first section shows
      // only on the press after the last one. With a limit of 3, the fourth press must come round.
      for (size_t p = 0; p <= most; ++p) {
        presses.push_back(fkey(key));
        // The list of presses grows by one each time and is replayed whole from Home, so press p
        // is tested as a reader would make it.
        long at = index(shown.top_after(presses));
        if (!run.empty() && at == run.front()) {
          break;
        }
        run.push_back(at);
      }
      // A key that never comes round fills the run to one past the limit and fails here instead of
      // looping on.
      EXPECT_LE(run.size(), most);
      EXPECT_NE(run.front(), -1) << "F" << key << " leads nowhere";
      for (size_t i = 1; i < run.size(); ++i) {
        // Strictly rising, so a run follows the document and repeats nothing. An index of -1 after
        // the first press fails here too.
        EXPECT_LT(run[i - 1], run[i]);
      }
      reached.insert(run.begin(), run.end());
    }
    // The ten runs together must cover every section. Runs may overlap, which is why a set is
    // counted and not the sum of their lengths.
    EXPECT_EQ(reached.size(), n);
  }
}

TEST(Markdown, TitleIsTheFirstLevelOneHeading) {
  RenderedMarkdown two = render_markdown("Intro\n\n# One *big*\n\n# Two\n");
  EXPECT_EQ(two.title, "One big");
  ASSERT_EQ(two.sections.size(), 2u);  // not the title: it has a sibling
  RenderedMarkdown none = render_markdown("## Only two\n");
  EXPECT_EQ(none.title, "");
  RenderedMarkdown long_one =
      render_markdown("# " + std::string(100, 'x') + "\n");
  // 77 letters and three dots: a title is cut to 80 characters, the dots included.
  EXPECT_EQ(long_one.title, std::string(77, 'x') + "...");
}

// Headings, code and emphasis each have their colour, on the one blue
// background; no line's colours depend on what was drawn before it.
TEST(Markdown, ColoursAreTheSchemesAndNoLineLeaksItsOwn) {
  namespace colour = markdown_colour;
  std::string md =
      "# Top\n\nPlain **strong** `code`\n\n## Second\n\n### Third\n\n"
      "```\n" +
      std::string(100, 'c') + "\n```\n\nafter *it*\n";
  Shown shown(md);
  Harness& h = shown.h;
  // Runs the viewer with no keys, so the console shows the top of the document when the cells are
  // read below.
  h.run({});
  auto attr_at = [&](int row, int column) {
    return h.console.cell(row, column).attr;
  };
  std::vector<std::string> lines = shown_lines(md);
  auto row_of = [&](const std::string& text) {
    // Turns a line's index into a screen row. This holds only while the document stands at its top
    // and the line is on the first screen.
    int at = int(std::find(lines.begin(), lines.end(), text) - lines.begin());
    return kFirstTextRow + at;
  };
  EXPECT_EQ(attr_at(row_of("Top"), 0), colour::kHeading1);
  EXPECT_EQ(attr_at(row_of("Second"), 0), colour::kHeading2);
  EXPECT_EQ(attr_at(row_of("Third"), 0), colour::kHeading3);
  int plain = row_of("Plain strong code");
  EXPECT_EQ(attr_at(plain, 0), colour::kText);
  // Columns count from 0 in the text without its markup: "Plain " puts the strong word at 6, and
  // its six letters and a blank put the code at 13.
  EXPECT_EQ(attr_at(plain, 6), colour::kStrong);
  EXPECT_EQ(attr_at(plain, 13), colour::kCode);
  // Column 1, because a code block has a blank column to the left of its text.
  EXPECT_EQ(attr_at(row_of(" " + std::string(100, 'c')), 1),
            colour::kCodeBlock);
  EXPECT_EQ(attr_at(row_of("after it"), 0), colour::kText);

  // Each line, drawn alone from the text colour, leaves the text colour
  // behind for the next line and the next redraw's blank cells; a line
  // wider than the screen has its 80th cell in it.
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    h.viewer.text_attribute = colour::kText;
    // The row and the colour are set again before each line, so every line starts from the same
    // state and none can pass because of what the one before it left.
    h.viewer.view.draw_row = kFirstTextRow;
    draw_line(h.viewer, h.viewer.doc.line_address(int16_t(i)));
    EXPECT_EQ(h.viewer.text_attribute, colour::kText);
  }
  // The attributes read as runs of a value and a count: 79 cells of one and a last cell of
  // another, 80 in all.
  EXPECT_EQ(h.console.row_attrs(row_of(" " + std::string(100, 'c'))),
            "0B*79 17*1");
}

// Each note names the line and column of its character in the Markdown
// (columns in characters), in the input's order, once each.
TEST(Markdown, NotesArePlacedOnTheMarkdownCharacter) {
  struct Case {
    const char* name;
    std::string markdown;
    std::vector<std::string> places;  // "LINE:COLUMN U+XXXX"
  };
  const std::string dash = "\u2013";
  const std::string dots = "\u2026";
  // Lines and columns count from 1, and a character is one column whatever its bytes or its width
  // on screen. In "a~b – ~1F …" the dash is at 5 and the dots at 11, the dash counting once and
  // each tilde once. A tab also counts once: in the tabbed code line the dash follows two tabs,
  // two letters and a blank, so it is at 6.
  const Case cases[] = {
      {"a paragraph filled over lines",
       "one two\nthree " + dash + " four",
       {"2:7 U+2013"}},
      {"a long line wrapped on the screen",
       [] {
         std::string words;
         for (int i = 0; i < 30; ++i) {
           words += "word ";
         }
         return words;
       }() +
           dash,
       {"1:151 U+2013"}},
      {"fenced code, on its own line",
       "```\nx\n  y " + dash + " z\n```",
       {"3:5 U+2013"}},
      {"code with tabs", "```\n\ta\tb " + dash + "\n```", {"2:6 U+2013"}},
      {"after a tilde, which the markup doubles",
       "a~b " + dash + " ~1F " + dots,
       {"1:5 U+2013", "1:11 U+2026"}},
      {"an entity at its ampersand",
       "x &ndash; y " + dots,
       {"1:3 U+2013", "1:13 U+2026"}},
      {"a heading, also in the key guide: once",
       "# A\n\n## B " + dash + " c\n\n## D\n\nx " + dots,
       {"3:6 U+2013", "7:3 U+2026"}},
      {"inline code, a list item and a table cell",
       "`a " + dash + "`\n\n- a\n- b " + dots +
           "\n\n| x | y |\n|---|---|\n"
           "| 1 | 2 " +
           dash + " |",
       {"1:4 U+2013", "4:5 U+2026", "8:9 U+2013"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkdownDocument md =
        markdown_document(as_bytes(c.markdown), TextOptions{});
    ASSERT_TRUE(md.text.ok());
    std::vector<std::string> places;
    for (const Change& change : md.text.changes) {
      // Room for the prefix, up to eight hex digits and the terminator, which is 11 bytes for any
      // 32-bit value.
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X",
                    static_cast<unsigned>(change.character));
      places.push_back(std::to_string(change.place.line) + ":" +
                       std::to_string(change.place.column) + " " + code);
    }
    EXPECT_EQ(places, c.places);
  }
}

// `markdown` bound for a viewer that shows UTF-8, its text read back
// as lines (markup taking no room), and whether it was kept as UTF-8.
std::vector<std::string> utf8_lines(const std::string& markdown, bool& utf8) {
  TextOptions options;
  options.utf8_form = true;
  MarkdownDocument md = markdown_document(as_bytes(markdown), options);
  EXPECT_TRUE(md.text.ok()) << md.text.error;
  utf8 = md.text.utf8;
  std::string text;
  for (uint8_t b : md.text.bytes) {
    // Carriage returns are dropped because plain_lines() splits on the newline alone and would
    // leave one at the end of each line.
    if (b != '\r') {
      text += static_cast<char>(b);
    }
  }
  // Nothing is trimmed here, unlike in shown_lines(), so the blanks that pad a code box are part
  // of the expected lines and its width in cells is tested.
  return plain_lines(text);
}

// The cells a line takes on the viewer's screen, cluster by cluster.
int screen_cells(const std::string& line) {
  // Gives read_cluster() the string byte by byte. Past the end it answers with a newline, so a
  // look ahead from the last character meets a line end and not memory outside the string.
  struct Text {
    const std::string& s;
    uint8_t at(size_t i) const {
      return i < s.size() ? static_cast<uint8_t>(s[i]) : uint8_t{'\n'};
    }
  } text{line};
  int cells = 0;
  for (size_t i = 0; i < line.size();) {
    unicode::Cluster c = unicode::read_cluster(text, i);
    cells += c.width;
    // The length is in bytes and the width in cells, and the two are unrelated: a combining mark
    // adds bytes to its cluster but no cell.
    i += c.length;
  }
  return cells;
}

// What code page 437 cannot hold is kept as written, measured in the
// viewer's cells: wide characters two, marks none.
TEST(Markdown, TextCodePage437CannotHoldIsKeptAsUtf8InCells) {
  struct Case {
    const char* name;
    std::string markdown;
    std::vector<std::string> lines;
  };
  // Widths here are in cells. Two CJK characters take 4, so with a blank on each side their
  // column's rule is 6 long. The rocket heading is 2 + 1 + 8 = 11 cells, and the second heading is
  // 5: O, x with its mark, a blank and a heart of two.
  const Case cases[] = {
      {"Cyrillic code is kept, its box sized in cells",
       "Run `rg 'Шерлок'`:\n\n"
       "```\nrg 'Шерлок'\nrg x\n```\n",
       {"Run rg 'Шерлок':", "", " rg 'Шерлок' ", " rg x        "}},
      {"a CJK table is aligned in cells",
       "| 名前 | n |\n|---|--:|\n| 東京 | 1 |\n"
       "| x | 22 |\n",
       {"┌──────┬────┐", "│ 名前 │  n │", "├──────┼────┤", "│ 東京 │  1 │",
        "│ x    │ 22 │", "└──────┴────┘"}},
      {"an emoji heading is ruled to its cells, a mark takes none",
       "## 🚀 Lift-off\n\n## Ox\u0301 ❤️\n",
       {"Sections: press a key to go there. Home comes back here.",
        "  F1   🚀 Lift-off", "  F2   Ox\u0301 ❤️", "", "🚀 Lift-off", rule(11),
        "", "Ox\u0301 ❤️", rule(5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool utf8 = false;
    EXPECT_EQ(utf8_lines(c.markdown, utf8), c.lines);
    EXPECT_TRUE(utf8);
  }
}

// The guide lists a heading as written and cuts a long one in cells.
TEST(Markdown, GuideListsUtf8HeadingsInCells) {
  // The second section's name is 40 letters, a blank and 20 wide characters, 81 cells in all. With
  // the seven cells of "  F2   " before it, it cannot fit in 80.
  std::string md = "# 手引き\n\n## 🚀 Lift-off\n\n## " + std::string(40, 'x') +
                   " " + repeat("東京", 10) + "\n";
  bool utf8 = false;
  std::vector<std::string> lines = utf8_lines(md, utf8);
  ASSERT_TRUE(utf8);
  ASSERT_GT(lines.size(), 6u);
  EXPECT_EQ(lines[0], "手引き");
  // Three characters of two cells each, so the rule under them is 6 long.
  EXPECT_EQ(lines[1], repeat("\u2550", 6));
  EXPECT_EQ(lines[4], "  F1   🚀 Lift-off");
  EXPECT_EQ(lines[5].substr(0, 47), "  F2   " + std::string(40, 'x'));
  EXPECT_LE(screen_cells(lines[5]), 80) << lines[5];
  // Two limits, as a wide character cannot be halved. The prefix, the letters and the blank take
  // 48 cells and the dots 3, which leaves 29: fourteen wide characters fill 28, and the line ends
  // at 79.
  EXPECT_GE(screen_cells(lines[5]), 78) << lines[5];
  EXPECT_EQ(lines[5].substr(lines[5].size() - 3), "...");
}

// A document code page 437 holds binds as it always has, byte for byte
// (a no-break space still a space), and the DOS form still transliterates.
TEST(Markdown, WhatCodePage437HoldsBindsAsBefore) {
  const std::string held =
      "# Café\n\n| a\u00A0b | ½ |\n|--|--|\n"
      "| ░ | α |\n";
  TextOptions form;
  // This permits UTF-8 rather than forcing it: everything in `held` has a place in code page 437,
  // so the result must report that it is not UTF-8 and must equal the default form byte for byte.
  form.utf8_form = true;
  MarkdownDocument as_utf8 = markdown_document(as_bytes(held), form);
  MarkdownDocument as_437 = markdown_document(as_bytes(held), TextOptions{});
  EXPECT_FALSE(as_utf8.text.utf8);
  EXPECT_EQ(as_utf8.text.bytes, as_437.text.bytes);

  const std::string lacking =
      "Sherlock is Шерлок"
      " \u2013 at large\n";
  MarkdownDocument dos = markdown_document(as_bytes(lacking), TextOptions{});
  EXPECT_FALSE(dos.text.utf8);
  EXPECT_TRUE(dos.text.ok());
  std::string bound(dos.text.bytes.begin(), dos.text.bytes.end());
  // Cyrillic has no place in code page 437, yet the default form must bind without an error, each
  // letter giving way to a Latin one. Only the name is searched for, as the bytes around it may
  // hold markup.
  EXPECT_NE(bound.find("Serlok"), std::string::npos) << bound;
}

// Letter case does not matter, and a .gz ending is looked through to the name before it:
// README.md.gz counts, a.txt.gz does not. The extension must match whole and needs its dot, so
// a.mdx and a bare md are refused.
TEST(Markdown, NamesThatAreMarkdown) {
  for (const char* name :
       {"README.md", "a/b.MD", "notes.markdown", "x.Md", "README.md.gz"}) {
    EXPECT_TRUE(is_markdown_name(name)) << name;
  }
  for (const char* name : {"README", "md", "a.mdx", "a.txt.gz", "a.txt"}) {
    EXPECT_FALSE(is_markdown_name(name)) << name;
  }
}

}  // namespace
}  // namespace docview::testing
