// SPDX-License-Identifier: MIT
#include "docbind/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "binding/file_input.h"
#include "binding/image_builder.h"
#include "binding/image_check.h"
#include "binding/markdown.h"
#include "binding/text_unpack.h"
#include "docbind/dos_program.h"
#include "docbind/html_page.h"
#include "docbind/report.h"
#include "docbind/view.h"
#include "docbind/windows_program.h"
#include "docview_version.h"
#include "text/message_text.h"

namespace docview {
namespace {

// One row per option, each with the forms getopt_long gives it: "--name
// VALUE", "--name=VALUE", any unique prefix of the name, and for one with
// a letter "-x VALUE" and "-xVALUE". A flag is set by `flag`; an option
// with a value is taken by `apply`, which returns why the value is wrong,
// or empty. An output kind is an option whose `apply` sets Options::kind.
struct OptionRow {
  const char* name;  // without the leading "--"
  char letter;       // its short form, or 0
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
  return parse_encoding(v, o.text.encoding, o.text.iconv_name)
             ? ""
             : "--encoding takes auto, utf-8, cp437 or an encoding iconv "
               "knows (iconv -l lists them), not " +
                   printable(v);
}

// One character with a code page 437 form of its own, given in UTF-8.
std::string set_replacement(Options& o, const std::string& v) {
  Converted c = title_cells(Bytes(v.begin(), v.end()), {});
  if (!c.ok() || c.bytes.size() != 1 || c.bytes[0] < 0x20 ||
      c.bytes[0] == 0x7F) {
    return "--replace takes one character that code page 437 holds, not " +
           printable(v);
  }
  o.text.replacement = c.bytes[0];
  return "";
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
    {"title", 0, "TEXT",
     "the title row, at most 80 characters, centred; without\n"
     "it Markdown's first level-1 heading, else the input's\n"
     "name without its extension",
     set_title, nullptr},
    {"encoding", 0, "E",
     "how INPUT and TEXT are read: auto (the default: UTF-8 if\n"
     "valid, UTF-16 or UTF-32 by its byte order mark, else\n"
     "code page 437 with a warning), utf-8, cp437, or any\n"
     "name iconv knows (latin1, cp1252, cp850, utf-16...)",
     set_encoding, nullptr},
    {"literal", 0, nullptr,
     "plain text: every tilde shows as written, none is markup", nullptr,
     [](Options& o) -> bool& { return o.text.literal; }},
    {"transliterate", 0, nullptr,
     "replace each character code page 437 cannot hold with\n"
     "the closest text it can (an en dash becomes -, Cyrillic\n"
     "and Greek letters Latin ones)",
     nullptr, [](Options& o) -> bool& { return o.text.transliterate; }},
    {"replace", 0, "CHAR", "put CHAR for each character that still has no form",
     set_replacement, nullptr},
    {"from", 0, "FORMAT",
     "how INPUT is written: markdown (the default for a name\n"
     "ending .md or .markdown), rendered with its sections\n"
     "on F1-F10, or text, with the viewer's tilde markup",
     set_from, nullptr},
    {"tab-width", 0, "N", "tab stops every N columns, 1 to 16 (default 8)",
     set_tab_width, nullptr},
    {"raw", 0, nullptr,
     "take INPUT byte for byte: no conversion, no line end\n"
     "changes; it must end with CR LF",
     nullptr, [](Options& o) -> bool& { return o.text.raw; }},
    {"output", 'o', "OUTPUT", "the program to write", set_output, nullptr},
    {"dos", 0, nullptr,
     "write a DOS program (.COM, for a 386 or later)\n"
     "instead; with --check, the room under its code",
     select_dos, nullptr},
    {"html", 0, nullptr,
     "write a web page instead: one HTML file that shows the\n"
     "document in a browser and needs nothing beside it",
     select_html, nullptr},
    {"exe", 0, nullptr,
     "write a Windows console program (.exe) instead; with\n"
     "--check, the room it leaves",
     select_exe, nullptr},
    {"check", 0, nullptr,
     "report lines, bytes, room left, anchors, colour codes,\n"
     "how INPUT was read, what conversion changed and markup\n"
     "that may surprise; write nothing",
     nullptr, [](Options& o) -> bool& { return o.check; }},
    {"view", 0, nullptr,
     "show the document in this terminal at once, as the\n"
     "program would, and write no file",
     nullptr, [](Options& o) -> bool& { return o.view; }},
    // Answered as soon as they are read.
    {"help", 'h', nullptr, "this text", nullptr, nullptr},
    {"version", 0, nullptr, "the version", nullptr, nullptr},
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
    "       docbind --check [OPTION]... INPUT\n"
    "       docbind --view [OPTION]... INPUT\n";

std::string help_text() {
  std::string text = std::string(kSynopsis) +
                     "\n"
                     "Binds the document INPUT (- for standard input) into "
                     "OUTPUT, a standalone\n"
                     "docview viewer program that shows it.\n\n";
  for (const OptionRow& row : kOptions) {
    std::string left = row.letter != 0
                           ? std::string("  -") + row.letter + ", --" + row.name
                           : std::string("  --") + row.name;
    if (row.value != nullptr) {
      left += std::string(" ") + row.value;
    }
    // A long name takes a line of its own, the help the next.
    left = left.size() < 21 ? left + std::string(21 - left.size(), ' ')
                            : left + "\n" + std::string(21, ' ');
    std::string help = row.help;
    for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos;) {
      help.insert(at + 1, std::string(21, ' '));
      at += 22;
    }
    text += left + help + "\n";
  }
  text +=
      "\n"
      "UTF-8 is normalised to NFC and converted to code page 437 with the PC "
      "glyphs\n"
      "(U+263A becomes 0x01); gzip input is decompressed, and programs, "
      "images and\n"
      "other binary files are refused. LF, CR LF and a lone CR each end a "
      "line and\n"
      "become CR LF. Every message is placed as INPUT:LINE:COLUMN (columns "
      "counted in\n"
      "characters) with error, warning or note, all of them in one run. "
      "OUTPUT takes\n"
      "no arguments and reads no file: it carries the viewer and the "
      "document.\n"
      "Exit status: 0 done, 1 the document cannot be bound or written, 2 "
      "wrong usage.\n"
      "Report bugs in docview at " DOCVIEW_BUG_REPORTS "\n";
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

// The row a long option's name (or a unique prefix of one) names, or why
// none does.
const OptionRow* long_option(const std::string& name, std::string& why) {
  std::vector<const OptionRow*> found;
  for (const OptionRow& r : kOptions) {
    if (name == r.name) {
      return &r;
    }
    if (!name.empty() && std::string(r.name).rfind(name, 0) == 0) {
      found.push_back(&r);
    }
  }
  if (found.size() == 1) {
    return found[0];
  }
  if (found.empty()) {
    why = "unknown option --" + printable(name);
  } else {
    why = "option --" + printable(name) + " is ambiguous; it could be";
    for (const OptionRow* r : found) {
      why += std::string(" --") + r->name;
    }
  }
  return nullptr;
}

const OptionRow* short_option(char letter) {
  for (const OptionRow& r : kOptions) {
    if (r.letter == letter && letter != 0) {
      return &r;
    }
  }
  return nullptr;
}

// What one option does once its value, if any, is known; `parsed.status`
// set means stop.
void take(const OptionRow& row, const std::string& value, ParsedArgs& parsed) {
  parsed.taken.push_back(row.name);
  if (std::string(row.name) == "help") {
    parsed.status = 0;
    parsed.out = help_text();
  } else if (std::string(row.name) == "version") {
    parsed.status = 0;
    parsed.out =
        "docbind (docview) " DOCVIEW_VERSION "\n" DOCVIEW_LICENSE_LINES;
  } else if (row.flag != nullptr) {
    row.flag(parsed.options) = true;
  } else if (std::string why = row.apply(parsed.options, value); !why.empty()) {
    parsed = usage_error(why);
  }
}

// Every option and operand, as getopt_long reads them: options anywhere
// among the operands, "--" ending the options.
ParsedArgs read_arguments(const std::vector<std::string>& args,
                          std::vector<std::string>& operands) {
  ParsedArgs parsed;
  for (size_t i = 0; i < args.size() && parsed.status < 0; ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<long>(i) + 1,
                      args.end());
      break;
    }
    if (a.size() < 2 || a[0] != '-') {
      operands.push_back(a);
      continue;
    }
    if (a[1] == '-') {
      size_t equals = a.find('=');
      std::string why;
      const OptionRow* row = long_option(a.substr(2, equals - 2), why);
      if (row == nullptr) {
        return usage_error(why);
      }
      const std::string name = std::string("--") + row->name;
      if (row->value == nullptr) {
        if (equals != std::string::npos) {
          return usage_error(name + " takes no value");
        }
        take(*row, "", parsed);
      } else if (equals != std::string::npos) {
        take(*row, a.substr(equals + 1), parsed);
      } else if (i + 1 < args.size()) {
        take(*row, args[++i], parsed);
      } else {
        return usage_error(name + " needs " + row->value);
      }
      continue;
    }
    // Short options, one or more in one argument: "-h", "-oFILE".
    for (size_t k = 1; k < a.size() && parsed.status < 0; ++k) {
      const OptionRow* row = short_option(a[k]);
      if (row == nullptr) {
        return usage_error("unknown option -" + printable(a.substr(k, 1)));
      }
      if (row->value == nullptr) {
        take(*row, "", parsed);
      } else if (k + 1 < a.size()) {
        take(*row, a.substr(k + 1), parsed);
        break;
      } else if (i + 1 < args.size()) {
        take(*row, args[++i], parsed);
      } else {
        return usage_error(std::string("-") + a[k] + " needs " + row->value);
      }
    }
  }
  return parsed;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa;
  struct stat sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Code page 437 as asked, for a text that reads as UTF-8 with more than
// ASCII in it: its characters will show as two or three glyphs each. The
// place of its first such character, or nothing.
std::optional<TextPlace> utf8_read_as_cp437(const Bytes& input) {
  auto high = std::find_if(input.begin(), input.end(),
                           [](uint8_t b) { return b >= 0x80; });
  if (high == input.end() || !is_valid_utf8(input)) {
    return std::nullopt;
  }
  TextPlace place{1, 1};
  for (auto p = input.begin(); p != high; ++p) {
    place = *p == kLF ? TextPlace{place.line + 1, 1}
                      : TextPlace{place.line, place.column + 1};
  }
  return place;
}

// The title a document gets without --title: the input's name without
// its directory and extensions (".gz" and one more), as far as code page
// 437 can show it. Not ok where it cannot be one (a control character).
Converted name_title(const std::string& input) {
  std::string base = input.substr(input.rfind('/') + 1);
  for (const char* compressed : {".gz"}) {
    size_t n = std::strlen(compressed);
    if (base.size() > n && base.compare(base.size() - n, n, compressed) == 0) {
      base.resize(base.size() - n);
    }
  }
  if (size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) {
    base.resize(dot);
  }
  TextOptions o;
  o.transliterate = true;
  o.replacement = '?';
  return title_cells(Bytes(base.begin(), base.end()), o);
}

// One run of docbind: its options, where its messages go, and what it
// carries.
struct Run {
  const Options& options;
  std::ostream& out;
  std::ostream& err;
  Carried carried;
  std::string name;  // the input as messages name it

  // Warnings go with the report under --check, else to the error stream.
  std::ostream& warnings() const { return options.check ? out : err; }
};

// The document as read: its text, title and how it was read.
struct ReadDocument {
  Converted text;
  Bytes title;               // title-row cells, uncentred
  std::string title_source;  // for --check: where the title came from
  std::vector<Change> title_changes;
  // Why the input's name gave no title, for a warning.
  std::string title_dropped;
  bool markdown = false;  // rendered from Markdown: its markup is ours
};

// Every error of a conversion placed as compilers place theirs, then how
// many there were and what may help. False if there was any.
bool report_errors(const std::string& name,
                   const Converted& c,
                   const TextOptions& options,
                   std::ostream& err) {
  std::vector<Diagnostic> errors;
  for (const Problem& p : c.problems) {
    errors.push_back({p.place, Severity::error, problem_message(p)});
  }
  err << format_diagnostics(name, errors);
  if (!c.problems.empty()) {
    bool no_form = std::any_of(
        c.problems.begin(), c.problems.end(),
        [](const Problem& p) { return p.refusal == Refusal::no_form; });
    const char* hint =
        !no_form ? ""
        : !options.transliterate
            ? "; --transliterate replaces those with a close code page 437 "
              "form"
            : "; --replace CHAR puts CHAR for those";
    err << "docbind: " << printable(name) << ": "
        << plural(static_cast<long>(c.problems.size()), "character",
                  "characters")
        << " cannot be bound"
        << (c.problems.size() > kDiagnosticsShown
                ? ", the first " + std::to_string(kDiagnosticsShown) +
                      " shown above"
                : "")
        << hint << "\n";
  }
  if (!c.error.empty()) {
    err << "docbind: " << printable(name) << ": " << c.error << "\n";
  }
  return c.ok();
}

// Reads INPUT and the title, each converted; messages for what cannot be.
std::optional<ReadDocument> read_document(const Run& run) {
  const Options& o = run.options;
  ReadDocument doc;
  doc.markdown = o.from == InputForm::markdown ||
                 (o.from == InputForm::by_name && is_markdown_name(*o.input));
  if (o.title) {
    Converted title =
        title_cells(Bytes(o.title->begin(), o.title->end()), o.text);
    if (!report_errors("--title", title, o.text, run.err)) {
      return std::nullopt;
    }
    doc.title = title.bytes;
    doc.title_source = "from --title";
    doc.title_changes = title.changes;
  }
  // Binary data is refused from its first block, before an endless input
  // (/dev/zero) fills memory. --raw takes any bytes.
  FirstBlockCheck binary;
  if (!o.text.raw) {
    binary = [&o](const Bytes& block) {
      return binary_refusal(block, o.text.encoding == Encoding::named);
    };
  }
  InputRead read = read_input(*o.input, kLongestInput, binary);
  if (read.status == InputRead::Status::refused) {
    run.err << "docbind: " << printable(run.name) << ": " << read.error << "\n";
    return std::nullopt;
  }
  if (read.status == InputRead::Status::failed) {
    run.err << "docbind: " << printable(run.name) << ": "
            << (read.error == "is a directory" ? "" : "cannot read: ")
            << read.error << "\n";
    return std::nullopt;
  }
  if (read.status == InputRead::Status::too_large) {
    // A large program or archive is refused for what it is.
    Bytes start(read.bytes.begin(), read.bytes.begin() + 4096);
    Unpacked unpacked = unpack(start, kLongestInput, true);
    if (!unpacked.gzip && !unpacked.error.empty()) {
      run.err << "docbind: " << printable(run.name) << ": " << unpacked.error
              << "\n";
      return std::nullopt;
    }
    run.err << "docbind: " << printable(run.name)
            << ": too large: reading stopped after " << kLongestInput
            << " bytes, and a bound text holds at most " << kMostWideTextBytes
            << "\n";
    return std::nullopt;
  }
  // A renderer of another input form (Markdown) takes the place of
  // document_text here: it gives a Converted too, with the places its
  // text came from and, in Converted::title, its first level-1 heading.
  // The terminal viewer and the web page show any text as written; the
  // DOS and Windows programs take code page 437 only.
  TextOptions text = o.text;
  text.utf8_form =
      (o.kind == OutputKind::program || o.kind == OutputKind::html) &&
      !text.transliterate && !text.replacement;
  if (doc.markdown) {
    MarkdownDocument md = markdown_document(read.bytes, text);
    doc.text = std::move(md.text);
    if (!md.title.empty()) {
      doc.text.title = md.title;
    }
  } else {
    doc.text = document_text(read.bytes, text);
  }
  // Markdown not kept as UTF-8 is transliterated, so its hint is --replace.
  TextOptions as_read = o.text;
  as_read.transliterate = o.text.transliterate || doc.markdown;
  if (!report_errors(run.name, doc.text, as_read, run.err)) {
    return std::nullopt;
  }
  if (o.text.encoding == Encoding::cp437 && !o.text.raw) {
    if (std::optional<TextPlace> at = utf8_read_as_cp437(read.bytes)) {
      doc.text.warnings.push_back(
          {*at,
           "the text is valid UTF-8, but --encoding cp437 shows each of its "
           "non-ASCII characters as two to four others"});
    }
  }
  if (!o.title && doc.text.title) {
    TextOptions title_options;
    title_options.transliterate = true;
    title_options.replacement = '?';
    Converted own = title_cells(
        Bytes(doc.text.title->begin(), doc.text.title->end()), title_options);
    if (own.ok()) {
      doc.title = own.bytes;
      doc.title_source = "from the document's own heading";
      doc.title_changes = own.changes;
    }
  }
  if (!o.title && doc.title.empty()) {
    if (*o.input == "-") {
      doc.title_source = "standard input has no name to give it";
    } else if (Converted named = name_title(*o.input); named.ok()) {
      doc.title = named.bytes;
      doc.title_source = "from the input's name";
    } else {
      doc.title_dropped =
          "the input's name cannot be the title: " +
          (named.problems.empty() ? named.error
                                  : problem_message(named.problems.front()));
      doc.title_source = "the input's name cannot be one";
    }
  }
  return doc;
}

// The most the document and its line table may take: the DOS program's
// code sits above its document, so its limit is lower.
std::optional<uint32_t> image_limit(const Run& run) {
  if (run.options.kind == OutputKind::exe) {
    if (std::string why = windows_program_error(run.carried.windows);
        !why.empty()) {
      run.err << "docbind: --exe: " << why << "\n";
      return std::nullopt;
    }
  }
  if (run.options.kind != OutputKind::dos) {
    return kImageLimit;
  }
  DosProgramInfo dos = read_dos_program(run.carried.dos);
  if (!dos.ok()) {
    run.err << "docbind: --dos: " << dos.error << "\n";
    return std::nullopt;
  }
  return dos.code_address;
}

// What a bind says of a document it can bind: its warnings; with --check
// also the report, how it was read, where its title came from and a note
// for each change.
void report_document(const Run& run, const ReadDocument& doc, uint32_t limit) {
  const Options& o = run.options;
  CheckReport report =
      check_document(doc.text.bytes, limit, o.text.literal || o.text.raw);
  size_t rendered_colours = report.colours.size();
  if (doc.markdown) {
    // The colour codes are the renderer's, not the author's to mend.
    report.colours.clear();
    report.remarks.clear();
  }
  std::vector<Diagnostic> messages = conversion_diagnostics(doc.text);
  if (!o.check) {
    std::erase_if(messages, [](const Diagnostic& d) {
      return d.severity == Severity::note;
    });
  }
  std::vector<Diagnostic> remarks =
      remark_diagnostics(report, doc.text.places, !o.check);
  messages.insert(messages.end(), remarks.begin(), remarks.end());
  // In the input's order, as a compiler gives them.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     return a.place.line != b.place.line
                                ? a.place.line < b.place.line
                                : a.place.column < b.place.column;
                   });
  if (o.check) {
    run.out << format_report(report, doc.text.places);
    if (doc.markdown) {
      run.out << "markdown: rendered, "
              << plural(static_cast<long>(rendered_colours), "colour code",
                        "colour codes")
              << " not listed\n";
    }
    if (o.kind == OutputKind::dos) {
      run.out << dos_limit_note(limit);
    }
    if (o.kind == OutputKind::exe) {
      run.out << windows_limit_note();
    }
    run.out << "reading: " << doc.text.reading << "\n";
    if (!doc.title.empty()) {
      run.out << "title: "
              << plural(static_cast<long>(doc.title.size()), "cell", "cells")
              << ", " << doc.title_source << "\n";
    } else {
      run.out << "title: none, " << doc.title_source << "\n";
    }
    std::vector<Diagnostic> title_notes;
    for (const Change& c : doc.title_changes) {
      title_notes.push_back({c.place, Severity::note, change_message(c)});
    }
    run.out << format_diagnostics("--title", title_notes);
  }
  run.warnings() << format_diagnostics(run.name, messages);
  if (!doc.title_dropped.empty()) {
    run.warnings() << "docbind: warning: " << doc.title_dropped
                   << "; the title row is left empty (give one with "
                      "--title)\n";
  }
}

// The image of the document, held to every rule the viewer relies on,
// and reported; nothing when it cannot be built.
std::optional<std::vector<uint8_t>> checked_image(const Run& run,
                                                  const ReadDocument& doc) {
  std::optional<uint32_t> limit = image_limit(run);
  if (!limit) {
    return std::nullopt;
  }
  // Past the 64 KB image the terminal viewer and the web page take the
  // wide one; the DOS and Windows programs have only the 64 KB image.
  const ImageForms forms =
      run.options.kind == OutputKind::dos || run.options.kind == OutputKind::exe
          ? ImageForms::small_only
          : ImageForms::small_or_wide;
  ImageResult image =
      build_image(doc.text.bytes, centred_title(doc.title), *limit, forms);
  if (image.ok() && doc.text.utf8) {
    image.image[kTextFormAddress] = kTextFormUtf8;
  }
  // The viewer checks nothing, so a fault in the builder would show only
  // as a wrong screen.
  const std::string broken = image.ok() ? image_problem(image.image) : "";
  if (!broken.empty()) {
    run.err << "docbind: " << printable(run.name)
            << ": the image built is not valid (a fault in docbind): " << broken
            << "\n";
    return std::nullopt;
  }
  report_document(run, doc, *limit);
  if (!image.ok()) {
    run.err << "docbind: " << printable(run.name) << ": " << image.error
            << "\n";
    return std::nullopt;
  }
  if (run.options.check) {
    run.out << (image.wide ? "image: valid, wide (32-bit words: the terminal "
                             "viewer and the web page only)\n"
                           : "image: valid (header, text and line table "
                             "checked)\n");
  }
  return image.image;
}

// The output kind's program around the image, put in place of OUTPUT.
int write_output(const Run& run, const std::vector<uint8_t>& image) {
  const Options& o = run.options;
  const std::string& output = *o.output;
  const std::string shown = shown_output(output);
  if (*o.input != "-" && same_file(*o.input, output)) {
    run.err << "docbind: " << shown
            << ": is the input; refusing to overwrite it\n";
    return 1;
  }
  const OutputRow& kind =
      *std::find_if(std::begin(kOutputs), std::end(kOutputs),
                    [&](const OutputRow& row) { return row.kind == o.kind; });
  BoundProgram program = kind.make(run.carried, image);
  if (!program.ok()) {
    run.err << "docbind: " << shown << ": " << program.error << "\n";
    return 1;
  }
  std::string error;
  if (!write_program(output, program.program, kind.executable, error)) {
    run.err << "docbind: " << shown << ": cannot write: " << error << "\n";
    return 1;
  }
  return 0;
}

// The program a bind would write, run in place of docbind.
int view(const Run& run, const std::vector<uint8_t>& image) {
  BoundProgram program = bind_viewer(run.carried.viewer, image);
  if (!program.ok()) {
    run.err << "docbind: --view: " << program.error << "\n";
    return 1;
  }
  // What was said about the input stays above the viewer's screen.
  run.out.flush();
  run.err.flush();
  std::fflush(nullptr);
  std::string why = run_in_place(program.program);
  run.err << "docbind: --view: " << why << "\n";
  return 1;
}

}  // namespace

std::vector<OptionHelp> option_help() {
  std::vector<OptionHelp> rows;
  for (const OptionRow& row : kOptions) {
    std::string names = std::string("--") + row.name;
    if (row.letter != 0) {
      names = std::string("-") + row.letter + ", " + names;
    }
    rows.push_back({names, row.value ? row.value : "", row.help});
  }
  return rows;
}

ParsedArgs parse_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> operands;
  ParsedArgs parsed = read_arguments(args, operands);
  if (parsed.status >= 0) {
    return parsed;
  }
  Options& o = parsed.options;
  if (operands.size() > 1) {
    return usage_error("more than one INPUT: " + printable(operands[0]) + ", " +
                       printable(operands[1]));
  }
  if (operands.empty()) {
    return usage_error("no INPUT given");
  }
  o.input = operands[0];
  if (o.check && o.output) {
    return usage_error("--check writes nothing; leave out -o");
  }
  if (o.view && (o.output || o.check || o.kind != OutputKind::program)) {
    return usage_error(
        "--view shows the document in this terminal and writes nothing; "
        "leave out -o, --check, --dos, --html and --exe");
  }
  if (!o.check && !o.view && !o.output) {
    return usage_error("no OUTPUT given (-o OUTPUT)");
  }
  if (o.text.raw &&
      (o.from == InputForm::markdown ||
       (o.from == InputForm::by_name && is_markdown_name(*o.input)))) {
    return usage_error(
        "--raw takes the bytes as they are, so Markdown cannot go with it "
        "(--from text reads the file as text)");
  }
  if (o.text.raw &&
      (o.text.transliterate || o.text.literal || o.text.replacement)) {
    return usage_error(
        "--raw takes the bytes as they are, so --transliterate, --literal "
        "and --replace cannot go with it");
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
  const Run run{
      o, out, err, {viewer, dos_program, page, windows}, input_name(*o.input)};
  if (o.output) {
    if (std::string why = output_refusal(*o.output); !why.empty()) {
      err << "docbind: " << shown_output(*o.output) << ": " << why << "\n";
      return 1;
    }
  }
  std::optional<ReadDocument> doc = read_document(run);
  if (!doc) {
    return 1;
  }
  std::optional<std::vector<uint8_t>> image = checked_image(run, *doc);
  if (!image) {
    return 1;
  }
  if (o.view) {
    return view(run, *image);
  }
  return o.check ? 0 : write_output(run, *image);
}

}  // namespace docview
