// SPDX-License-Identifier: MIT
// How long docbind takes to render Markdown: this repository's README, and
// a README three times its size (more than one image holds), parsed and
// rendered, then also converted to code page 437 as a bind does.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "binding/markdown.h"

namespace docview {
namespace {

std::string readme(int copies) {
  std::ifstream in(DOCVIEW_SOURCE_DIR "/README.md", std::ios::binary);
  std::string one(std::istreambuf_iterator<char>(in), {});
  std::string text;
  for (int i = 0; i < copies; ++i) {
    text += one + "\n";
  }
  return text;
}

void BM_RenderMarkdown(benchmark::State& state) {
  const std::string text = readme(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    RenderedMarkdown r = render_markdown(text);
    benchmark::DoNotOptimize(r.text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RenderMarkdown)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_MarkdownDocument(benchmark::State& state) {
  const std::string text = readme(1);
  const Bytes input(text.begin(), text.end());
  for (auto _ : state) {
    MarkdownDocument d = markdown_document(input, TextOptions{});
    benchmark::DoNotOptimize(d.text.bytes.data());
  }
}
BENCHMARK(BM_MarkdownDocument)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace docview
