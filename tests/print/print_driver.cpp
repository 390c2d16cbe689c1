// SPDX-License-Identifier: MIT
// Runs the viewer's print command over the native file and printer
// services, with no terminal: T, the target's name, Enter, then Esc.
//   docview-print-driver DOCUMENT TITLE TARGET
// DOCUMENT holds code page 437 text with CR LF line ends, TITLE the title
// row's cells. Prints "opened" when the target could be opened, "refused"
// when it could not; the command itself reports nothing.
//   docview-print-driver --as-printed FILE
// writes FILE's code page 437 bytes as the printer is sent them, in UTF-8
// through the one glyph table, for the test to compare jobs with.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "binding/image_builder.h"
#include "console/cell_console.h"
#include "platform/host/host_files.h"
#include "platform/host/printer.h"
#include "text/cp437.h"
#include "viewer/loop.h"

namespace {

using docview::Key;

class ScriptConsole : public docview::CellConsole {
 public:
  explicit ScriptConsole(std::vector<Key> keys) : keys_(std::move(keys)) {}
  Key read_key() {
    return next_ < keys_.size() ? keys_[next_++] : docview::kInputClosedKey;
  }

 private:
  std::vector<Key> keys_;
  size_t next_ = 0;
};

// The native service, watched to tell whether the target opened.
struct WatchedFiles {
  docview::HostFiles& files;
  bool opened = false;

  int16_t create(const char* name) { return seen(files.create(name)); }
  int16_t open_read_write(const char* name) {
    return seen(files.open_read_write(name));
  }
  void write(int16_t handle, const uint8_t* data, uint32_t count) {
    files.write(handle, data, count);
  }
  void close(int16_t handle) { files.close(handle); }

  int16_t seen(int16_t handle) {
    opened = opened || handle >= 0;
    return handle;
  }
};

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--as-printed") {
    std::vector<uint8_t> bytes = read_file(argv[2]);
    std::string utf8 = docview::cp437_to_utf8(bytes.data(), bytes.size());
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // "utf8" after the target: the document's text is UTF-8, as docbind
  // binds one that code page 437 cannot hold.
  bool utf8 = argc == 5 && std::string(argv[4]) == "utf8";
  if (argc != 4 && !utf8) {
    std::fprintf(stderr, "usage: %s DOCUMENT TITLE TARGET [utf8]\n", argv[0]);
    return 2;
  }
  docview::TitleRow title = docview::centred_title(read_file(argv[2]));
  docview::ImageResult built = docview::build_image(read_file(argv[1]), title);
  if (!built.ok()) {
    std::fprintf(stderr, "%s\n", built.error.c_str());
    return 2;
  }
  if (utf8) {
    built.image[docview::kTextFormAddress] = docview::kTextFormUtf8;
  }
  std::vector<Key> keys = {{docview::scan::kT, 't'}};
  for (const char* p = argv[3]; *p != '\0'; ++p) {
    keys.push_back({0, static_cast<uint8_t>(*p)});
  }
  keys.push_back({docview::scan::kEnter, docview::chr::kEnter});
  keys.push_back({docview::scan::kEsc, docview::chr::kEsc});

  ScriptConsole console(keys);
  docview::HostFiles files(docview::title_row_text(title.data(), title.size()));
  files.set_utf8_text(utf8);
  WatchedFiles watched{files};
  docview::DosOnConsole<WatchedFiles, ScriptConsole> dos{watched, console};
  docview::Viewer<ScriptConsole, decltype(dos)> viewer(
      console, dos, docview::image_at(built.image.data()));
  if (docview::run_viewer(viewer) != docview::Exit::quit) {
    std::fprintf(stderr, "the viewer did not end on Esc\n");
    return 1;
  }
  std::puts(watched.opened ? "opened" : "refused");
  return 0;
}
