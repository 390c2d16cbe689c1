// SPDX-License-Identifier: MIT
// The library's evaluation of a terminfo string, for tests that hold the
// terminal layer's own formatting against it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/terminal/terminfo_format.h"

extern "C" {
#include <unibilium.h>
}

namespace docview::testing {

// `cap` with parameters p1 and p2, padding as the terminal layer wants it.
inline std::string by_library(const char* cap,
                              int p1,
                              int p2,
                              const TerminfoPadding& padding = {}) {
  struct Out {
    std::string text;
    TerminfoPadding padding;
  } out{{}, padding};
  unibi_var_t dynamic[26] = {};
  unibi_var_t fixed[26] = {};
  unibi_var_t params[9] = {};
  params[0] = unibi_var_from_num(p1);
  params[1] = unibi_var_from_num(p2);
  unibi_format(
      dynamic, fixed, cap, params,
      [](void* ctx, const char* b, size_t n) {
        static_cast<Out*>(ctx)->text.append(b, n);
      },
      &out,
      [](void* ctx, size_t delay, int, int force) {
        Out* o = static_cast<Out*>(ctx);
        const TerminfoPadding& p = o->padding;
        if ((p.xon && force == 0) || p.baud < p.padding_baud) {
          return;
        }
        o->text.append(
            (delay * static_cast<size_t>(p.baud) / 10 + 9999) / 10000, p.pad);
      },
      &out);
  return out.text;
}

}  // namespace docview::testing
