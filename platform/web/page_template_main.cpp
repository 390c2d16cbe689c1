// SPDX-License-Identifier: MIT
// Builds the web page's template at build time: the page with its script,
// the tables the script needs from the C++ sources (glyphs, the reverse
// glyph table for typed characters, the scan code at each browser key,
// the PC palette) and the viewer module, all inline. What stays open is
// the document's title and image, which docbind fills.
// It also writes the tables as JSON for the tests that type on the page.
//   docview-web-template PAGE.html SCRIPT.js MODULE.wasm OUTPUT.html
//   TABLES.json
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "console/pc_palette.h"
#include "platform/web/browser_key.h"
#include "platform/web/dom_codes.h"
#include "text/cp437.h"
#include "text/page_fill.h"

namespace {

bool write_all(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "docview-web-template: cannot write " << path << "\n";
  }
  return static_cast<bool>(out);
}

bool read_all(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  out.assign(std::istreambuf_iterator<char>(in), {});
  return static_cast<bool>(in) || in.eof();
}

// Appends each part, numbers as decimal. (Built by += alone: GCC 12 at
// -O3 warns falsely on chains of string operator+.)
void put(std::string&) {}
template <class T, class... Rest>
void put(std::string& out, const T& first, const Rest&... rest) {
  if constexpr (std::is_integral_v<T>) {
    out += std::to_string(first);
  } else {
    out += first;
  }
  put(out, rest...);
}

// Drops the separator after the last item.
void end_list(std::string& json, size_t separator) {
  json.resize(json.size() - separator);
}

void put_glyphs(std::string& json) {
  put(json, "[");
  for (int b = 0; b < 256; ++b) {
    put(json, b % 16 == 0 ? "\n      " : " ", docview::kCp437Glyphs[b], ",");
  }
  end_list(json, 1);
  put(json, "\n    ]");
}

void put_key(std::string& json, docview::Key k) {
  put(json, ", [", k.scan, ", ", k.ch, "]");
}

// What the page's script needs.
std::string page_tables() {
  std::string json = "{\n    \"glyphs\": ";
  put_glyphs(json);
  // What a typed character beyond ASCII is in code page 437, the glyphs'
  // other forms included.
  put(json, ",\n    \"typed\": [");
  int pairs = 0;
  for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
    std::optional<uint8_t> b = docview::cp437_from_unicode(c);
    if (b && *b >= 0x80) {
      put(json, pairs++ % 8 == 0 ? "\n      [" : " [", c, ", ", *b, "],");
    }
  }
  end_list(json, 1);
  put(json, "\n    ],\n    \"domCodes\": {");
  for (const docview::DomCode& d : docview::kDomCodes) {
    put(json, "\n      \"", d.code, "\": ", d.scan, ",");
  }
  end_list(json, 1);
  put(json, "\n    }\n  }");
  return json;
}

// What a test that types on the page needs to know of the keyboard: the
// glyphs, the browser's keys in table order, the key table's rows as
// [scan, plain, shift, ctrl, alt, numlock], and the palette.
std::string keyboard_tables() {
  std::string json = "{\n    \"glyphs\": ";
  put_glyphs(json);
  put(json, ",\n    \"domCodes\": [");
  for (const docview::DomCode& d : docview::kDomCodes) {
    put(json, "\n      [\"", d.code, "\", ", d.scan, "],");
  }
  end_list(json, 1);
  put(json, "\n    ],\n    \"keyTable\": [");
  for (const docview::KeyRow& r : docview::kKeyTable) {
    put(json, "\n      [", r.scan);
    for (docview::Key k : {r.plain, r.shift, r.ctrl, r.alt, r.numlock}) {
      put_key(json, k);
    }
    put(json, "],");
  }
  end_list(json, 1);
  put(json, "\n    ],\n    \"palette\": [");
  for (const docview::Rgb& c : docview::kPcPalette) {
    put(json, "[", c.red, ", ", c.green, ", ", c.blue, "], ");
  }
  end_list(json, 2);
  put(json, "]\n}\n");
  return json;
}

std::string palette_css() {
  std::string css;
  for (int i = 0; i < 16; ++i) {
    const docview::Rgb& c = docview::kPcPalette[i];
    char rgb[32];
    std::snprintf(rgb, sizeof rgb, "rgb(%d, %d, %d)", c.red, c.green, c.blue);
    put(css, ".f", i, " { color: ", rgb, "; }\n");
    put(css, ".b", i, " { background-color: ", rgb, "; }\n");
  }
  return css;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: docview-web-template PAGE SCRIPT MODULE OUTPUT "
                 "TABLES\n";
    return 2;
  }
  std::string page;
  std::string script;
  std::string module;
  for (auto [path, text] :
       {std::pair{argv[1], &page}, std::pair{argv[2], &script},
        std::pair{argv[3], &module}}) {
    if (!read_all(path, *text)) {
      std::cerr << "docview-web-template: cannot read " << path << "\n";
      return 1;
    }
  }
  std::string filled = docview::fill_places(
      page,
      {{"SCRIPT", docview::fill_places(script, {{"TABLES", page_tables()}})},
       {"PALETTE", palette_css()},
       {"MODULE",
        docview::base64(reinterpret_cast<const uint8_t*>(module.data()),
                        module.size())}});
  return write_all(argv[4], filled) && write_all(argv[5], keyboard_tables())
             ? 0
             : 1;
}
