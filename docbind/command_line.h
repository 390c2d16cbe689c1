// SPDX-License-Identifier: MIT
// docbind's command line: the options as one table, from which the usage
// and help are written too, and the run from arguments to exit status.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "binding/text_convert.h"
#include "docbind/html_page.h"
#include "docbind/program_file.h"

namespace docview {

// What docbind makes of a bound image. A new kind is a value here, a row
// of kOutputs in command_line.cpp (how it is made and whether the file is
// executable) and a row of kOptions whose `apply` selects it.
enum class OutputKind { program, dos, html, exe };

// How INPUT is written: Markdown, rendered for the screen, or text with
// the viewer's own markup. By default the name says (.md, .markdown).
enum class InputForm { by_name, markdown, text };

struct Options {
  bool check = false;
  bool view = false;  // run the program in this terminal, write no file
  InputForm from = InputForm::by_name;
  OutputKind kind = OutputKind::program;
  TextOptions text;
  std::optional<std::string> title;
  std::optional<std::string> output;
  std::optional<std::string> input;  // "-" is standard input
};

struct ParsedArgs {
  Options options;
  int status = -1;  // >= 0: exit now with this status, after out and err
  std::string out;
  std::string err;
  std::vector<std::string> taken;  // each option's full name, as read
};

// One option as --help, docbind(1) and the README list it; `help` may
// hold line breaks, where --help wraps it.
struct OptionHelp {
  std::string names;
  std::string value;  // the argument's name, or empty
  std::string help;
};

// docbind's options, from the one table that parses them.
std::vector<OptionHelp> option_help();

// Arguments without the program name, read by getopt_long's rules:
// "--name=VALUE" or "--name VALUE", unique prefixes of names, "-oFILE",
// options among the operands, "--" ending the options.
ParsedArgs parse_arguments(const std::vector<std::string>& args);

// The whole command: arguments without the program name. Messages go to
// `err`, reports and help to `out`. Returns the exit status: 0 done, 1 the
// document cannot be bound or written, 2 wrong usage. `dos_program` is the
// DOS .COM that --dos binds into, `page` the web page that --html fills,
// `windows` the Windows viewer that --exe binds into (none: the option
// fails).
int run_docbind(const std::vector<std::string>& args,
                const ViewerProgram& viewer,
                std::ostream& out,
                std::ostream& err,
                const ViewerProgram& dos_program = {},
                const PageTemplate& page = {},
                const ViewerProgram& windows = {});

}  // namespace docview
