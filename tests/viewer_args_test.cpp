// SPDX-License-Identifier: MIT
// The viewer's command line: --help and --version in the program's own
// name, and one line for anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/help_tables.h"
#include "apps/viewer_args.h"
#include "binding/image_builder.h"
#include "document/document_image.h"
#include "docview_version.h"
#include "fixture.h"

namespace docview {
namespace {

// Runs viewer_arguments on made-up command lines and compares the status, output, error text and
// screen choice it returns. The helper here builds a small bound image with the given title and
// passes it on with the arguments, so each case needs no files and no terminal. Status 0 goes with
// text for standard output, 2 with one line of error, and -1 means that nothing was decided and
// the viewer should run. The tables of cases list the program's name as argv[0], since the
// messages and the help depend on it.
ViewerArgs args(std::vector<const char*> argv,
                const std::string& title = "Sample handbook",
                bool utf8 = true) {
  std::vector<uint8_t> image = testing::image_of(Bytes{'x', kCR, kLF}, title);
  // Unlike main's argv, this array has no null pointer after its last entry, so the count alone
  // marks its end.
  return viewer_arguments(static_cast<int>(argv.size()), argv.data(),
                          image.data(), utf8);
}

TEST(ViewerArgs, HelpShowsTheProgramsNameTitleAndKeys) {
  ViewerArgs help = args({"/opt/bin/handbook", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // rfind from position 0 can match only at the start, so this compares a prefix. The directory is
  // dropped: /opt/bin/handbook is shown as handbook.
  EXPECT_EQ(
      help.out.rfind("usage: handbook [--no-alternate] [--help | --version]\n"
                     "Shows its bound document in the terminal, for "
                     "reading.\n  Sample handbook\n",
                     0),
      0u)
      << help.out;
  // Every key and option of the tables, each on a line of its own.
  for (const KeyHelp& k : kKeyHelp) {
    // The row is a line break, two blanks and the keys, padded to 17 characters, with at least one
    // blank before the description. Keys of 4 characters make 7, so 10 blanks follow; keys of 14
    // make 17 already and get one. The resize never cuts a long name.
    std::string row = "\n  " + std::string(k.keys);
    row.resize(std::max<size_t>(row.size() + 1, 17), ' ');
    EXPECT_NE(help.out.find(row + std::string(k.does) + "\n"),
              std::string::npos)
        << k.keys;
  }
  for (const ViewerOption& o : kViewerOptions) {
    EXPECT_NE(help.out.find("\n  " + std::string(o.names)), std::string::npos)
        << o.names;
  }
  EXPECT_NE(help.out.find("handbook writes the document as plain text"),
            std::string::npos);
  EXPECT_EQ(help.out.find("docview"), std::string::npos)
      << "a bound program is not docview";
  EXPECT_NE(args({"docview", "-h"}).out.find("bind it with docbind"),
            std::string::npos);
  EXPECT_TRUE(args({"docview", "-h"})
                  .out.ends_with(
                      "\nReport bugs in docview at " DOCVIEW_BUG_REPORTS "\n"));
  // An empty title must not take the description line with it.
  EXPECT_NE(
      args({"handbook", "--help"}, "").out.find("Shows its bound document"),
      std::string::npos);
  // Glyphs of the title in UTF-8, or as '?' where the terminal takes none.
  EXPECT_NE(args({"h", "--help"}, "\x01 Caf\x82")
                .out.find("\n  \xE2\x98\xBA Caf\xC3\xA9\n"),
            std::string::npos);
  // Each title byte without an ASCII glyph gives one '?', though its UTF-8 form takes two or three
  // bytes.
  EXPECT_NE(
      args({"h", "--help"}, "\x01 Caf\x82", false).out.find("\n  ? Caf?\n"),
      std::string::npos);
}

TEST(ViewerArgs, VersionIsTheNameDocviewsVersionAndTheLicence) {
  const std::string licence =
      "Copyright (c) 2026 The docview authors\n"
      "License: MIT <https://spdx.org/licenses/MIT.html>\n";
  EXPECT_EQ(args({"./handbook", "--version"}).out,
            "handbook (docview) " DOCVIEW_VERSION "\n" + licence);
  EXPECT_EQ(args({"/usr/bin/docview", "--version"}).out,
            "docview " DOCVIEW_VERSION "\n" + licence);
  // An empty argv[0] falls back to docview, and the name is then not repeated in brackets.
  EXPECT_EQ(args({"", "--version"}).out,
            "docview " DOCVIEW_VERSION "\n" + licence);
}

TEST(ViewerArgs, AnythingElseIsOneLineAndStatusTwo) {
  struct Case {
    std::vector<const char*> argv;
    std::string err;
  };
  // The suggested output name is the file's without directory and extension. A file with no
  // extension gets -viewer added, so that the output does not overwrite the input. Names with
  // blanks are quoted for the shell, and control bytes appear as \x escapes.
  const Case cases[] = {
      {{"docview", "notes.txt"},
       "docview: docview shows only its bound document and reads no file; to "
       "read notes.txt this way, bind it: docbind notes.txt -o notes\n"},
      {{"./handbook", "dir/Read me.md"},
       "handbook: handbook shows only its bound document and reads no file; "
       "to read dir/Read me.md this way, bind it: docbind 'dir/Read me.md' "
       "-o 'Read me'\n"},
      {{"docview", "notes"},
       "docview: docview shows only its bound document and reads no file; to "
       "read notes this way, bind it: docbind notes -o notes-viewer\n"},
      {{"docview", "-x"},
       "docview: unknown option -x; docview shows only its bound document "
       "and takes only --help, --version and --no-alternate\n"},
      {{"docview", "\x1B]0;pwned\a"},
       "docview: docview shows only its bound document and reads no file; to "
       "read \\x1B]0;pwned\\x07 this way, bind it: docbind "
       "'\\x1B]0;pwned\\x07' -o '\\x1B]0;pwned\\x07-viewer'\n"},
      // Names docbind would read as options get a path, and standard
      // input a name of its own.
      {{"docview", "--", "-notes.txt"},
       "docview: docview shows only its bound document and reads no file; to "
       "read -notes.txt this way, bind it: docbind ./-notes.txt -o "
       "./-notes\n"},
      {{"docview", "-"},
       "docview: docview shows only its bound document and reads no file; to "
       "read - this way, bind it: docbind - -o document\n"},
      {{"docview", "--helpx"},
       "docview: unknown option --helpx; docview shows only its bound "
       "document and takes only --help, --version and --no-alternate\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[1]);
    ViewerArgs r = args(c.argv);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // With no argument left to act on, a lone "--" counts the same as none.
  EXPECT_EQ(args({"docview"}).status, -1);
  EXPECT_EQ(args({"docview", "--"}).status, -1);
}

// getopt_long's rules: a unique prefix names an option, options come
// before or after a file, "--" ends them.
TEST(ViewerArgs, OptionsAsGetoptLongReadsThem) {
  struct Case {
    std::vector<const char*> argv;
    const char* starts;  // of the output, status 0
  };
  // One letter is enough here because the three long options start differently. Help wins on
  // either side of --no-alternate, and over a file named before it.
  const Case cases[] = {
      {{"docview", "--h"}, "usage: docview"},
      {{"docview", "--he"}, "usage: docview"},
      {{"docview", "--v"}, "docview " DOCVIEW_VERSION},
      {{"docview", "--vers"}, "docview " DOCVIEW_VERSION},
      {{"docview", "notes.txt", "--help"}, "usage: docview"},
      {{"docview", "--no-alternate", "--help"}, "usage: docview"},
      {{"docview", "--help", "--no-alternate"}, "usage: docview"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[1]);
    ViewerArgs r = args(c.argv);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
  }
  // After "--" the word --help is a file name, so it is refused like one.
  EXPECT_EQ(args({"docview", "--", "--help"}).status, 2);
}

// --no-alternate decides nothing by itself: the viewer runs, on the normal
// screen, and a file beside it is still refused.
TEST(ViewerArgs, NoAlternateRunsTheViewerOnTheNormalScreen) {
  struct Case {
    std::vector<const char*> argv;
    int status;
    bool alternate;
  };
  // The screen choice is kept even when a file causes refusal, but --no-alternate after "--" is
  // itself a file and leaves it unchanged. A name longer than the option is no prefix of it, and
  // an empty argument still counts as a file.
  const Case cases[] = {
      {{"docview"}, -1, true},
      {{"docview", "--"}, -1, true},
      {{"docview", "--no-alternate"}, -1, false},
      {{"docview", "--no"}, -1, false},
      {{"docview", "--n", "--"}, -1, false},
      {{"docview", "--", "--no-alternate"}, 2, true},
      {{"docview", "--no-alternate", "notes.txt"}, 2, false},
      {{"docview", "--no-alternatex"}, 2, true},
      {{"docview", ""}, 2, true},
  };
  for (const Case& c : cases) {
    // The first case has only argv[0], so argv[1] would lie past the end of its vector.
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
    ViewerArgs r = args(c.argv);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.alternate_screen, c.alternate);
  }
}

}  // namespace
}  // namespace docview
