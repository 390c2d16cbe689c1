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
#include <string>
#include <vector>

#include "cp437/cp437.h"
#include "platform/pc_palette.h"
#include "platform/web/browser_key.h"
#include "platform/web/dom_codes.h"
#include "platform/web/page_fill.h"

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

std::string glyphs_json() {
  std::string json = "[";
  for (int b = 0; b < 256; ++b) {
    json += (b % 16 == 0 ? "\n      " : " ") +
            std::to_string(docview::kCp437Glyphs[b]) + ",";
  }
  json.pop_back();
  return json + "\n    ]";
}

std::string key_json(docview::Key k) {
  return "[" + std::to_string(k.scan) + ", " + std::to_string(k.ch) + "]";
}

// What the page's script needs.
std::string page_tables() {
  std::string json = "{\n    \"glyphs\": " + glyphs_json();
  // What a typed character beyond ASCII is in code page 437, the glyphs'
  // other forms included.
  json += ",\n    \"typed\": [";
  int pairs = 0;
  for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
    std::optional<uint8_t> b = docview::cp437_from_unicode(c);
    if (b && *b >= 0x80) {
      json += (pairs++ % 8 == 0 ? "\n      [" : " [") + std::to_string(c) +
              ", " + std::to_string(*b) + "],";
    }
  }
  json.pop_back();
  json += "\n    ],\n    \"domCodes\": {";
  for (const docview::DomCode& d : docview::kDomCodes) {
    json += std::string("\n      \"") + d.code +
            "\": " + std::to_string(d.scan) + ",";
  }
  json.pop_back();
  return json + "\n    }\n  }";
}

// What a test that types on the page needs to know of the keyboard: the
// glyphs, the browser's keys in table order, the key table's rows as
// [scan, plain, shift, ctrl, alt, numlock], and the palette.
std::string keyboard_tables() {
  std::string json = "{\n    \"glyphs\": " + glyphs_json();
  json += ",\n    \"domCodes\": [";
  for (const docview::DomCode& d : docview::kDomCodes) {
    json += std::string("\n      [\"") + d.code + "\", " +
            std::to_string(d.scan) + "],";
  }
  json.pop_back();
  json += "\n    ],\n    \"keyTable\": [";
  for (const docview::KeyRow& r : docview::kKeyTable) {
    json += "\n      [" + std::to_string(r.scan) + ", " + key_json(r.plain) +
            ", " + key_json(r.shift) + ", " + key_json(r.ctrl) + ", " +
            key_json(r.alt) + ", " + key_json(r.numlock) + "],";
  }
  json.pop_back();
  json += "\n    ],\n    \"palette\": [";
  for (const docview::Rgb& c : docview::kPcPalette) {
    json += "[" + std::to_string(c.red) + ", " + std::to_string(c.green) +
            ", " + std::to_string(c.blue) + "], ";
  }
  json.resize(json.size() - 2);
  return json + "]\n}\n";
}

std::string palette_css() {
  std::string css;
  for (int i = 0; i < 16; ++i) {
    const docview::Rgb& c = docview::kPcPalette[i];
    char rgb[32];
    std::snprintf(rgb, sizeof rgb, "rgb(%d, %d, %d)", c.red, c.green, c.blue);
    css += ".f" + std::to_string(i) + " { color: " + rgb + "; }\n";
    css += ".b" + std::to_string(i) + " { background-color: " + rgb + "; }\n";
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
