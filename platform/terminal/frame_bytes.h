// SPDX-License-Identifier: MIT
// Where a frame's bytes go: into a buffer that only grows (a frame
// allocates nothing once one as large has been sent), or only counted, so
// that the ways of drawing are weighed by the code that then writes the
// chosen one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_caps.h"

namespace docview::writer {

class FrameBuffer {
 public:
  void clear() { size_ = 0; }
  void append(const char* p, size_t n) {
    if (n != 0) {
      std::memcpy(room(n), p, n);
      size_ += n;
    }
  }
  // Room for n more bytes, to be written there and then kept.
  char* room(size_t n) {
    if (n > capacity_ - size_) {
      grow(n);
    }
    return data_.get() + size_;
  }
  void keep(size_t n) { size_ += n; }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  void grow(size_t n) {
    size_t capacity = std::max({capacity_ * 2, size_ + n, size_t{4096}});
    auto bigger = std::make_unique<char[]>(capacity);
    if (size_ != 0) {
      std::memcpy(bigger.get(), data_.get(), size_);
    }
    data_ = std::move(bigger);
    capacity_ = capacity;
  }
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

class ByteSink {
 public:
  ByteSink() = default;  // counts only
  explicit ByteSink(FrameBuffer& b) : b_(&b) {}
  void add(const char* p, size_t n) {
    n_ += n;
    if (b_ != nullptr) {
      b_->append(p, n);
    }
  }
  void add(const std::string& s) { add(s.data(), s.size()); }
  void add(char c) { add(&c, 1); }
  void cap(const TermCaps& caps, TermCaps::Param p, int a, int b = 0) {
    size_t n = caps.length(p, a, b);
    n_ += n;
    if (b_ != nullptr) {
      caps.write(p, b_->room(n), a, b);
      b_->keep(n);
    }
  }
  size_t size() const { return n_; }
  bool counting() const { return b_ == nullptr; }
  // Bytes counted elsewhere, for a sink that only counts.
  void add_count(size_t n) { n_ += n; }

 private:
  FrameBuffer* b_ = nullptr;
  size_t n_ = 0;
};

}  // namespace docview::writer
