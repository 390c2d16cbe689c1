// SPDX-License-Identifier: MIT
// Writes the tables of keys and options into the man pages and the
// README from the tables --help is made of (apps/help_tables.h and
// docbind's option table), so that none of them is written twice.
//   docview-doc-tables man IN OUT         fills the lines
//                                         `.\" table: KEYS` (VIEWER_OPTIONS,
//                                         DOCBIND_OPTIONS)
//   docview-doc-tables readme FILE        checks the README's tables
//   docview-doc-tables readme FILE --write   rewrites them
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/help_tables.h"
#include "docbind/command_line.h"

namespace docview {
namespace {

struct Row {
  std::string names;
  std::string value;
  std::string does;
};

// --help's line breaks are no part of a sentence.
std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = c == '\n' ? ' ' : c;
  }
  return out;
}

std::vector<Row> key_rows() {
  std::vector<Row> rows;
  for (const KeyHelp& k : kKeyHelp) {
    rows.push_back({std::string(k.keys), "", std::string(k.does)});
  }
  return rows;
}

std::vector<Row> viewer_option_rows() {
  std::vector<Row> rows;
  for (const ViewerOption& o : kViewerOptions) {
    rows.push_back(
        {std::string(o.names), std::string(o.value), std::string(o.does)});
  }
  return rows;
}

std::vector<Row> docbind_option_rows() {
  std::vector<Row> rows;
  for (const docview::OptionHelp& o : option_help()) {
    rows.push_back({o.names, o.value, one_line(o.help)});
  }
  return rows;
}

// A hyphen that starts an option is a minus sign to roff, so that it
// copies as one; one inside a word stays a hyphen.
std::string roff(std::string_view text, bool option) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool word_before =
        i > 0 && std::isalnum(static_cast<unsigned char>(text[i - 1])) != 0;
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && (option || !word_before)) {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::string man_rows(const std::vector<Row>& rows, const char* indent) {
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    out += i == 0 ? std::string(".TP ") + indent + "\n" : ".TP\n";
    if (r.value.empty()) {
      out += ".B \"" + roff(r.names, true) + "\"\n";
    } else {
      out += ".BI \"" + roff(r.names, true) + "\" \" " + r.value + "\"\n";
    }
    out += roff(r.does, false) + "\n";
  }
  return out;
}

// Options are set as code, keys as the words on them.
std::string markdown_rows(const std::vector<Row>& rows,
                          const char* head,
                          bool code) {
  std::string out = std::string("| ") + head + " | Does |\n|---|---|\n";
  for (const Row& r : rows) {
    std::string left = r.value.empty() ? r.names : r.names + " " + r.value;
    left = code ? "`" + left + "`" : left;
    out += "| " + left + " | " + r.does + " |\n";
  }
  return out;
}

struct Table {
  const char* name;  // as the README's markers and the man pages name it
  std::string man;
  std::string markdown;
};

std::vector<Table> tables() {
  return {
      {"KEYS", man_rows(key_rows(), "14"),
       markdown_rows(key_rows(), "Key", false)},
      {"VIEWER_OPTIONS", man_rows(viewer_option_rows(), "14"),
       markdown_rows(viewer_option_rows(), "Option", true)},
      {"DOCBIND_OPTIONS", man_rows(docbind_option_rows(), "7"),
       markdown_rows(docbind_option_rows(), "Option", true)},
  };
}

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return static_cast<bool>(in);
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

int fill_man_page(const std::string& in, const std::string& out) {
  std::string text;
  if (!read_file(in, text)) {
    std::cerr << "docview-doc-tables: cannot read " << in << "\n";
    return 1;
  }
  for (const Table& t : tables()) {
    const std::string line = ".\\\" table: " + std::string(t.name) + "\n";
    for (size_t at; (at = text.find(line)) != std::string::npos;) {
      text.replace(at, line.size(), t.man);
    }
  }
  if (!write_file(out, text)) {
    std::cerr << "docview-doc-tables: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}

// The README's tables stand between "<!-- generated: NAME -->" and
// "<!-- end: NAME -->", as Markdown hides them.
int readme(const std::string& path, bool write) {
  std::string text;
  if (!read_file(path, text)) {
    std::cerr << "docview-doc-tables: cannot read " << path << "\n";
    return 1;
  }
  std::string fixed = text;
  int found = 0;
  for (const Table& t : tables()) {
    const std::string begin =
        "<!-- generated: " + std::string(t.name) + " -->\n";
    const std::string end = "<!-- end: " + std::string(t.name) + " -->\n";
    size_t b = fixed.find(begin);
    size_t e = b == std::string::npos ? b : fixed.find(end, b);
    if (e == std::string::npos) {
      continue;
    }
    ++found;
    b += begin.size();
    fixed.replace(b, e - b, t.markdown);
  }
  if (found == 0) {
    std::cerr << path << ": no generated tables\n";
    return 1;
  }
  if (fixed == text) {
    std::cout << path << ": " << found << " tables as the programs' own\n";
    return 0;
  }
  if (write) {
    return write_file(path, fixed) ? 0 : 1;
  }
  std::cerr << path
            << ": a table of keys or options differs from the programs' "
               "own; run: docview-doc-tables readme "
            << path << " --write\n";
  return 1;
}

}  // namespace
}  // namespace docview

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "man") {
    return docview::fill_man_page(args[1], args[2]);
  }
  if ((args.size() == 2 || (args.size() == 3 && args[2] == "--write")) &&
      args[0] == "readme") {
    return docview::readme(args[1], args.size() == 3);
  }
  std::cerr << "usage: docview-doc-tables man IN OUT\n"
               "       docview-doc-tables readme README.md [--write]\n";
  return 2;
}
