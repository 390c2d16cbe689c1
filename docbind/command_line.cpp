// SPDX-License-Identifier: MIT
#include "docbind/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <ostream>

#include "binding/file_input.h"
#include "binding/image_builder.h"
#include "binding/image_check.h"
#include "binding/markdown.h"
#include "docbind/dos_program.h"
#include "docbind/html_page.h"
#include "docbind/report.h"
#include "docbind/windows_program.h"
#include "docview_version.h"
#include "text/message_text.h"

namespace docview {
namespace {

// Problems shown one a line before the rest are only counted, so that the
// report fits a screen with its summary.
constexpr size_t kProblemsShown = 20;

// One row per option: a flag, which `flag` sets, or an option that
// `apply` takes, with the argument `value` names if it has one; `apply`
// returns why the value is wrong, or empty. An output kind is an option
// whose `apply` sets Options::kind.
struct OptionRow {
  const char* name;
  const char* value;
  const char* help;
  std::string (*apply)(Options& o, const std::string& value);
  bool& (*flag)(Options& o);
};

std::string set_title(Options& o, const std::string& v) {
  o.title = v;
  return "";
}

std::string set_encoding(Options& o, const std::string& v) {
  return parse_encoding(v, o.text.encoding)
             ? ""
             : "--encoding takes auto, utf-8 or cp437, not " + printable(v);
}

std::string set_tab_width(Options& o, const std::string& v) {
  bool digits = !v.empty() && v.size() <= 2 &&
                std::all_of(v.begin(), v.end(),
                            [](char c) { return c >= '0' && c <= '9'; });
  int n = digits ? std::stoi(v) : 0;
  if (n < 1 || n > kLongestTabWidth) {
    return "--tab-width takes a number from 1 to " +
           std::to_string(kLongestTabWidth) + ", not " + printable(v);
  }
  o.text.tab_width = n;
  return "";
}

std::string set_from(Options& o, const std::string& v) {
  if (v == "markdown" || v == "text") {
    o.from = v == "markdown" ? InputForm::markdown : InputForm::text;
    return "";
  }
  return "--from takes markdown or text, not " + printable(v);
}

std::string set_output(Options& o, const std::string& v) {
  o.output = v;
  return "";
}

// One kind of output a run: each option that selects one says which.
std::string select(Options& o, OutputKind kind) {
  if (o.kind != OutputKind::program && o.kind != kind) {
    return "--dos, --html and --exe each write a different thing; give one";
  }
  o.kind = kind;
  return "";
}

std::string select_dos(Options& o, const std::string&) {
  return select(o, OutputKind::dos);
}

std::string select_html(Options& o, const std::string&) {
  return select(o, OutputKind::html);
}

std::string select_exe(Options& o, const std::string&) {
  return select(o, OutputKind::exe);
}

const OptionRow kOptions[] = {
    {"--title", "TEXT", "the title row, at most 80 characters, centred",
     set_title, nullptr},
    {"--encoding", "E",
     "how INPUT and TEXT are read: auto (UTF-8 if valid, else\n"
     "code page 437; the default), utf-8 or cp437",
     set_encoding, nullptr},
    {"--transliterate", nullptr,
     "replace each character code page 437 cannot hold with\n"
     "the closest text it can (an en dash becomes -)",
     nullptr, [](Options& o) -> bool& { return o.text.transliterate; }},
    {"--from", "FORMAT",
     "how INPUT is written: markdown (the default for a name\n"
     "ending .md or .markdown), rendered with its sections\n"
     "on F1-F10, or text, with the viewer's tilde markup",
     set_from, nullptr},
    {"--tab-width", "N", "tab stops every N columns, 1 to 16 (default 8)",
     set_tab_width, nullptr},
    {"--raw", nullptr,
     "take INPUT byte for byte: no conversion, no line end\n"
     "changes; it must end with CR LF",
     nullptr, [](Options& o) -> bool& { return o.text.raw; }},
    {"-o", "OUTPUT", "the program to write (also --output)", set_output,
     nullptr},
    {"--output", "OUTPUT", nullptr, set_output, nullptr},
    {"--dos", nullptr,
     "write a DOS program (.COM, for a 386 or later)\n"
     "instead; with --check, the room under its code",
     select_dos, nullptr},
    {"--html", nullptr,
     "write a web page instead: one HTML file that shows the\n"
     "document in a browser and needs nothing beside it",
     select_html, nullptr},
    {"--exe", nullptr,
     "write a Windows console program (.exe) instead; with\n"
     "--check, the room it leaves",
     select_exe, nullptr},
    {"--check", nullptr,
     "report lines, bytes, room left, anchors, colour codes,\n"
     "what conversion changed and markup that may surprise;\n"
     "write nothing",
     nullptr, [](Options& o) -> bool& { return o.check; }},
};

// The programs docbind carries, to bind a document into.
struct Carried {
  ViewerProgram viewer;
  ViewerProgram dos;
  PageTemplate page;
  ViewerProgram windows;
};

// What each output kind is made of and how it is written.
struct OutputRow {
  OutputKind kind;
  bool executable;  // by the system docbind runs on
  BoundProgram (*make)(const Carried& carried,
                       const std::vector<uint8_t>& image);
};

const OutputRow kOutputs[] = {
    {OutputKind::program, true,
     [](const Carried& c, const std::vector<uint8_t>& image) {
       return bind_viewer(c.viewer, image);
     }},
    {OutputKind::dos, false,
     [](const Carried& c, const std::vector<uint8_t>& image) {
       return bind_dos_program(c.dos, image);
     }},
    {OutputKind::html, false,
     [](const Carried& c, const std::vector<uint8_t>& image) {
       return bind_page(c.page, image);
     }},
    {OutputKind::exe, false,
     [](const Carried& c, const std::vector<uint8_t>& image) {
       return bind_windows_program(c.windows, image);
     }},
};

const char kSynopsis[] =
    "usage: docbind [OPTION]... INPUT -o OUTPUT\n"
    "       docbind --check [OPTION]... INPUT\n";

std::string help_text() {
  std::string text = std::string(kSynopsis) +
                     "\n"
                     "Binds the document INPUT (- for standard input) into "
                     "OUTPUT, a standalone\n"
                     "docview viewer program that shows it.\n\n";
  for (const OptionHelp& row : option_help()) {
    std::string left = "  " + row.names;
    if (!row.value.empty()) {
      left += " " + row.value;
    }
    left.resize(std::max<size_t>(left.size() + 1, 21), ' ');
    std::string help = row.help;
    for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos;) {
      help.insert(at + 1, std::string(21, ' '));
      at += 22;
    }
    text += left + help + "\n";
  }
  text +=
      "\n"
      "UTF-8 is converted to code page 437 with the PC glyphs (U+263A "
      "becomes 0x01);\n"
      "LF, CR LF and a lone CR each end a line and become CR LF. A character "
      "that\n"
      "cannot be bound is reported as INPUT:LINE:COLUMN, all of them in one "
      "run.\n"
      "OUTPUT takes no arguments and reads no file: it carries the viewer "
      "and the\n"
      "document. Exit status: 0 done, 1 the document cannot be bound or "
      "written,\n"
      "2 wrong usage.\n";
  return text;
}

ParsedArgs usage_error(const std::string& why) {
  ParsedArgs p;
  p.status = 2;
  p.err =
      "docbind: " + why + "\n" + kSynopsis + "Try 'docbind --help' for more.\n";
  return p;
}

// OUTPUT as messages name it: by its option, so that an empty name shows.
std::string shown_output(const std::string& output) {
  return "-o " + (output.empty() ? std::string("''") : printable(output));
}

std::string input_name(const std::string& input) {
  return input == "-" ? "standard input" : input;
}

// Every problem placed as compilers place theirs, a screenful of them and
// then how many there were. False if there was any.
bool report_problems(const std::string& name,
                     bool title,
                     const Converted& c,
                     const TextOptions& options,
                     std::ostream& err) {
  const std::string shown_name = printable(name);
  size_t shown = std::min(c.problems.size(), kProblemsShown);
  for (size_t i = 0; i < shown; ++i) {
    const Problem& p = c.problems[i];
    err << (title ? "docbind: --title: column " +
                        std::to_string(p.place.column) + ": "
                  : place_prefix(name, p.place))
        << problem_message(p) << "\n";
  }
  if (!c.problems.empty()) {
    bool no_form = std::any_of(
        c.problems.begin(), c.problems.end(),
        [](const Problem& p) { return p.refusal == Refusal::no_form; });
    err << "docbind: " << shown_name << ": "
        << plural(static_cast<long>(c.problems.size()), "character",
                  "characters")
        << " cannot be bound"
        << (shown < c.problems.size()
                ? ", the first " + std::to_string(shown) + " shown above"
                : "")
        << (no_form && !options.transliterate
                ? "; --transliterate replaces those with a close code page "
                  "437 form"
                : "")
        << "\n";
  }
  if (!c.error.empty()) {
    err << "docbind: " << shown_name << ": " << c.error << "\n";
  }
  return c.ok();
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa;
  struct stat sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Code page 437 as asked, for a text that reads as UTF-8 with more than
// ASCII in it: its characters will show as two or three glyphs each.
bool looks_like_utf8(const Bytes& input) {
  return std::any_of(input.begin(), input.end(),
                     [](uint8_t b) { return b >= 0x80; }) &&
         is_valid_utf8(input);
}

}  // namespace

std::vector<OptionHelp> option_help() {
  std::vector<OptionHelp> rows;
  for (const OptionRow& row : kOptions) {
    if (row.help != nullptr) {
      rows.push_back({row.name, row.value ? row.value : "", row.help});
    }
  }
  rows.push_back({"--help, --version", "", "this text, the version"});
  return rows;
}

ParsedArgs parse_arguments(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  Options& o = parsed.options;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_end || a.empty() || a[0] != '-' || a == "-") {
      if (o.input) {
        return usage_error("more than one INPUT: " + printable(*o.input) +
                           ", " + printable(a));
      }
      o.input = a;
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      parsed.status = 0;
      parsed.out = help_text();
      return parsed;
    }
    if (a == "--version") {
      parsed.status = 0;
      parsed.out =
          "docbind (docview) " DOCVIEW_VERSION "\n" DOCVIEW_LICENSE_LINES;
      return parsed;
    }
    // "--name VALUE" or "--name=VALUE"
    size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    std::string name = a.substr(0, equals);
    const OptionRow* row = nullptr;
    for (const OptionRow& r : kOptions) {
      row = name == r.name ? &r : row;
    }
    if (row == nullptr) {
      return usage_error("unknown option " + printable(a));
    }
    std::string value;
    if (row->value == nullptr) {
      if (equals != std::string::npos) {
        return usage_error(name + " takes no value");
      }
    } else if (equals != std::string::npos) {
      value = a.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return usage_error(name + " needs " + row->value);
    }
    if (row->flag != nullptr) {
      row->flag(o) = true;
      continue;
    }
    if (std::string why = row->apply(o, value); !why.empty()) {
      return usage_error(why);
    }
  }
  if (!o.input) {
    return usage_error("no INPUT given");
  }
  if (o.check && o.output) {
    return usage_error("--check writes nothing; leave out -o");
  }
  if (!o.check && !o.output) {
    return usage_error("no OUTPUT given (-o OUTPUT)");
  }
  if (o.text.raw &&
      (o.from == InputForm::markdown ||
       (o.from == InputForm::by_name && is_markdown_name(*o.input)))) {
    return usage_error(
        "--raw takes the bytes as they are, so Markdown cannot go with it "
        "(--from text reads the file as text)");
  }
  if (o.text.raw && o.text.transliterate) {
    return usage_error(
        "--raw takes the bytes as they are, so --transliterate cannot go "
        "with it");
  }
  return parsed;
}

int run_docbind(const std::vector<std::string>& args,
                const ViewerProgram& viewer,
                std::ostream& out,
                std::ostream& err,
                const ViewerProgram& dos_program,
                const PageTemplate& page,
                const ViewerProgram& windows) {
  ParsedArgs parsed = parse_arguments(args);
  if (parsed.status >= 0) {
    out << parsed.out;
    err << parsed.err;
    return parsed.status;
  }
  const Options& o = parsed.options;
  const std::string& input = *o.input;
  const std::string name = input_name(input);
  if (o.output) {
    if (std::string why = output_refusal(*o.output); !why.empty()) {
      err << "docbind: " << shown_output(*o.output) << ": " << why << "\n";
      return 1;
    }
  }

  Bytes title_row;
  std::vector<Change> title_changes;
  if (o.title) {
    Converted title =
        title_cells(Bytes(o.title->begin(), o.title->end()), o.text);
    if (!report_problems("--title", true, title, o.text, err)) {
      return 1;
    }
    title_row = title.bytes;
    title_changes = title.changes;
  }
  InputRead read = read_input(input, kLongestInput);
  if (read.status == InputRead::Status::failed) {
    err << "docbind: " << printable(name) << ": "
        << (read.error == "is a directory" ? "" : "cannot read: ") << read.error
        << "\n";
    return 1;
  }
  if (read.status == InputRead::Status::too_large) {
    err << "docbind: " << printable(name) << ": too large: reading stopped "
        << "after " << kLongestInput << " bytes, and a bound text holds at "
        << "most " << kMostWideTextBytes << "\n";
    return 1;
  }
  const bool markdown =
      o.from == InputForm::markdown ||
      (o.from == InputForm::by_name && is_markdown_name(input));
  Converted text;
  if (markdown) {
    MarkdownDocument md = markdown_document(read.bytes, o.text);
    text = std::move(md.text);
    if (!o.title && !md.title.empty()) {
      TextOptions as_rendered = o.text;
      as_rendered.encoding = Encoding::utf8;
      as_rendered.transliterate = true;
      Converted title =
          title_cells(Bytes(md.title.begin(), md.title.end()), as_rendered);
      title_row = title.ok() ? title.bytes : Bytes();
    }
  } else {
    text = document_text(read.bytes, o.text);
  }
  if (!report_problems(name, false, text, o.text, err)) {
    return 1;
  }
  if (o.text.encoding == Encoding::cp437 && !o.text.raw &&
      looks_like_utf8(read.bytes)) {
    err << "docbind: " << printable(name)
        << ": warning: the text is valid UTF-8, but --encoding cp437 shows "
           "each of its non-ASCII characters as two to four others\n";
  }
  // The DOS program's code sits above its document, so its limit is lower.
  uint32_t limit = kImageLimit;
  if (o.kind == OutputKind::dos) {
    DosProgramInfo dos = read_dos_program(dos_program);
    if (!dos.ok()) {
      err << "docbind: --dos: " << dos.error << "\n";
      return 1;
    }
    limit = dos.code_address;
  }
  if (o.kind == OutputKind::exe) {
    if (std::string why = windows_program_error(windows); !why.empty()) {
      err << "docbind: --exe: " << why << "\n";
      return 1;
    }
  }
  // Past the 64 KB image the terminal viewer and the web page take the
  // wide one; the DOS and Windows programs have only the 64 KB image.
  const ImageForms forms =
      o.kind == OutputKind::dos || o.kind == OutputKind::exe
          ? ImageForms::small_only
          : ImageForms::small_or_wide;
  ImageResult image =
      build_image(text.bytes, centred_title(title_row), limit, forms);
  // Held to every rule the viewer relies on before it is reported or
  // written: the viewer checks nothing, so a fault in the builder would
  // show only as a wrong screen.
  const std::string broken = image.ok() ? image_problem(image.image) : "";
  if (!broken.empty()) {
    err << "docbind: " << printable(name)
        << ": the image built is not valid (a fault in docbind): " << broken
        << "\n";
    return 1;
  }
  if (o.check) {
    CheckReport report = check_document(text.bytes, limit);
    if (markdown) {
      // The colour codes are the renderer's, not the author's to mend.
      out << "markdown: rendered, "
          << plural(static_cast<long>(report.colours.size()), "colour code",
                    "colour codes")
          << " not listed\n";
      report.colours.clear();
      report.remarks.clear();
    }
    out << format_report(report);
    if (o.kind == OutputKind::dos) {
      out << dos_limit_note(limit);
    }
    if (o.kind == OutputKind::exe) {
      out << windows_limit_note();
    }
    if (o.title) {
      out << "title: "
          << plural(static_cast<long>(title_row.size()), "cell", "cells")
          << "\n";
    }
    out << format_changes("--title", title_changes)
        << format_changes(name, text.changes);
  }
  if (!image.ok()) {
    err << "docbind: " << printable(name) << ": " << image.error << "\n";
    return 1;
  }
  if (o.check) {
    out << (image.wide ? "image: valid, wide (32-bit words: the terminal "
                         "viewer and the web page only)\n"
                       : "image: valid (header, text and line table "
                         "checked)\n");
    return 0;
  }
  const std::string& output = *o.output;
  const std::string shown = shown_output(output);
  if (input != "-" && same_file(input, output)) {
    err << "docbind: " << shown << ": is the input; refusing to overwrite it\n";
    return 1;
  }
  const OutputRow& kind =
      *std::find_if(std::begin(kOutputs), std::end(kOutputs),
                    [&](const OutputRow& row) { return row.kind == o.kind; });
  BoundProgram program =
      kind.make({viewer, dos_program, page, windows}, image.image);
  if (!program.ok()) {
    err << "docbind: " << shown << ": " << program.error << "\n";
    return 1;
  }
  std::string error;
  if (!write_program(output, program.program, kind.executable, error)) {
    err << "docbind: " << shown << ": cannot write: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace docview
