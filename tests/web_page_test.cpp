// SPDX-License-Identifier: MIT
// The web page's native parts: browser keys through the key table, the
// browser's key names, download names, filling the page template and
// docbind --html. The page itself is played in a browser (tests/web).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "binding/image_builder.h"
#include "console/key_table.h"
#include "docbind/command_line.h"
#include "docbind/html_page.h"
#include "docbind_support.h"
#include "document/document_image.h"
#include "fixture.h"
#include "key_print.h"
#include "output/device_names.h"
#include "platform/web/browser_key.h"
#include "platform/web/dom_codes.h"
#include "platform/web/key_use.h"
#include "prompts/field_editor.h"
#include "text/page_fill.h"

namespace docview {
namespace {

namespace fs = std::filesystem;
using testing::bytes;
using testing::docbind;
using testing::file_bytes;
using testing::fkey;
using testing::Harness;
using testing::image_of;
using testing::kDown;
using testing::kEnter;
using testing::kEsc;
using testing::kUp;
using testing::operator+;
using testing::Outcome;
using testing::Scratch;
using testing::text;
using testing::type;

// Checks the native code behind the web page, from keys typed in a browser to the finished HTML
// file. A key's DOM code is looked up in kDomCodes for its scan code, browser_key turns that with
// modifiers and typed character into the viewer's Key, and KeyUse follows those keys to tell which
// of them the viewer needs. The page tests fill small templates through fill_places and bind_page,
// then run docbind itself. An unknown DOM code fails the test and gives 0, which browser_key takes
// as no key.
uint8_t scan_of(const char* dom_code) {
  for (const DomCode& d : kDomCodes) {
    if (std::strcmp(d.code, dom_code) == 0) {
      return d.scan;
    }
  }
  ADD_FAILURE() << "no DOM code " << dom_code;
  return 0;
}

// The flags stand in the order Shift, Ctrl, Alt.
constexpr Modifiers kNone{};
constexpr Modifiers kShift{true, false, false};
constexpr Modifiers kCtrl{false, true, false};
constexpr Modifiers kAlt{false, false, true};

struct KeyCase {
  const char* name;
  const char* code;  // KeyboardEvent.code
  Modifiers modifiers;
  bool keypad;
  // Wider than a byte because all 256 byte values can be characters: 0x82 must stay apart from -1,
  // which says that no such character was typed.
  int16_t typed;  // KeyboardEvent.key in code page 437, or -1
  Key expected;
};

TEST(BrowserKeys, KeydownsBecomeTheKeysAPcKeyboardReports) {
  // Ctrl with a letter keeps its low five bits, so 't', 0x74, becomes 0x14; Alt leaves the
  // character 0. A typed ASCII character chooses the scan code by itself, as with z at Y's place
  // giving 0x2C. With -1 the key's position decides, so KeyQ still gives 0x10 and 'q'. A character
  // beyond ASCII has no scan code and carries 0 there.
  const KeyCase cases[] = {
      {"letter", "KeyT", kNone, false, 't', {0x14, 't'}},
      {"shifted letter", "KeyT", kShift, false, 'T', {0x14, 'T'}},
      {"Ctrl+letter", "KeyT", kCtrl, false, 't', {0x14, 0x14}},
      {"Alt+letter", "KeyX", kAlt, false, 'x', {0x2D, 0}},
      {"shifted digit", "Digit1", kShift, false, '!', {0x02, '!'}},
      {"space", "Space", kNone, false, ' ', {0x39, ' '}},
      {"Enter", "Enter", kNone, false, -1, {0x1C, 0x0D}},
      {"keypad Enter", "NumpadEnter", kNone, true, -1, {0x1C, 0x0D}},
      {"Esc", "Escape", kNone, false, -1, {0x01, 0x1B}},
      {"Backspace", "Backspace", kNone, false, -1, {0x0E, 0x08}},
      {"F1", "F1", kNone, false, -1, {0x3B, 0}},
      {"Shift+F1 is no F1", "F1", kShift, false, -1, {0x54, 0}},
      {"Alt+F10", "F10", kAlt, false, -1, {0x71, 0}},
      {"cursor block Home", "Home", kNone, false, -1, {0x47, 0}},
      {"keypad 7 with NumLock", "Numpad7", kNone, true, '7', {0x47, '7'}},
      {"keypad 7 without NumLock", "Numpad7", kNone, true, -1, {0x47, 0}},
      {"keypad 5 without NumLock", "Numpad5", kNone, true, -1, kNoKey},
      {"keypad slash", "NumpadDivide", kNone, true, '/', {0x35, '/'}},
      {"Del", "Delete", kNone, false, -1, {0x53, 0}},
      {"F11 reports nothing", "F11", kNone, false, -1, kNoKey},
      // Other layouts: the character typed decides, so letters keep
      // their commands wherever the layout puts them.
      {"z typed at Y's place", "KeyY", kNone, false, 'z', {0x2C, 'z'}},
      {"Ctrl+A at Q's place", "KeyQ", kCtrl, false, 'a', {0x1E, 0x01}},
      {"@ typed with AltGr", "KeyQ", kNone, false, '@', {0x03, '@'}},
      {"a letter beyond ASCII", "Digit2", kNone, false, 0x82, {0, 0x82}},
      {"a character code page 437 lacks",
       "KeyQ",
       kNone,
       false,
       -1,
       {0x10, 'q'}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    BrowserKey event{scan_of(c.code), c.modifiers, c.keypad, c.typed};
    EXPECT_EQ(browser_key(event), c.expected);
  }
  EXPECT_EQ(browser_key({0, kNone, false, -1}), kNoKey) << "no such key";
}

// Every PC key can be reached from a browser, and every browser key named
// lands on a PC key.
TEST(BrowserKeys, DomCodesAndTheKeyTableCoverEachOther) {
  std::set<std::string> names;
  std::set<uint8_t> scans;
  for (const DomCode& d : kDomCodes) {
    // Names must be unique because scan_of stops at the first match. Scan codes may repeat: Enter
    // and NumpadEnter both give 0x1C.
    EXPECT_TRUE(names.insert(d.code).second) << d.code << " twice";
    EXPECT_NE(key_row(d.scan), nullptr) << d.code;
    scans.insert(d.scan);
  }
  // The other direction: a key added to the table without a DOM code could not be typed in a
  // browser, and fails here.
  for (const KeyRow& row : kKeyTable) {
    EXPECT_EQ(scans.count(row.scan), 1u) << "no browser key for " << row.scan;
  }
}

// The page leaves to the browser the keys the viewer has no use for where
// it stands. Played through the real viewer: at every key read, a prompt
// is open exactly when the cursor stands in a field, and there the keys
// the editor edits with are the viewer's.
TEST(KeyUse, FollowsTheViewerInAndOutOfItsPrompts) {
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i) {
    lines.push_back("line " + std::to_string(i) +
                    (i % 7 == 0 ? " needle" : ""));
  }
  Harness h(lines);
  const Key tab{scan::kTab, 0x09};
  const Key ctrl_minus{0x0C, 0x1F};
  const Key plain_x{0x2D, 'x'};
  // Tab, and keys without a command, come both before and after F opens its prompt, so the same
  // key is met in both states. Enter ends the first prompt, and later ones are left with Esc.
  const std::vector<Key> keys =
      std::vector<Key>{kDown, tab, plain_x, {scan::kF, 'f'}, tab, ctrl_minus} +
      type("needle") +
      std::vector<Key>{kEnter,           kUp,  {scan::kN, 'n'}, kEsc, fkey(2),
                       {scan::kT, 0x14}, kEsc, {scan::kC, 'c'}, kDown};
  h.run(keys);
  // The console keeps a copy of the screen for each read, and one more for the read after the last
  // key. Without this check the loop below could pair keys with the wrong screens.
  ASSERT_EQ(h.console.screens.size(), keys.size() + 1);
  KeyUse use;
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE("key " + std::to_string(i));
    const CellConsole& screen = h.console.screens[i];
    CursorPos at = screen.get_cursor();
    // The cursor stands on a cell in the field's colours only while a prompt is being edited, so
    // the real screen tells the state without asking KeyUse.
    bool in_field = screen.cell(at.row, at.column).attr == kFieldAttribute;
    EXPECT_EQ(use.prompt_open(), in_field);
    // The key is handed over after the comparison, because the screen shows the state before that
    // key took effect.
    use.read(keys[i]);
  }

  struct Case {
    const char* name;
    Key key;
    bool in_loop;    // the command loop acts on it
    bool in_prompt;  // a prompt's editor acts on it
  };
  // The two answers are independent: Esc and Home serve both the loop and a prompt, Enter only a
  // prompt, Down only the loop. Tab and Ctrl+V serve neither, so the browser can keep them for
  // moving the focus and pasting.
  const Case cases[] = {
      {"Down", kDown, true, false},
      {"F10", fkey(10), true, false},
      {"Ctrl+T is Print", {scan::kT, 0x14}, true, false},
      {"Esc", kEsc, true, true},
      {"Enter", kEnter, false, true},
      {"Tab moves the focus on", tab, false, false},
      {"Ctrl+- zooms, or types 0x1F in a prompt", ctrl_minus, false, true},
      {"a letter without a command", plain_x, false, true},
      {"Ctrl+V pastes", {0x2F, 0x16}, false, false},
      {"Home empties a field", {scan::kHome, 0}, true, true},
  };
  // One object serves all the cases, so viewer_uses may only answer and not take the key as read.
  // If asking about Esc closed the prompt, the cases after it would fail.
  KeyUse in_prompt;
  in_prompt.read({scan::kF, 'f'});
  ASSERT_TRUE(in_prompt.prompt_open());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyUse{}.viewer_uses(c.key), c.in_loop);
    EXPECT_EQ(in_prompt.viewer_uses(c.key), c.in_prompt);
  }
}

TEST(WebFiles, DownloadNamesAreDosFileNames) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: cannot be created
  };
  // Up to eight characters, then optionally a dot and one to three more, put in capitals. Trailing
  // spaces go first, so "my file " still fails for the space inside it, and a name of spaces alone
  // is as bad as an empty one.
  const Case cases[] = {
      {"manual.txt", "MANUAL.TXT"},
      {"print", "PRINT"},
      {"a-b_c.1", "A-B_C.1"},
      {"12345678.abc", "12345678.ABC"},
      {"123456789", nullptr},
      {"a.abcd", nullptr},
      {"a.", nullptr},
      {".txt", nullptr},
      {"a.b.c", nullptr},
      {"BAD/NAME", nullptr},
      {"my file", nullptr},
      {"manual.txt  ", "MANUAL.TXT"},  // trailing spaces are no part of it
      {"my file ", nullptr},
      {"   ", nullptr},
      {"", nullptr},
      {"\x82t\x82", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Eight characters, a dot, three more and the closing zero make 13, which 12345678.ABC fills
    // exactly.
    char file[13];
    bool ok = dos_file_name(c.name, file);
    // An assertion, not an expectation, since file is compared below only when both sides agree
    // that there is a name.
    ASSERT_EQ(ok, c.file != nullptr);
    if (ok) {
      EXPECT_STREQ(file, c.file);
    }
  }
}

TEST(PageFill, Base64AsRfc4648Writes) {
  // Three bytes make four characters, and a short last group is filled up with '='. FF FE 00
  // splits into 63, 63, 56 and 0, written //4A; its length is given because the string would
  // otherwise end at the zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(base64(reinterpret_cast<const uint8_t*>(in.data()), in.size()),
              out);
  }
}

TEST(PageFill, PlacesAreFilledOnceAndOthersKept) {
  struct Case {
    const char* page;
    const char* filled;
  };
  // A place is @DOCVIEW_, a name in capitals and a closing @. A name without a value, an unclosed
  // place and a lower-case or empty name stay as they are. In the last case the first @ is plain
  // text and the second opens the place, which leaves one @ on each side of the 1.
  const Case cases[] = {
      {"<t>@DOCVIEW_A@</t>", "<t>1</t>"},
      {"@DOCVIEW_A@@DOCVIEW_B@", "1@DOCVIEW_X@"},
      {"@DOCVIEW_C@ @DOCVIEW_A@", "@DOCVIEW_C@ 1"},
      {"a@DOCVIEW_A", "a@DOCVIEW_A"},
      {"@DOCVIEW_a@ @DOCVIEW_@", "@DOCVIEW_a@ @DOCVIEW_@"},
      {"x@@DOCVIEW_A@@", "x@1@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // B's value looks like a place; it must come out as it is.
    EXPECT_EQ(fill_places(c.page, {{"A", "1"}, {"B", "@DOCVIEW_X@"}}),
              c.filled);
  }
  // Quotes of both kinds are replaced too, so the result can also stand inside an attribute.
  EXPECT_EQ(html_escaped("<a href=\"x\">Tom & Jerry's</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
}

// The document's image goes in without its zero tail; the title row,
// trimmed and in HTML, names the page.
TEST(HtmlPage, FillsTitleAndImage) {
  // The bar after the last place shows that the rest of the template is kept.
  const std::string page_template = "<h>@DOCVIEW_TITLE@</h>@DOCVIEW_IMAGE@|";
  PageTemplate page{reinterpret_cast<const uint8_t*>(page_template.data()),
                    page_template.size()};
  std::vector<uint8_t> image = image_of(bytes("one\r\n"), "<Notes> & \x01");
  BoundProgram bound = bind_page(page, image);
  ASSERT_TRUE(bound.ok()) << bound.error;
  // Finds the end of the image independently of bind_page. The loop needs no lower bound, as the
  // document's text is not zero.
  size_t used = image.size();
  while (image[used - 1] == 0) {
    --used;
  }
  // Makes sure that there was a zero tail to drop; otherwise the comparison below would prove
  // nothing about it.
  EXPECT_LT(used, image.size());
  EXPECT_EQ(text(bound.program), "<h>&lt;Notes&gt; &amp; \xE2\x98\xBA</h>" +
                                     base64(image.data(), used) + "|");

  // An empty title would leave the page nameless, so docview takes its place.
  BoundProgram untitled = bind_page(page, image_of(bytes("one\r\n"), ""));
  EXPECT_EQ(text(untitled.program).rfind("<h>docview</h>", 0), 0u);

  // A template of no bytes is how a docbind built without the page looks, and must give an error
  // instead of an empty file.
  BoundProgram none = bind_page({}, image);
  EXPECT_FALSE(none.ok());
  EXPECT_NE(none.error.find("without the web page"), std::string::npos);
}

// The page's text: every line whole, past 80 cells too, the markup read
// as the screen reads it, in HTML.
TEST(HtmlPage, CarriesTheDocumentsText) {
  const std::string page_template = "@DOCVIEW_TEXT@";
  PageTemplate page{reinterpret_cast<const uint8_t*>(page_template.data()),
                    page_template.size()};
  std::string long_line(90, 'x');
  BoundProgram bound =
      bind_page(page, image_of(bytes("~1FHello ~#1<world> & ~~\x01\r\n" +
                                     long_line + "~4Ey\r\n\r\nend\r\n"),
                               "T"));
  ASSERT_TRUE(bound.ok()) << bound.error;
  // Each line a block the browser's find searches but does not show.
  auto block = [](int line, const std::string& text) {
    return "<div hidden=\"until-found\" data-line=\"" + std::to_string(line) +
           "\">" + text + "\n</div>";
  };
  EXPECT_EQ(text(bound.program),
            block(0, "Hello &lt;world&gt; &amp; ~\xE2\x98\xBA") +
                block(1, long_line + "y") + block(2, "") + block(3, "end"));
}

// Past 20,000 lines a block holds a run of lines, so the page keeps to
// 20,000 blocks; each names its first line.
TEST(HtmlPage, LongDocumentsTextInRunsOfLines) {
  const std::string page_template = "@DOCVIEW_TEXT@";
  PageTemplate page{reinterpret_cast<const uint8_t*>(page_template.data()),
                    page_template.size()};
  std::string doc;
  for (int i = 0; i < 40001; ++i) {
    doc += "l" + std::to_string(i) + "\r\n";
  }
  BoundProgram bound = bind_page(page, image_of(bytes(doc), "T"));
  ASSERT_TRUE(bound.ok()) << bound.error;
  std::string out = text(bound.program);
  size_t blocks = 0;
  for (size_t at = out.find("<div "); at != std::string::npos;
       at = out.find("<div ", at + 1)) {
    ++blocks;
  }
  EXPECT_EQ(blocks, 13334u);  // runs of 3 lines
  EXPECT_EQ(out.rfind("<div hidden=\"until-found\" data-line=\"0\">l0\nl1\nl2\n"
                      "</div><div hidden=\"until-found\" data-line=\"3\">l3\n",
                      0),
            0u);
  EXPECT_NE(out.find("data-line=\"39999\">l39999\nl40000\n</div>"),
            std::string::npos);
}

TEST(HtmlPage, DocbindWritesAPageThatIsNoProgram) {
  Scratch s;
  const std::string page_template = "@DOCVIEW_TITLE@:@DOCVIEW_IMAGE@";
  PageTemplate page{reinterpret_cast<const uint8_t*>(page_template.data()),
                    page_template.size()};
  std::string input = s.put("notes.txt", "~1FHello\n");
  Outcome r =
      docbind({"--html", "--title", "Notes", input, "-o", s.path("notes.html")},
              {}, {}, page);
  ASSERT_EQ(r.status, 0) << r.err;
  // The input ends its line with a newline alone, yet the page must equal one bound from CR and
  // LF, so docbind has to turn line ends around before it builds the image.
  EXPECT_EQ(file_bytes(s.path("notes.html")),
            bind_page(page, image_of(bytes("~1FHello\r\n"), "Notes")).program);
  struct stat st;
  ASSERT_EQ(::stat(s.path("notes.html").c_str(), &st), 0);
  // A page is opened by a browser, not run, so no execute bit may be set for anyone.
  EXPECT_EQ(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH), 0u);

  Outcome no_page = docbind({"--html", input, "-o", s.path("x.html")});
  EXPECT_EQ(no_page.status, 1);
  EXPECT_NE(no_page.err.find("built without the web page"), std::string::npos)
      << no_page.err;
  // The failure must come before the output is created, or be cleaned up after, so no empty page
  // is left.
  EXPECT_FALSE(fs::exists(s.path("x.html")));
}

#if defined(DOCBIND_EXECUTABLE) && defined(DOCVIEW_WEB_MODULE)
// The real docbind: one file with the module it was built with inside,
// every place filled, nothing to fetch.
TEST(HtmlPage, RealDocbindCarriesTheBuiltModule) {
  Scratch s;
  std::string input = s.put("doc.txt", "~1FTitle test\n~#1end\n");
  std::string output = s.path("doc.html");
  // The command goes through a shell, so single quotes keep paths with spaces in one piece.
  std::string command = std::string("'") + DOCBIND_EXECUTABLE +
                        "' --html --title 'Bound' '" + input + "' -o '" +
                        output + "'";
  int status = std::system(command.c_str());
  // The exit status means something only after a normal exit, so WIFEXITED is asked first.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  std::string html = text(file_bytes(output));
  Bytes module = file_bytes(DOCVIEW_WEB_MODULE);
  // Guards the search below: an empty module would make the text looked for just "><", which
  // almost any page contains.
  ASSERT_GT(module.size(), 1000u);
  // Appended, not `">" + base64(...)`: GCC 12 at -O3 warns falsely
  // (-Wrestrict) on that.
  std::string embedded =
      std::string(">").append(base64(module.data(), module.size())).append("<");
  EXPECT_NE(html.find(embedded), std::string::npos);
  // Base64 has neither '@' nor '_', so the embedded module cannot cause a match here.
  EXPECT_EQ(html.find("@DOCVIEW_"), std::string::npos);
  EXPECT_NE(html.find("<title>Bound</title>"), std::string::npos);
  for (const char* outside : {"http:", "https:", "src=", "href=", "@import"}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
}
#else
// The same name in both branches makes a build without these parts report the test as skipped,
// where it would otherwise vanish from the list.
TEST(HtmlPage, RealDocbindCarriesTheBuiltModule) {
  GTEST_SKIP() << "docbind or the web module is not built here";
}
#endif

}  // namespace
}  // namespace docview
