// SPDX-License-Identifier: MIT
// Small documents and a viewer over the memory console.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/image_builder.h"
#include "console/key.h"
#include "memory_console.h"
#include "recording_files.h"
#include "viewer/loop.h"
#include "viewer/viewer.h"

namespace docview::testing {

using TestDos = DosOnConsole<RecordingFiles, MemoryConsole>;
using TestViewer = Viewer<MemoryConsole, TestDos>;

// Lines joined with CR LF, each line ending with one.
inline Bytes lines_text(const std::vector<std::string>& lines) {
  Bytes text;
  for (const std::string& line : lines) {
    text.insert(text.end(), line.begin(), line.end());
    text.push_back('\r');
    text.push_back('\n');
  }
  return text;
}

// n lines "line 1" ... "line n".
inline std::vector<std::string> numbered_lines(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) {
    lines.push_back("line " + std::to_string(i));
  }
  return lines;
}

inline TitleRow title_of(const std::string& text) {
  return centred_title(Bytes(text.begin(), text.end()));
}

// The image of `text` under `title`, wide past 64 KB as docbind makes it
// for the terminal. A document that cannot form an image is a mistake in
// the test itself.
inline std::vector<uint8_t> image_of(const Bytes& text,
                                     const std::string& title = "") {
  ImageResult result = build_image(text, title_of(title), kImageLimit,
                                   ImageForms::small_or_wide);
  if (!result.ok()) {
    throw std::invalid_argument("test document: " + result.error);
  }
  return result.image;
}

// The image with its text form set to UTF-8, as docbind marks a document
// that code page 437 cannot hold.
inline std::vector<uint8_t> as_utf8_image(std::vector<uint8_t> image) {
  image[kTextFormAddress] = kTextFormUtf8;
  return image;
}

struct Harness {
  explicit Harness(const Bytes& text, const std::string& title = "Test title")
      : image(image_of(text, title)),
        viewer(console, dos, image_at(image.data())) {}
  // A UTF-8 document.
  struct Utf8 {};
  Harness(const std::vector<std::string>& lines, Utf8)
      : image(as_utf8_image(image_of(lines_text(lines), "Test title"))),
        viewer(console, dos, image_at(image.data())) {}
  explicit Harness(const std::vector<std::string>& lines,
                   const std::string& title = "Test title")
      : Harness(lines_text(lines), title) {}

  // Runs the viewer over the keys; the script ending closes the input.
  Exit run(const std::vector<Key>& keys) {
    console.push(keys);
    return run_viewer(viewer);
  }

  std::vector<uint8_t> image;
  MemoryConsole console;
  RecordingFiles files;
  TestDos dos{files, console};
  TestViewer viewer;
};

// Key helpers.
inline Key key_scan(uint8_t scan_code) {
  return Key{scan_code, 0};
}
inline const Key kUp{scan::kUp, 0};
inline const Key kDown{scan::kDown, 0};
inline const Key kLeft{scan::kLeft, 0};
inline const Key kRight{scan::kRight, 0};
inline const Key kPgUp{scan::kPgUp, 0};
inline const Key kPgDn{scan::kPgDn, 0};
inline const Key kHome{scan::kHome, 0};
inline const Key kEnd{scan::kEnd, 0};
inline const Key kIns{scan::kIns, 0};
inline const Key kDel{scan::kDel, 0};
inline const Key kEsc{scan::kEsc, chr::kEsc};
inline const Key kEnter{scan::kEnter, chr::kEnter};
inline const Key kBackspace{scan::kBackspace, chr::kBackspace};
inline Key fkey(int n) {
  return Key{static_cast<uint8_t>(scan::kF1 + n - 1), 0};
}

// The key a US keyboard gives for a printable ASCII character.
Key key_char(char c);
// Each character of text as its key.
std::vector<Key> type(const std::string& text);
// keys followed by more keys.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b);

}  // namespace docview::testing
