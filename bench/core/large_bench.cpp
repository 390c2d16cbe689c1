// SPDX-License-Identifier: MIT
// Documents of 10 KB, 1 MB, 10 MB and 64 MiB: Find's time per search and
// its byte rate against a plain memchr scan of the same text, the movement
// keys (which must not grow with the document), and docbind's conversion.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "binding/text_convert.h"
#include "fixture.h"

namespace docview::testing {
namespace {

constexpr size_t kSizes[] = {10 * 1024, 1 << 20, 10 << 20, 64u << 20};

// Lines of text, every seventh with characters the conversion must map.
Bytes utf8_document(size_t size) {
  Bytes out;
  out.reserve(size);
  for (size_t n = 1;; ++n) {
    std::string line =
        n % 7 == 0 ? "\u2500\u2500 section " + std::to_string(n) +
                         " \u00e9t\u00e9 \u2500\u2500\r\n"
                   : "line " + std::to_string(n) +
                         " of the benchmark document, with some text\r\n";
    if (out.size() + line.size() > size) {
      return out;
    }
    out.insert(out.end(), line.begin(), line.end());
  }
}

// One viewer per size, built once: binding 64 MiB for each run would
// swamp the figures.
Harness& viewer_of(size_t size) {
  static std::map<size_t, std::unique_ptr<Harness>> made;
  std::unique_ptr<Harness>& h = made[size];
  if (!h) {
    h = std::make_unique<Harness>(document_text(utf8_document(size), {}).bytes);
    reset_status_line(h->viewer);
  }
  return *h;
}

void set_pattern(Harness& h, const char* pattern) {
  std::memset(h.viewer.search_field.text, 0, sizeof h.viewer.search_field.text);
  std::memcpy(h.viewer.search_field.text, pattern, std::strlen(pattern));
  h.viewer.search_length = static_cast<Number>(std::strlen(pattern));
}

// A search that finds nothing reads the whole text: the worst case.
void BM_FindThroughTheWholeText(benchmark::State& state) {
  Harness& h = viewer_of(static_cast<size_t>(state.range(0)));
  set_pattern(h, "NOT THERE");
  for (auto _ : state) {
    SearchHit hit = search_text(h.viewer.doc, h.viewer.search_field,
                                h.viewer.search_length, 0, 1);
    benchmark::DoNotOptimize(hit);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          h.viewer.doc.text_length());
}
BENCHMARK(BM_FindThroughTheWholeText)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Arg(kSizes[2])
    ->Arg(kSizes[3])
    ->Unit(benchmark::kMillisecond);

// A word of the text's most frequent kind: many candidate first bytes.
void BM_FindACommonWordsLastLine(benchmark::State& state) {
  Harness& h = viewer_of(static_cast<size_t>(state.range(0)));
  set_pattern(h, "LINE 1 OF THE BENCHMARK DOCUMENT, WITH SOME TEXT");
  // From line 2 on, the only hit is line 1 again, on the wrap-around.
  for (auto _ : state) {
    SearchHit hit = search_text(h.viewer.doc, h.viewer.search_field,
                                h.viewer.search_length, 1, 0);
    benchmark::DoNotOptimize(hit);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          h.viewer.doc.text_length());
}
BENCHMARK(BM_FindACommonWordsLastLine)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Arg(kSizes[2])
    ->Arg(kSizes[3])
    ->Unit(benchmark::kMillisecond);

// A section key whose anchor the text lacks: it too reads everything.
void BM_SectionKeyThroughTheWholeText(benchmark::State& state) {
  Harness& h = viewer_of(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    h.viewer.view.top_line = 0;
    h.viewer.view.column_offset = 0;
    benchmark::DoNotOptimize(cmd_anchor(h.viewer, '9'));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          h.viewer.doc.text_length());
}
BENCHMARK(BM_SectionKeyThroughTheWholeText)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Arg(kSizes[2])
    ->Arg(kSizes[3])
    ->Unit(benchmark::kMillisecond);

// The same search as the DOS program makes it, line by line and byte by
// byte: what Find cost before.
void BM_FindLineByLine(benchmark::State& state) {
  Harness& h = viewer_of(static_cast<size_t>(state.range(0)));
  set_pattern(h, "NOT THERE");
  for (auto _ : state) {
    SearchHit hit =
        search_lines(h.viewer.doc, 0, 1, match_in_line,
                     {h.viewer.search_field.text, h.viewer.search_length, 0});
    benchmark::DoNotOptimize(hit);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          h.viewer.doc.text_length());
}
BENCHMARK(BM_FindLineByLine)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Arg(kSizes[2])
    ->Arg(kSizes[3])
    ->Unit(benchmark::kMillisecond);

// The yardstick: the C library's memchr over the same bytes, for a byte
// that is not there.
void BM_PlainScanOfTheText(benchmark::State& state) {
  Harness& h = viewer_of(static_cast<size_t>(state.range(0)));
  const uint8_t* text = h.viewer.doc.text();
  const size_t n = h.viewer.doc.text_length();
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memchr(text, 0x01, n));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_PlainScanOfTheText)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Arg(kSizes[2])
    ->Arg(kSizes[3])
    ->Unit(benchmark::kMillisecond);

// End, then Home, each with the full redraw the loop gives it; and one
// Down with its one-line scroll: none may grow with the document.
void BM_EndAndHomeRedrawn(benchmark::State& state) {
  Harness& h = viewer_of(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    cmd_end(h.viewer, 0);
    draw_title(h.viewer);
    draw_page(h.viewer);
    draw_status(h.viewer);
    cmd_home(h.viewer, 0);
    apply_leading_colour(h.viewer);
    draw_title(h.viewer);
    draw_page(h.viewer);
    draw_status(h.viewer);
  }
}
BENCHMARK(BM_EndAndHomeRedrawn)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Arg(kSizes[2])
    ->Arg(kSizes[3])
    ->Unit(benchmark::kMicrosecond);

void BM_DownNearTheEnd(benchmark::State& state) {
  Harness& h = viewer_of(static_cast<size_t>(state.range(0)));
  cmd_end(h.viewer, 0);
  const Number near_end = h.viewer.view.top_line - 1000;
  for (auto _ : state) {
    if (h.viewer.view.top_line >= near_end + 999 || near_end < 0) {
      h.viewer.view.top_line = near_end < 0 ? 0 : near_end;
    }
    cmd_line_down(h.viewer, 0);
    draw_status(h.viewer);
  }
}
BENCHMARK(BM_DownNearTheEnd)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Arg(kSizes[2])
    ->Arg(kSizes[3])
    ->Unit(benchmark::kMicrosecond);

// A UTF-8 document of Cyrillic, Greek and CJK lines, as docbind keeps it.
Bytes scripts_document(size_t size) {
  Bytes out;
  out.reserve(size);
  for (size_t n = 1;; ++n) {
    const std::string number = std::to_string(n);
    std::string line =
        n % 3 == 0   ? "строка " + number + " Шерлок Холмс, καλημέρα\r\n"
        : n % 3 == 1 ? "日本語の行 " + number + " 基本的なテキスト\r\n"
                     : "line " + number + " of the benchmark, some text\r\n";
    if (out.size() + line.size() > size) {
      return out;
    }
    out.insert(out.end(), line.begin(), line.end());
  }
}

Harness& utf8_viewer_of(size_t size) {
  static std::map<size_t, std::unique_ptr<Harness>> made;
  std::unique_ptr<Harness>& h = made[size];
  if (!h) {
    std::vector<uint8_t> image = image_of(scripts_document(size), "bench");
    h = std::make_unique<Harness>(Bytes{'x', '\r', '\n'});
    h->image = as_utf8_image(std::move(image));
    h->viewer.doc = image_at(h->image.data());
    reset_status_line(h->viewer);
  }
  return *h;
}

// Find in a UTF-8 document, folding case, for a word that is not there
// (the whole text read): against BM_PlainScanOfTheText's memchr rate.
void BM_FindUtf8ThroughTheWholeText(benchmark::State& state) {
  Harness& h = utf8_viewer_of(static_cast<size_t>(state.range(0)));
  const uint32_t field[] = {0x0432, 0x0430, 0x0442, 0x0441, 0x043E, 0x043D, 0};
  FoldedText text = folded_field(field, 6);  // "ватсон"
  for (auto _ : state) {
    SearchHit hit =
        FoldedScan(h.viewer.doc, text).search(0, h.viewer.doc.line_address(0));
    benchmark::DoNotOptimize(hit);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          h.viewer.doc.text_length());
}
BENCHMARK(BM_FindUtf8ThroughTheWholeText)
    ->Arg(kSizes[1])
    ->Arg(kSizes[3])
    ->Unit(benchmark::kMillisecond);

// docbind's conversion of UTF-8 input to code page 437 text, alone.
void BM_ConvertUtf8Input(benchmark::State& state) {
  const Bytes input = utf8_document(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    Converted text = document_text(input, {});
    benchmark::DoNotOptimize(text.bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_ConvertUtf8Input)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Arg(kSizes[2])
    ->Arg(kSizes[3])
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace docview::testing
