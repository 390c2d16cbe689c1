// SPDX-License-Identifier: MIT
// A long session: random keys over the in-memory console on the largest
// document the image holds, with the memory the process holds measured at
// the start and the end. The viewer allocates nothing, so the two must
// match; the keys are made as they are read, so the soak allocates nothing
// either once it has started.
//   docview-soak [KEYS [SEED [bytes|lines]]]
// 1000000 keys, seed 1 and the largest document in bytes unless given;
// "lines" takes the one with the most lines.
// Prints its figures; exits 1 when memory grew or the screen went wrong.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "binding/image_builder.h"
#include "binding/image_check.h"
#include "memory_console.h"
#include "viewer/loop.h"

namespace docview::testing {
namespace {

// Bytes left below the image limit by a text of `lines` lines: the text
// and a table entry per line plus the sentinel. Counted here, since
// measuring the text after every line would take as long as the soak.
long room_left(const Bytes& text, size_t lines) {
  return static_cast<long>(kImageLimit - kTextAddress) -
         static_cast<long>(text.size() + 2 * (lines + 1));
}

// Gives the room left to the last line, so that text and table end
// exactly at the limit.
void fill_to_the_limit(Bytes& text, size_t lines) {
  const long room = room_left(text, lines);
  text.insert(text.end() - 2, static_cast<size_t>(room), 'z');
}

// The largest document in bytes: lines of every length up to past the
// sideways limit, with colour codes, anchors for every function key,
// tildes and words to find.
Bytes largest_text(std::mt19937& rng) {
  static const char* const kWords[] = {
      "the ",          "viewer ", "~1E",     "~4F", "~~", "~#", "\xB3",
      "\xC9\xCD\xBB ", "Find ",   "needle ", "x",   "~G", "~",  "\t"};
  std::uniform_int_distribution<int> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> length(0, 120);
  std::uniform_int_distribution<int> digit('0', '9');
  Bytes text;
  for (size_t lines = 0;; ++lines) {
    const size_t line_start = text.size();
    int n = text.size() % 37 == 0 ? 1500 : length(rng);
    std::string line;
    while (static_cast<int>(line.size()) < n) {
      line += kWords[word(rng)];
      if (line.back() == '#') {
        line += static_cast<char>(digit(rng));
      }
    }
    text.insert(text.end(), line.begin(), line.end());
    text.push_back(kCR);
    text.push_back(kLF);
    if (room_left(text, lines + 1) < 0) {
      text.resize(line_start);
      fill_to_the_limit(text, lines);
      return text;
    }
  }
}

// The largest document in lines: as many empty lines as the table holds.
Bytes most_lines() {
  Bytes text;
  size_t lines = 0;
  for (; room_left(text, lines) >= 4; ++lines) {
    text.push_back(kCR);
    text.push_back(kLF);
  }
  fill_to_the_limit(text, lines);
  return text;
}

// Keys as a reader at a keyboard might press them, none that ends the
// viewer: Ctrl+[ gives the Esc character that leaves a prompt, but not the
// Esc key's scan code that quits.
const Key kSoakKeys[] = {
    {scan::kUp, 0},
    {scan::kDown, 0},
    {scan::kLeft, 0},
    {scan::kRight, 0},
    {scan::kPgUp, 0},
    {scan::kPgDn, 0},
    {scan::kHome, 0},
    {scan::kEnd, 0},
    {scan::kIns, 0},
    {scan::kDel, 0},
    {scan::kBackspace, chr::kBackspace},
    {scan::kEnter, chr::kEnter},
    {0x1A, chr::kEsc},
    {0x3B, 0},
    {0x3C, 0},
    {0x40, 0},
    {0x44, 0},
    {scan::kF, 'f'},
    {scan::kC, 'c'},
    {scan::kN, 'n'},
    {scan::kT, 't'},
    {0x02, '1'},
    {0x03, '2'},
    {0x0B, '0'},
    {0x39, ' '},
    {0x31, 'n'},
    {0x12, 'e'},
    {0x29, '~'},
    {0x23, 'h'},
    {scan::kEnter, chr::kEnter},
};

// The memory console with keys made on demand; its own read_key keeps no
// screens.
class SoakConsole : public MemoryConsole {
 public:
  SoakConsole(long keys, unsigned seed) : left_(keys), rng_(seed) {}
  Key read_key() {
    if (left_ == 0) {
      return kInputClosedKey;
    }
    --left_;
    ++read_;
    return kSoakKeys[pick_(rng_)];
  }
  long read() const { return read_; }

 private:
  long left_;
  long read_ = 0;
  std::mt19937 rng_;
  std::uniform_int_distribution<size_t> pick_{0, std::size(kSoakKeys) - 1};
};

// Print's targets, counted rather than kept.
struct CountingFiles {
  long opened = 0;
  long bytes = 0;
  int16_t create(const char*) {
    ++opened;
    return 0;
  }
  int16_t open_read_write(const char*) { return -1; }
  void write(int16_t, const uint8_t*, uint32_t count) { bytes += count; }
  void close(int16_t) {}
};

// A figure of the process's memory from /proc, in kB: VmRSS all resident
// pages, RssAnon those of heap and stack (code and data pages from files
// join VmRSS as they are first used), VmHWM the peak.
long memory_kb(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) {
    return -1;
  }
  char line[256];
  long kb = -1;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
      kb = std::strtol(line + n + 1, nullptr, 10);
    }
  }
  std::fclose(f);
  return kb;
}

int soak(long keys, unsigned seed, bool lines) {
  std::mt19937 rng(seed);
  const Bytes text = lines ? most_lines() : largest_text(rng);
  ImageResult image = build_image(text, centred_title({'S', 'o', 'a', 'k'}));
  if (!image.ok() || !image_problem(image.image).empty() ||
      measure_document(text).room_left != 0) {
    std::fprintf(stderr, "soak: the document does not fill the image: %s\n",
                 image.error.c_str());
    return 1;
  }
  const DocumentImage doc{image.image.data()};
  SoakConsole console(keys, seed);
  CountingFiles files;
  DosOnConsole<CountingFiles, SoakConsole> dos{files, console};
  Viewer<SoakConsole, DosOnConsole<CountingFiles, SoakConsole>> viewer(
      console, dos, doc);

  const long rss_start = memory_kb("VmRSS");
  const long anon_start = memory_kb("RssAnon");
  const auto started = std::chrono::steady_clock::now();
  const Exit exit = run_viewer(viewer);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count();
  const long rss_end = memory_kb("VmRSS");
  const long anon_end = memory_kb("RssAnon");

  std::printf(
      "soak: %ld keys over %d lines, %u text bytes (text and table end at "
      "the limit)\n",
      console.read(), doc.entry_count() - 1, doc.text_length());
  std::printf("soak: %.1f s, %.0f keys/s, %ld prints of %ld bytes\n", seconds,
              static_cast<double>(console.read()) / seconds, files.opened,
              files.bytes);
  std::printf(
      "soak: resident memory %ld kB at the start, %ld kB at the end (peak "
      "%ld kB); of it heap and stack %ld kB, then %ld kB\n",
      rss_start, rss_end, memory_kb("VmHWM"), anon_start, anon_end);
  std::fflush(stdout);

  bool ok = true;
  if (exit != Exit::input_closed || console.read() != keys) {
    std::fprintf(stderr, "soak: the viewer ended before the keys did\n");
    ok = false;
  }
  const std::string position =
      row_col_text(viewer.view.top_line, viewer.view.column_offset);
  if (console.row_text(24).substr(63) != position) {
    std::fprintf(stderr, "soak: the status row says %s, the view is at %s\n",
                 console.row_text(24).substr(63).c_str(), position.c_str());
    ok = false;
  }
  // Flat, to within the few stack pages the deepest command first touches.
  if (anon_start < 0 || anon_end - anon_start > 64) {
    std::fprintf(stderr, "soak: heap and stack grew by %ld kB\n",
                 anon_end - anon_start);
    ok = false;
  }
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace docview::testing

int main(int argc, char** argv) {
  long keys = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
  unsigned seed =
      argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1;
  bool lines = argc > 3 && std::strcmp(argv[3], "lines") == 0;
  return docview::testing::soak(keys, seed, lines);
}
