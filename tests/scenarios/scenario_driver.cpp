// SPDX-License-Identifier: MIT
// Plays the scenario table over the native core and the in-memory console
// and writes what every build must show: for each scenario one JSON line
// with the keys as scan code and character, and the 80x25 cells,
// attributes, cursor and ViewState after every key. README.md here gives
// the formats.
//   docview-scenarios TABLE ROOT > frames.jsonl
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "binding/image_builder.h"
#include "binding/text_convert.h"
#include "fixture.h"
#include "memory_console.h"
#include "output/device_names.h"
#include "output/dos_services.h"
#include "viewer/loop.h"
#include "viewer/viewer.h"

namespace docview::testing {
namespace {

struct Document {
  std::string text_path;
  std::string title;  // UTF-8
  bool raw = false;   // bound with --raw: bytes exactly as they are
};

struct Scenario {
  std::string name;
  std::string document;
  std::vector<Key> keys;
};

struct Table {
  std::map<std::string, Document> documents;
  std::vector<Scenario> scenarios;
};

// The named keys of a PC keyboard, as the table spells them.
std::optional<Key> named_key(const std::string& name) {
  static const std::map<std::string, Key> kNames = {
      {"Esc", kEsc},
      {"Enter", kEnter},
      {"Backspace", kBackspace},
      {"Up", kUp},
      {"Down", kDown},
      {"Left", kLeft},
      {"Right", kRight},
      {"PgUp", kPgUp},
      {"PgDn", kPgDn},
      {"Home", kHome},
      {"End", kEnd},
      {"Ins", kIns},
      {"Del", kDel},
      {"Tab", Key{scan::kTab, 0x09}},
  };
  auto it = kNames.find(name);
  if (it != kNames.end()) {
    return it->second;
  }
  if (name.size() == 1) {
    return key_char(name[0]);  // a letter key, as typed
  }
  if (name.size() >= 2 && name[0] == 'F') {
    int n = std::atoi(name.c_str() + 1);
    if (n >= 1 && n <= 10 &&
        name.compare(1, std::string::npos, std::to_string(n)) == 0) {
      return fkey(n);
    }
  }
  // SS:CC, both hex: any scan code and character.
  unsigned s = 0;
  unsigned c = 0;
  char end = 0;
  if (name.size() == 5 && name[2] == ':' &&
      std::sscanf(name.c_str(), "%2x:%2x%c", &s, &c, &end) == 2) {
    return Key{static_cast<uint8_t>(s), static_cast<uint8_t>(c)};
  }
  return std::nullopt;
}

[[noreturn]] void fail(const std::string& where, const std::string& why) {
  std::cerr << "docview-scenarios: " << where << ": " << why << "\n";
  std::exit(2);
}

// Key words: a name, one character, or "text" (double quotes); characters
// are typed as a US keyboard gives them.
void read_keys(std::istringstream& words,
               const std::string& where,
               std::vector<Key>& keys) {
  std::string word;
  while (words >> std::ws, !words.eof()) {
    if (words.peek() == '"') {
      words.get();
      std::string text;
      if (!std::getline(words, text, '"')) {
        fail(where, "a quoted text does not end");
      }
      for (char c : text) {
        keys.push_back(key_char(c));
      }
      continue;
    }
    words >> word;
    std::optional<Key> key = named_key(word);
    if (!key) {
      fail(where, "unknown key " + word);
    }
    keys.push_back(*key);
  }
}

Table read_table(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    fail(path, "cannot read");
  }
  Table table;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = path + ":" + std::to_string(number);
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb) || verb[0] == '#') {
      continue;
    }
    if (verb == "document" || verb == "raw-document") {
      std::string name;
      Document d;
      d.raw = verb == "raw-document";
      if (!(words >> name >> d.text_path)) {
        fail(where, verb + " NAME TEXT_FILE TITLE...");
      }
      std::getline(words >> std::ws, d.title);
      table.documents[name] = d;
    } else if (verb == "scenario") {
      Scenario s;
      if (!(words >> s.name >> s.document) ||
          table.documents.count(s.document) == 0) {
        fail(where, "scenario NAME DOCUMENT, of a document named before");
      }
      table.scenarios.push_back(s);
    } else if (verb == "keys") {
      if (table.scenarios.empty()) {
        fail(where, "keys before any scenario");
      }
      read_keys(words, where, table.scenarios.back().keys);
    } else {
      fail(where, "unknown line " + verb);
    }
  }
  return table;
}

Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fail(path, "cannot read");
  }
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The image docbind makes of the document with its default reading, or
// with --raw.
std::vector<uint8_t> bind(const Document& d, const std::string& root) {
  const std::string path = root + "/" + d.text_path;
  const TextOptions options;
  Converted title = title_cells(Bytes(d.title.begin(), d.title.end()), options);
  TextOptions text_options;
  text_options.raw = d.raw;
  Converted text = document_text(read_bytes(path), text_options);
  for (const Converted* c : {&title, &text}) {
    if (!c->ok()) {
      fail(path,
           c->error.empty() ? problem_message(c->problems.front()) : c->error);
    }
  }
  // As docbind binds it for the terminal and the web page: wide past 64 KB.
  ImageResult image = build_image(text.bytes, centred_title(title.bytes),
                                  kImageLimit, ImageForms::small_or_wide);
  if (!image.ok()) {
    fail(path, image.error);
  }
  return image.image;
}

// Print targets as DOS keeps them: names in capitals, create empties a
// file, open fails on one that is not there, writes go on from the start.
class ScenarioFiles {
 public:
  std::map<std::string, Bytes> files;

  int16_t create(const char* name) { return open(name, true); }
  int16_t open_read_write(const char* name) { return open(name, false); }
  void write(int16_t handle, const uint8_t* data, uint32_t count) {
    Open& o = handles_.at(static_cast<size_t>(handle));
    Bytes& file = files[o.name];
    if (file.size() < o.position + count) {
      file.resize(o.position + count);
    }
    std::copy(data, data + count,
              file.begin() + static_cast<std::ptrdiff_t>(o.position));
    o.position += count;
  }
  void close(int16_t) {}

  // 1-8 letters, digits, "_" or "-", and an extension of 1-3 of them.
  // The 8.3 rule every player of the table keeps.
  static std::optional<std::string> dos_name(const char* name) {
    char upper[13];
    if (!dos_file_name(name, upper)) {
      return std::nullopt;
    }
    return std::string(upper);
  }

 private:
  struct Open {
    std::string name;
    size_t position;
  };
  int16_t open(const char* name, bool create) {
    std::optional<std::string> upper = dos_name(name);
    if (!upper || (!create && files.count(*upper) == 0)) {
      return -1;
    }
    if (create) {
      files[*upper].clear();
    }
    handles_.push_back({*upper, 0});
    return static_cast<int16_t>(handles_.size() - 1);
  }
  std::vector<Open> handles_;
};

std::string hex(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x",
                    static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct Frame {
  CellConsole screen;
  ViewState view;
};

std::string frame_json(const Frame& f) {
  std::string rows;
  std::string attrs;
  for (int r = 0; r < CellConsole::kRows; ++r) {
    uint8_t ch[CellConsole::kColumns];
    uint8_t at[CellConsole::kColumns];
    for (int c = 0; c < CellConsole::kColumns; ++c) {
      ch[c] = static_cast<uint8_t>(f.screen.cell(r, c).ch);
      at[c] = f.screen.cell(r, c).attr;
    }
    // Appended piece by piece: GCC 12 at -O3 takes `"," + hex(...)` for
    // an overlapping copy (a false -Wrestrict).
    rows.append(r ? ",\"" : "\"").append(hex(ch, sizeof ch)).append("\"");
    attrs.append(r ? ",\"" : "\"").append(hex(at, sizeof at)).append("\"");
  }
  CursorPos cursor = f.screen.get_cursor();
  return "{\"cursor\":[" + std::to_string(cursor.row) + "," +
         std::to_string(cursor.column) + "],\"view\":[" +
         std::to_string(f.view.top_line) + "," +
         std::to_string(f.view.column_offset) + "," +
         std::to_string(f.view.draw_row) + "],\"rows\":[" + rows +
         "],\"attrs\":[" + attrs + "]}";
}

// The console of the native run, keeping ViewState with each screen.
class FrameConsole : public MemoryConsole {
 public:
  const ViewState* view = nullptr;
  std::vector<ViewState> views;
  Key read_key() {
    views.push_back(*view);
    return MemoryConsole::read_key();
  }
};

using DriverDos = DosOnConsole<ScenarioFiles, FrameConsole>;
using DriverViewer = Viewer<FrameConsole, DriverDos>;

std::string play(const Scenario& s,
                 const Document& d,
                 const std::vector<uint8_t>& image) {
  FrameConsole console;
  ScenarioFiles files;
  DriverDos dos{files, console};
  DriverViewer viewer(console, dos, image_at(image.data()));
  console.view = &viewer.view;
  console.push(s.keys);
  Exit exit = run_viewer(viewer);

  // Frame i is the screen at the read after key i-1: the first read shows
  // the start-up screen. A run ended by Esc adds the screen it ended on;
  // otherwise the read that found no key is the last, and what the viewer
  // does on a closed input is none of the table's business.
  std::vector<Frame> frames;
  const size_t reads = console.screens.size();
  for (size_t i = 0; i < reads && i <= s.keys.size(); ++i) {
    frames.push_back({console.screens[i], console.views[i]});
  }
  const bool quit = exit == Exit::quit && reads == s.keys.size();
  if (quit) {
    frames.push_back({console, viewer.view});
  } else if (reads <= s.keys.size()) {
    fail(s.name, "the viewer ended before its keys were used up");
  }

  std::string keys;
  for (const Key& k : s.keys) {
    keys += (keys.empty() ? "[" : ",[") + std::to_string(k.scan) + "," +
            std::to_string(k.ch) + "]";
  }
  std::string out = "{\"scenario\":" + quoted(s.name) +
                    ",\"document\":" + quoted(s.document) +
                    ",\"text\":" + quoted(d.text_path) +
                    ",\"raw\":" + (d.raw ? "true" : "false") +
                    ",\"title\":" + quoted(d.title) + ",\"keys\":[" + keys +
                    "],\"end\":\"" + (quit ? "quit" : "keys_used_up") +
                    "\",\"frames\":[";
  for (size_t i = 0; i < frames.size(); ++i) {
    out.append(i ? "," : "").append(frame_json(frames[i]));
  }
  out += "],\"files\":{";
  bool first = true;
  for (const auto& [name, bytes] : files.files) {
    out.append(first ? "" : ",")
        .append(quoted(name))
        .append(":\"")
        .append(hex(bytes.data(), bytes.size()))
        .append("\"");
    first = false;
  }
  return out + "}}";
}

}  // namespace
}  // namespace docview::testing

int main(int argc, char** argv) {
  using namespace docview::testing;
  if (argc != 3) {
    std::cerr << "usage: docview-scenarios TABLE ROOT\n";
    return 2;
  }
  Table table = read_table(argv[1]);
  std::map<std::string, std::vector<uint8_t>> images;
  for (const auto& [name, document] : table.documents) {
    images[name] = bind(document, argv[2]);
  }
  for (const Scenario& s : table.scenarios) {
    std::cout << play(s, table.documents.at(s.document), images.at(s.document))
              << "\n";
  }
  return std::cout.flush() ? 0 : 1;
}
