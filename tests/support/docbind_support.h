// SPDX-License-Identifier: MIT
// Helpers shared by the docbind tests: bytes from strings, files in a
// scratch folder of each test's own, the command run in memory.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "binding/text_convert.h"
#include "docbind/command_line.h"

namespace docview::testing {

inline Bytes bytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

inline std::string text(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

inline Bytes file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// `lines` lines whose text, CR LF included, makes `text_bytes` bytes.
inline Bytes document_of(size_t lines, size_t text_bytes) {
  Bytes text;
  size_t body = text_bytes - 2 * lines;
  for (size_t i = 0; i < lines; ++i) {
    size_t length = body / lines + (i < body % lines ? 1 : 0);
    text.insert(text.end(), length, 'x');
    text.push_back('\r');
    text.push_back('\n');
  }
  return text;
}

// A scratch folder for one test, removed afterwards.
struct Scratch {
  Scratch() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "docbind.XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string put(const std::string& name, const std::string& content) {
    std::ofstream(dir / name, std::ios::binary) << content;
    return path(name);
  }
  std::string path(const std::string& name) const {
    return (dir / name).string();
  }
  size_t entries() const {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(dir), {}));
  }
  std::filesystem::path dir;
};

// What one run of docbind gave.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// docbind with these arguments, carrying `viewer`, `dos`, `page` and the
// Windows program `windows`.
inline Outcome docbind(const std::vector<std::string>& args,
                       const Bytes& viewer = {},
                       const ViewerProgram& dos = {},
                       const PageTemplate& page = {},
                       const ViewerProgram& windows = {}) {
  std::ostringstream out;
  std::ostringstream err;
  int status = run_docbind(args, {viewer.data(), viewer.size()}, out, err, dos,
                           page, windows);
  return {status, out.str(), err.str()};
}

}  // namespace docview::testing
