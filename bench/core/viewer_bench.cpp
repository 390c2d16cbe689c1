// SPDX-License-Identifier: MIT
// How long the viewer takes for a full redraw and for a search that runs
// through a whole document of the built-in manual's size.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace docview::testing {
namespace {

std::vector<std::string> big_document() {
  std::vector<std::string> lines;
  for (int i = 0; i < 750; ++i) {
    lines.push_back("~1E" + std::to_string(i) + "~1F " + std::string(60, 'x'));
  }
  return lines;
}

void BM_FullRedraw(benchmark::State& state) {
  Harness h(big_document());
  reset_status_line(h.viewer);
  for (auto _ : state) {
    draw_title(h.viewer);
    draw_page(h.viewer);
    draw_status(h.viewer);
    benchmark::DoNotOptimize(h.console.cell(1, 0));
  }
}
BENCHMARK(BM_FullRedraw);

void BM_SearchWholeDocument(benchmark::State& state) {
  Harness h(big_document());
  const char pattern[] = "NOT THERE";
  for (int i = 0; pattern[i]; ++i) {
    h.viewer.search_field.text[i] = static_cast<uint8_t>(pattern[i]);
  }
  h.viewer.search_length = 9;
  for (auto _ : state) {
    SearchHit hit = search_text(h.viewer.doc, h.viewer.search_field,
                                h.viewer.search_length, 0, 1);
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_SearchWholeDocument);

}  // namespace
}  // namespace docview::testing
