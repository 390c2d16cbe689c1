// SPDX-License-Identifier: MIT
// How checks show a key: {scan,ch} in hex, so a failing row reads.
#pragma once

#include <cstdio>
#include <ostream>

#include "console/key.h"

namespace docview {

inline void PrintTo(Key k, std::ostream* os) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "{%02X,%02X}", k.scan, k.ch);
  *os << buffer;
}

}  // namespace docview
