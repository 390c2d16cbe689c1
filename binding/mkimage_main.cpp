// SPDX-License-Identifier: MIT
// Build-time tool: turns a document and a title (UTF-8, or code page 437
// bytes) into the C++ source of a bound image.
//   docview-mkimage TITLE_FILE INPUT OUTPUT.cpp ARRAY_NAME
#include <cstdio>
#include <fstream>
#include <string>

#include "binding/file_input.h"
#include "binding/image_builder.h"
#include "binding/text_convert.h"

namespace {

bool read_whole(const char* path, docview::Bytes& out) {
  docview::InputRead read = docview::read_input(path, docview::kLongestInput);
  if (read.status != docview::InputRead::Status::ok) {
    std::fprintf(stderr, "docview-mkimage: %s: %s\n", path,
                 read.status == docview::InputRead::Status::too_large
                     ? "too large"
                     : read.error.c_str());
    return false;
  }
  out = std::move(read.bytes);
  return true;
}

// Every problem of a conversion, one line each; false if there was any.
bool report(const char* path, const docview::Converted& converted) {
  for (const docview::Problem& p : converted.problems) {
    std::fprintf(stderr, "%serror: %s\n",
                 docview::place_prefix(path, p.place).c_str(),
                 docview::problem_message(p).c_str());
  }
  if (!converted.error.empty()) {
    std::fprintf(stderr, "docview-mkimage: %s: %s\n", path,
                 converted.error.c_str());
  }
  return converted.ok();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace docview;
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: docview-mkimage TITLE_FILE INPUT OUTPUT ARRAY\n");
    return 2;
  }
  Bytes title_utf8;
  Bytes text_utf8;
  if (!read_whole(argv[1], title_utf8) || !read_whole(argv[2], text_utf8)) {
    return 1;
  }
  while (!title_utf8.empty() &&
         (title_utf8.back() == '\n' || title_utf8.back() == '\r')) {
    title_utf8.pop_back();
  }
  // The same reading as docbind's default, so the two never drift apart.
  const TextOptions options;
  Converted title = title_cells(title_utf8, options);
  Converted text = document_text(text_utf8, options);
  if (!report(argv[1], title) || !report(argv[2], text)) {
    return 1;
  }
  ImageResult image = build_image(text.bytes, centred_title(title.bytes));
  if (!image.ok()) {
    std::fprintf(stderr, "docview-mkimage: %s: %s\n", argv[2],
                 image.error.c_str());
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << image_to_source(image.image, argv[4]);
  if (!out.flush()) {
    std::fprintf(stderr, "docview-mkimage: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
