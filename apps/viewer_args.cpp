// SPDX-License-Identifier: MIT
#include "apps/viewer_args.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "apps/help_tables.h"
#include "document/document_image.h"
#include "docview_version.h"
#ifndef _WIN32
#include "platform/terminal/locale_charset.h"
#endif
#include "text/cp437.h"
#include "text/message_text.h"

namespace docview {
namespace {

std::string g_name = "docview";
bool g_alternate_screen = true;

// The name the program was started by, as a reader typed it.
std::string program_name(int argc, const char* const* argv) {
  std::string_view path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
#ifdef _WIN32
  // Either slash parts a Windows path, and the reader types no ".exe".
  size_t slash = path.find_last_of("/\\:");
  std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() > 4) {
    std::string_view tail = name.substr(name.size() - 4);
    std::string lower;
    for (char c : tail) {
      lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (lower == ".exe") {
      name.remove_suffix(4);
    }
  }
#else
  size_t slash = path.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
#endif
  return name.empty() ? std::string("docview") : printable(name);
}

// The title row without its centring blanks, for a terminal that may not
// take UTF-8.
std::string title_text(const uint8_t* image, bool utf8) {
  return title_row_text(image + kTitleRowAddress, kTitleWidth,
                        utf8 ? TitleForm::utf8 : TitleForm::ascii);
}

// The options by name; none shares its first letter with another.
#ifdef _WIN32
constexpr std::string_view kOptionNames[] = {"help", "version"};
constexpr std::string_view kOptionsUsage = "--help | --version";
constexpr std::string_view kOptionsTaken = "--help and --version";
#else
constexpr std::string_view kOptionNames[] = {"help", "version", "no-alternate"};
constexpr std::string_view kOptionsUsage =
    "--no-alternate] [--help | --version";
constexpr std::string_view kOptionsTaken =
    "--help, --version and --no-alternate";
#endif

// NAME and TITLE stand for the program's name and the document's title;
// KEYS, OPTIONS and ENVIRONMENT for the tables of apps/help_tables.h,
// OPTIONS_USAGE for the options in short.
constexpr std::string_view kHelp = R"(usage: NAME [OPTIONS_USAGE]
Shows its bound document in the terminal, for reading.TITLE
It reads no file: the document is part of the program.

Keys (only the key counts, not Shift or Ctrl):
KEYS

Options:
OPTIONS
ENVIRONMENT
Where the output is no terminal, NAME writes the document as plain text.
Exit status: 0 after Esc or the plain text, 1 when the input ends, 2 when
the terminal cannot be used or the arguments are wrong.
)";

// "  left  text", the text at column 16 (or one blank after a long left).
std::string help_row(std::string_view left, std::string_view text) {
  std::string row = "  ";
  row += left;
  row.resize(std::max<size_t>(row.size() + 1, 16), ' ');
  row += text;
  return row + "\n";
}

std::string help_text(const std::string& name, const std::string& title) {
  // The title on a line of its own: it may take the whole 80 columns.
  std::string titled = title.empty() ? "" : "\n  " + title;
  std::string keys;
  for (const KeyHelp& k : kKeyHelp) {
    keys += help_row(k.keys, k.does);
  }
  std::string options;
  for (const ViewerOption& o : kViewerOptions) {
    options += help_row(o.names, o.does);
  }
  std::string environment;
#ifndef _WIN32
  environment = "\nEnvironment:\n";
  for (const ViewerVariable& v : kViewerEnvironment) {
    environment += help_row(v.name, v.does);
  }
#endif
  const std::string usage(kOptionsUsage);
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"OPTIONS_USAGE", &usage}, {"NAME", &name},
      {"TITLE", &titled},        {"KEYS\n", &keys},
      {"OPTIONS\n", &options},   {"ENVIRONMENT", &environment}};
  std::string text;
  for (size_t i = 0; i < kHelp.size();) {
    auto field =
        std::find_if(std::begin(fields), std::end(fields), [&](const auto& f) {
          return kHelp.compare(i, f.first.size(), f.first) == 0;
        });
    if (field != std::end(fields)) {
      text += *field->second;
      i += field->first.size();
    } else {
      text += kHelp[i++];
    }
  }
  if (name == "docview") {
    text +=
        "To read a document of your own this way, bind it with docbind "
        "(man docbind).\n"
        "Report bugs in docview at " DOCVIEW_BUG_REPORTS "\n";
  }
  return text;
}

// A name for the program that binding `file` would make: its file name
// without the extension, and never the file itself.
std::string program_for(std::string_view file) {
  size_t slash = file.rfind('/');
  std::string_view base =
      slash == std::string_view::npos ? file : file.substr(slash + 1);
  size_t dot = base.rfind('.');
  std::string stem(
      dot == 0 || dot == std::string_view::npos ? base : base.substr(0, dot));
  if (stem.empty() || stem == "-") {
    return "document";
  }
  if (stem == base) {
    stem += "-viewer";
  }
  // A name that starts with "-" would be read as an option.
  return stem[0] == '-' ? "./" + stem : stem;
}

// The option an argument names by getopt_long's rules: "--help" or a
// unique prefix of it ("--he"), "-h"; empty for none.
std::string_view option_named(std::string_view argument) {
  if (argument == "-h") {
    return "help";
  }
  if (argument.size() < 3 || argument.substr(0, 2) != "--") {
    return {};
  }
  std::string_view name = argument.substr(2);
  for (std::string_view option : kOptionNames) {
    if (option.substr(0, name.size()) == name) {
      return option;
    }
  }
  return {};
}

}  // namespace

ViewerArgs viewer_arguments(int argc,
                            const char* const* argv,
                            const uint8_t* image,
                            bool utf8) {
  ViewerArgs result;
  if (argc < 2) {
    return result;
  }
  const std::string name = program_name(argc, argv);
  // Options anywhere, "--" ending them, as getopt_long reads them; the
  // first option other than --no-alternate decides, and any other
  // argument is a file to refuse.
  std::string_view file;
  bool has_file = false;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i] != nullptr ? argv[i] : "";
    if (!options_end && argument == "--") {
      options_end = true;
      continue;
    }
    if (options_end || argument.size() < 2 || argument[0] != '-') {
      file = has_file ? file : argument;
      has_file = true;
      continue;
    }
    std::string_view option = option_named(argument);
    if (option == "no-alternate") {
      result.alternate_screen = false;
      continue;
    }
    if (option == "help") {
      result.status = 0;
      result.out = help_text(name, title_text(image, utf8));
    } else if (option == "version") {
      result.status = 0;
      result.out = (name == "docview" ? name : name + " (docview)") +
                   " " DOCVIEW_VERSION "\n" DOCVIEW_LICENSE_LINES;
    } else {
      result.status = 2;
      result.err = name + ": unknown option " + printable(argument) + "; " +
                   name + " shows only its bound document and takes only " +
                   std::string(kOptionsTaken) + "\n";
    }
    return result;
  }
  if (!has_file) {
    return result;  // "docview --", "docview --no-alternate": no file
  }
  // A file whose name starts with "-" is named by its path, so that
  // docbind does not take it for an option.
  std::string path(file);
  if (path.size() > 1 && path[0] == '-') {
    path = "./" + path;
  }
  result.status = 2;
  result.err = name + ": " + name +
               " shows only its bound document and reads no file; to "
               "read " +
               printable(file) + " this way, bind it: docbind " +
               shell_word(path) + " -o " + shell_word(program_for(file)) + "\n";
  return result;
}

int handle_viewer_arguments(int argc, char** argv, const uint8_t* image) {
  g_name = program_name(argc, argv);
  if (argc < 2) {
    return -1;
  }
#ifdef _WIN32
  // The console's code page is seldom UTF-8; the title is shown in ASCII.
  const bool utf8 = false;
#else
  take_locale();
  bool utf8 = utf8_locale();
#endif
  ViewerArgs args = viewer_arguments(argc, argv, image, utf8);
  g_alternate_screen = args.alternate_screen;
  std::fputs(args.out.c_str(), stdout);
  std::fputs(args.err.c_str(), stderr);
  // Help lost on a full disk is a failure, not a success.
  if (args.status >= 0 && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n",
                 g_name.c_str(), std::strerror(errno));
    return 1;
  }
  return args.status;
}

const char* viewer_name() {
  return g_name.c_str();
}

bool viewer_alternate_screen() {
  const char* no = std::getenv("DOCVIEW_NO_ALTERNATE");
  return g_alternate_screen && (no == nullptr || no[0] == '\0');
}

}  // namespace docview
