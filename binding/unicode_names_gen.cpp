// SPDX-License-Identifier: MIT
// Build-time tool: the Unicode character names as compact C++ data, read
// from the Unicode Character Database files that Debian's unicode-data
// package installs (/usr/share/unicode).
//   unicode_names_gen UnicodeData.txt NameAliases.txt Jamo.txt OUTPUT.cpp
//
// The 35,000 names share 15,000 words, so each name is stored as word
// numbers, the most frequent words first so that most take one byte:
// about 390 KB in place of 935 KB of text.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) {
    fields.push_back(field);
  }
  if (!line.empty() && line.back() == separator) {
    fields.emplace_back();
  }
  return fields;
}

std::string trim(const std::string& s) {
  size_t first = s.find_first_not_of(" \t");
  size_t last = s.find_last_not_of(" \t\r");
  return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// Lines of a database file without comments and blank lines.
bool read_records(const char* path,
                  std::vector<std::vector<std::string>>& out) {
  std::ifstream in(path);
  if (!in) {
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line.substr(0, line.find('#')));
    if (!line.empty()) {
      out.push_back(split(line, ';'));
    }
  }
  return true;
}

void put_varint(std::vector<unsigned char>& out, unsigned long v) {
  while (v >= 0x80) {
    out.push_back(static_cast<unsigned char>(0x80 | (v & 0x7F)));
    v >>= 7;
  }
  out.push_back(static_cast<unsigned char>(v));
}

struct Range {
  unsigned long first;
  unsigned long last;
  std::string prefix;  // the name is the prefix and the code point in hex
};

bool fail(const std::string& message) {
  std::fprintf(stderr, "unicode_names_gen: %s\n", message.c_str());
  return false;
}

bool generate(char** argv) {
  std::vector<std::vector<std::string>> data;
  std::vector<std::vector<std::string>> aliases;
  std::vector<std::vector<std::string>> jamo;
  if (!read_records(argv[1], data) || !read_records(argv[2], aliases) ||
      !read_records(argv[3], jamo)) {
    return fail("cannot read the Unicode data files");
  }
  // A control's name: the Unicode 1.0 name (U+0007 BELL), else its first
  // formal alias of the kind control or figment.
  std::map<unsigned long, std::string> control_alias;
  for (const auto& f : aliases) {
    if (f.size() >= 3 && (f[2] == "control" || f[2] == "figment")) {
      control_alias.emplace(std::stoul(f[0], nullptr, 16), f[1]);
    }
  }

  std::vector<std::pair<unsigned long, std::string>> names;
  std::vector<Range> ranges;
  bool hangul = false;
  for (size_t i = 0; i < data.size(); ++i) {
    const auto& f = data[i];
    if (f.size() < 11) {
      return fail("short UnicodeData.txt record: " + f[0]);
    }
    unsigned long code = std::stoul(f[0], nullptr, 16);
    std::string name = f[1];
    if (name == "<control>") {
      name = !f[10].empty() ? f[10] : control_alias[code];
    } else if (name.size() > 8 &&
               name.compare(name.size() - 8, 8, ", First>") == 0) {
      if (i + 1 >= data.size()) {
        return fail("a range without its end: " + name);
      }
      unsigned long last = std::stoul(data[++i][0], nullptr, 16);
      if (name.find("CJK Ideograph") != std::string::npos) {
        ranges.push_back({code, last, "CJK UNIFIED IDEOGRAPH-"});
      } else if (name.find("Tangut Ideograph") != std::string::npos) {
        ranges.push_back({code, last, "TANGUT IDEOGRAPH-"});
      } else if (name.find("Hangul Syllable") != std::string::npos) {
        hangul = code == 0xAC00 && last == 0xD7A3;
        if (!hangul) {
          return fail("Hangul syllables are not at AC00-D7A3");
        }
      } else if (name.find("Private Use") == std::string::npos &&
                 name.find("Surrogate") == std::string::npos) {
        return fail("a range whose names are not known: " + name);
      }
      continue;
    } else if (name.front() == '<') {
      return fail("a name not known: " + name);
    }
    if (!name.empty()) {
      names.emplace_back(code, name);
    }
  }
  if (!hangul) {
    return fail("no Hangul syllables in UnicodeData.txt");
  }
  // Hangul syllable names are built from the jamo's short names.
  std::vector<std::string> jamo_l;
  std::vector<std::string> jamo_v;
  std::vector<std::string> jamo_t = {""};
  for (const auto& f : jamo) {
    unsigned long code = std::stoul(f[0], nullptr, 16);
    std::string short_name = f.size() > 1 ? trim(f[1]) : "";
    if (code >= 0x1100 && code < 0x1100 + 19) {
      jamo_l.push_back(short_name);
    } else if (code >= 0x1161 && code < 0x1161 + 21) {
      jamo_v.push_back(short_name);
    } else if (code >= 0x11A8 && code < 0x11A8 + 27) {
      jamo_t.push_back(short_name);
    }
  }
  if (jamo_l.size() != 19 || jamo_v.size() != 21 || jamo_t.size() != 28) {
    return fail("Jamo.txt does not hold 19, 21 and 27 jamo");
  }

  std::map<std::string, unsigned long> frequency;
  for (const auto& [code, name] : names) {
    for (const std::string& word : split(name, ' ')) {
      ++frequency[word];
    }
  }
  std::vector<std::string> words;
  for (const auto& entry : frequency) {
    words.push_back(entry.first);
  }
  std::stable_sort(words.begin(), words.end(),
                   [&](const std::string& a, const std::string& b) {
                     return frequency[a] > frequency[b];
                   });
  std::map<std::string, unsigned long> number;
  for (size_t i = 0; i < words.size(); ++i) {
    number[words[i]] = i;
  }

  // Each name: the gap from the previous code point, its word numbers plus
  // one, and a zero. Every 64th name is indexed for a binary search.
  std::vector<unsigned char> stream;
  std::vector<std::pair<unsigned long, size_t>> index;
  long previous = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    const auto& [code, name] = names[i];
    if (i % 64 == 0) {
      index.emplace_back(code, stream.size());
      previous = static_cast<long>(code) - 1;
    }
    put_varint(stream, code - static_cast<unsigned long>(previous) - 1);
    previous = static_cast<long>(code);
    for (const std::string& word : split(name, ' ')) {
      put_varint(stream, number[word] + 1);
    }
    stream.push_back(0);
  }

  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  out << "// Generated at build time from the Unicode Character Database\n"
         "// (Debian's unicode-data) by unicode_names_gen; do not edit.\n"
         "#include \"binding/unicode_names_data.h\"\n\n"
         "namespace docview::unicode_data {\n\n";
  out << "const unsigned char kWords[] = {";
  size_t column = 0;
  auto byte = [&](unsigned value) {
    out << (column++ % 20 == 0 ? "\n" : "") << value << ",";
  };
  for (const std::string& word : words) {
    byte(static_cast<unsigned>(word.size()));
    for (char ch : word) {
      byte(static_cast<unsigned char>(ch));
    }
  }
  out << "};\nconst size_t kWordsSize = sizeof kWords;\n\n";
  out << "const unsigned char kNames[] = {";
  column = 0;
  for (unsigned char b : stream) {
    byte(b);
  }
  out << "};\n\nconst NameBlock kNameBlocks[] = {\n";
  for (const auto& [code, offset] : index) {
    out << "{" << code << "," << offset << "},\n";
  }
  out << "};\nconst size_t kNameBlockCount = " << index.size() << ";\n"
      << "const size_t kNameCount = " << names.size() << ";\n\n";
  out << "const NameRange kNameRanges[] = {\n";
  for (const Range& r : ranges) {
    out << "{" << r.first << "," << r.last << ",\"" << r.prefix << "\"},\n";
  }
  out << "};\nconst size_t kNameRangeCount = " << ranges.size() << ";\n\n";
  auto strings = [&](const char* array, const std::vector<std::string>& v) {
    out << "const char* const " << array << "[] = {";
    for (const std::string& s : v) {
      out << "\"" << s << "\",";
    }
    out << "};\n";
  };
  strings("kJamoL", jamo_l);
  strings("kJamoV", jamo_v);
  strings("kJamoT", jamo_t);
  out << "\n}  // namespace docview::unicode_data\n";
  out.flush();
  if (!out) {
    return fail(std::string("cannot write ") + argv[4]);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: unicode_names_gen UnicodeData.txt NameAliases.txt "
                 "Jamo.txt OUTPUT.cpp\n");
    return 2;
  }
  return generate(argv) ? 0 : 1;
}
