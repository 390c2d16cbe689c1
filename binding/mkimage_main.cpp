// Build-time tool: turns a document and a title (UTF-8, or code page 437
// bytes) into the C++ source of a bound image.
//   docview-mkimage TITLE_FILE INPUT OUTPUT.cpp ARRAY_NAME
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "binding/image_builder.h"
#include "binding/text_convert.h"

namespace {

bool read_file(const char* path, docview::Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), {});
  return true;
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
  if (!read_file(argv[1], title_utf8) || !read_file(argv[2], text_utf8)) {
    std::fprintf(stderr, "docview-mkimage: cannot read %s or %s\n", argv[1],
                 argv[2]);
    return 1;
  }
  while (!title_utf8.empty() &&
         (title_utf8.back() == '\n' || title_utf8.back() == '\r')) {
    title_utf8.pop_back();
  }
  // The same reading as docbind's default, so the two never drift apart.
  Converted title = title_cells(title_utf8, Encoding::automatic);
  Converted text = document_text(text_utf8, Encoding::automatic, false);
  if (!title.ok || !text.ok) {
    const Converted& bad = title.ok ? text : title;
    std::fprintf(stderr, "docview-mkimage: %s: %s\n",
                 title.ok ? argv[2] : argv[1], bad.error.message.c_str());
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
