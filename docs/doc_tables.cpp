// SPDX-License-Identifier: MIT
// Writes the tables of keys and options into the man pages and the
// README from the tables --help is made of (apps/help_tables.h and
// docbind's option table), so that none of them is written twice.
//   docview-doc-tables man IN OUT         fills the lines
//                                         `.\" table: KEYS` (VIEWER_OPTIONS,
//                                         DOCBIND_OPTIONS)
//   docview-doc-tables readme FILE        checks the README's tables
//   docview-doc-tables readme FILE --write   rewrites them
//   docview-doc-tables manual FILE        checks that the manual's table
//                                         of docbind's options has them all
//   docview-doc-tables unit FILE...       checks that the files say the
//                                         sideways step in the tables' word
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/help_tables.h"
#include "docbind/command_line.h"
#include "viewer/navigation.h"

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

std::vector<Row> environment_rows() {
  std::vector<Row> rows;
  for (const ViewerVariable& v : kViewerEnvironment) {
    rows.push_back({std::string(v.name), "", std::string(v.does)});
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
    out += i == 0 && indent[0] != '\0' ? std::string(".TP ") + indent + "\n"
                                       : ".TP\n";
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
      {"ENVIRONMENT", man_rows(environment_rows(), ""),
       markdown_rows(environment_rows(), "Variable", true)},
      {"DOCBIND_OPTIONS", man_rows(docbind_option_rows(), "7"),
       markdown_rows(docbind_option_rows(), "Option", true)},
  };
}

// Says so on standard error when it cannot.
bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  if (!in) {
    std::cerr << "docview-doc-tables: cannot read " << path << "\n";
  }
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

// The option names ("-o", "--output") in a cell or a names column.
std::set<std::string> option_names(std::string_view text) {
  std::set<std::string> names;
  for (size_t i = 0; i < text.size(); ++i) {
    bool starts = text[i] == '-' && (i == 0 || text[i - 1] == ' ') &&
                  i + 1 < text.size() && text[i + 1] != ' ';
    if (!starts) {
      continue;
    }
    size_t e = i;
    while (e < text.size() &&
           (text[e] == '-' ||
            std::isalnum(static_cast<unsigned char>(text[e])) != 0)) {
      ++e;
    }
    names.insert(std::string(text.substr(i, e - i)));
    i = e;
  }
  return names;
}

// The manual's table of docbind's options is its own text (box lines,
// shorter words), but names every option of docbind's table and no other.
int manual(const std::string& path) {
  std::string text;
  if (!read_file(path, text)) {
    return 1;
  }
  const std::string bar = "\xE2\x94\x82";  // the box's upright line
  const std::string head = bar + " Option ";
  size_t at = text.find(head);
  if (at == std::string::npos) {
    std::cerr << path << ": no table of options (a row \"" << head << "\")\n";
    return 1;
  }
  std::set<std::string> in_manual;
  for (size_t line = std::min(text.find('\n', at), text.size()) + 1;
       line < text.size();) {
    size_t end = std::min(text.find('\n', line), text.size());
    std::string_view row(text.data() + line, end - line);
    size_t first = row.find(bar);
    size_t second =
        first == std::string::npos ? first : row.find(bar, first + 1);
    if (row.find("\xE2\x94\x94") != std::string::npos) {
      break;  // the table's bottom line
    }
    line = end + 1;
    if (second == std::string::npos) {
      continue;  // the line under the head
    }
    first += bar.size();
    for (const std::string& name :
         option_names(row.substr(first, second - first))) {
      in_manual.insert(name);
    }
  }
  int wrong = 0;
  std::set<std::string> docbind_names;
  for (const Row& r : docbind_option_rows()) {
    std::set<std::string> names = option_names(r.names);
    docbind_names.insert(names.begin(), names.end());
    bool shown = false;
    for (const std::string& n : names) {
      shown = shown || in_manual.count(n) != 0;
    }
    if (!shown) {
      std::cerr << path << ": the table of options lacks " << r.names << "\n";
      ++wrong;
    }
  }
  for (const std::string& n : in_manual) {
    if (docbind_names.count(n) == 0) {
      std::cerr << path << ": the table of options has " << n
                << ", which docbind does not take\n";
      ++wrong;
    }
  }
  if (wrong == 0) {
    std::cout << path << ": the options are docbind's own\n";
  }
  return wrong == 0 ? 0 : 1;
}

// Each "20 <word>" and "1020 <word>" (the sideways step and its end) in
// the files, for the words such a count could be in, must be the word the
// tables use.
int shift_unit(const std::vector<std::string>& paths) {
  const std::string_view unit = DOCVIEW_SIDE_STEP_UNIT;
  const std::string_view counts[] = {"bytes", "columns", "characters", "cells"};
  int wrong = 0;
  for (const std::string& path : paths) {
    std::string text;
    if (!read_file(path, text)) {
      return 1;
    }
    size_t line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
      line += text[i] == '\n' ? 1u : 0u;
      char before = i == 0 ? ' ' : text[i - 1];
      if (std::isdigit(static_cast<unsigned char>(before)) != 0 ||
          before == ',' || before == '.') {
        continue;
      }
      for (std::string_view number : {"20 ", "1020 "}) {
        if (text.compare(i, number.size(), number) != 0) {
          continue;
        }
        size_t w = i + number.size();
        size_t e = w;
        while (e < text.size() &&
               std::isalpha(static_cast<unsigned char>(text[e])) != 0) {
          ++e;
        }
        std::string_view word(text.data() + w, e - w);
        for (std::string_view count : counts) {
          if (word == count && word != unit) {
            std::cerr << path << ":" << line << ": says " << number << word
                      << "; the sideways step counts " << unit
                      << " (DOCVIEW_SIDE_STEP_UNIT)\n";
            ++wrong;
          }
        }
      }
    }
  }
  if (wrong == 0) {
    std::cout << "the sideways step is counted in " << unit << " in "
              << paths.size() << " files\n";
  }
  return wrong == 0 ? 0 : 1;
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
  if (args.size() == 2 && args[0] == "manual") {
    return docview::manual(args[1]);
  }
  if (args.size() >= 2 && args[0] == "unit") {
    return docview::shift_unit({args.begin() + 1, args.end()});
  }
  std::cerr << "usage: docview-doc-tables man IN OUT\n"
               "       docview-doc-tables readme README.md [--write]\n"
               "       docview-doc-tables manual manual.txt\n"
               "       docview-doc-tables unit FILE...\n";
  return 2;
}
