// A scratch directory for one test, removed afterwards, and whole files.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace docview::testing {

// Owns a uniquely named directory for its lifetime; put and path give full paths inside it, for
// file_bytes to read.
struct Scratch {
  Scratch() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "docview.XXXXXX");
    // mkdtemp fills in the X's in place, so pattern must be writable.
    dir = ::mkdtemp(pattern.data());
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string put(const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of this statement, before the path is returned.
    std::ofstream(dir / name, std::ios::binary) << content;
    return (dir / name).string();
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

inline std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, just as an empty file does.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace docview::testing
