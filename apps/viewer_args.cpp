// SPDX-License-Identifier: MIT
#include "apps/viewer_args.h"

#include <algorithm>
#include <cstdio>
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

// NAME and TITLE stand for the program's name and the document's title;
// KEYS and OPTIONS for the tables of apps/help_tables.h.
constexpr std::string_view kHelp = R"(usage: NAME [--help | --version]
Shows its bound document in the terminal, for reading.TITLE
It reads no file: the document is part of the program.

Keys (only the key counts, not Shift or Ctrl):
KEYS

Options:
OPTIONS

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
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"NAME", &name},
      {"TITLE", &titled},
      {"KEYS\n", &keys},
      {"OPTIONS\n", &options}};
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
        "(man docbind).\n";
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
  if (stem.empty() || stem == base) {
    stem += "-viewer";
  }
  return stem;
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
  std::string_view argument = argv[1];
  if (argument == "--help" || argument == "-h") {
    result.status = 0;
    result.out = help_text(name, title_text(image, utf8));
  } else if (argument == "--version") {
    result.status = 0;
    result.out = (name == "docview" ? name : name + " (docview)") +
                 " " DOCVIEW_VERSION "\n" DOCVIEW_LICENSE_LINES;
  } else if (argument.size() > 1 && argument[0] == '-') {
    result.status = 2;
    result.err = name + ": unknown option " + printable(argument) + "; " +
                 name +
                 " shows only its bound document and takes only --help and "
                 "--version\n";
  } else {
    result.status = 2;
    result.err = name + ": " + name +
                 " shows only its bound document and reads no file; to "
                 "read " +
                 printable(argument) + " this way, bind it: docbind " +
                 shell_word(argument) + " -o " +
                 shell_word(program_for(argument)) + "\n";
  }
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
  std::fputs(args.out.c_str(), stdout);
  std::fputs(args.err.c_str(), stderr);
  return args.status;
}

const char* viewer_name() {
  return g_name.c_str();
}

}  // namespace docview
