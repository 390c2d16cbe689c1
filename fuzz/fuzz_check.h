// SPDX-License-Identifier: MIT
// Ends a fuzz run with a message when a property does not hold; libFuzzer
// then keeps the input that broke it, as it does for a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace docview::fuzz {

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "property failed: %s\n", what.c_str());
  std::abort();
}

inline void require(bool holds, const char* what) {
  if (!holds) {
    fail(what);
  }
}

}  // namespace docview::fuzz
