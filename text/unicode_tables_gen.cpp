// SPDX-License-Identifier: MIT
// Build-time tool: the Unicode properties the viewer core needs, as
// freestanding C++ data, so that the terminal, the page and the Windows
// program share one implementation and no viewer links a library for it.
//   unicode_tables_gen CaseFolding.txt UnicodeData.txt OUTPUT.h
//
// Widths and grapheme break classes come from utf8proc, simple case
// folding from CaseFolding.txt (statuses C and S) and the simple upper-case
// mapping from UnicodeData.txt: Debian's utf8proc and unicode-data carry
// the same Unicode version.

// GCC 12 at -O2 warns falsely of an overlong memcmp in the comparison of
// the map's vector keys; the vectors are whole.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif

#include <utf8proc.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The core's grapheme classes (document/unicode.h); utf8proc's own
// emoji classes fold into them as Unicode 11 and later define them.
enum Class : unsigned {
  kOther,
  kCR,
  kLF,
  kControl,
  kExtend,
  kL,
  kV,
  kT,
  kLV,
  kLVT,
  kRegional,
  kSpacingMark,
  kPrepend,
  kZWJ,
  kPictographic,
};

unsigned grapheme_class(utf8proc_int32_t c) {
  switch (utf8proc_get_property(c)->boundclass) {
    case UTF8PROC_BOUNDCLASS_CR:
      return kCR;
    case UTF8PROC_BOUNDCLASS_LF:
      return kLF;
    case UTF8PROC_BOUNDCLASS_CONTROL:
      return kControl;
    case UTF8PROC_BOUNDCLASS_EXTEND:
    case UTF8PROC_BOUNDCLASS_E_MODIFIER:
      return kExtend;
    case UTF8PROC_BOUNDCLASS_L:
      return kL;
    case UTF8PROC_BOUNDCLASS_V:
      return kV;
    case UTF8PROC_BOUNDCLASS_T:
      return kT;
    case UTF8PROC_BOUNDCLASS_LV:
      return kLV;
    case UTF8PROC_BOUNDCLASS_LVT:
      return kLVT;
    case UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR:
      return kRegional;
    case UTF8PROC_BOUNDCLASS_SPACINGMARK:
      return kSpacingMark;
    case UTF8PROC_BOUNDCLASS_PREPEND:
      return kPrepend;
    case UTF8PROC_BOUNDCLASS_ZWJ:
      return kZWJ;
    case UTF8PROC_BOUNDCLASS_E_BASE:
    case UTF8PROC_BOUNDCLASS_GLUE_AFTER_ZWJ:
    case UTF8PROC_BOUNDCLASS_E_BASE_GAZ:
    case UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC:
      return kPictographic;
    default:
      return kOther;
  }
}

// Cells on screen: utf8proc's width, with ambiguous characters narrow (as
// utf8proc has them) and anything it gives no width, but a mark or a
// format character, one cell.
unsigned cell_width(utf8proc_int32_t c) {
  int width = utf8proc_charwidth(c);
  if (width == 0) {
    utf8proc_category_t category = utf8proc_category(c);
    bool zero = category == UTF8PROC_CATEGORY_MN ||
                category == UTF8PROC_CATEGORY_ME ||
                category == UTF8PROC_CATEGORY_CF || grapheme_class(c) != kOther;
    return zero ? 0 : 1;
  }
  return width >= 2 ? 2 : 1;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line.substr(0, line.find('#')));
  while (std::getline(in, field, ';')) {
    size_t first = field.find_first_not_of(' ');
    size_t last = field.find_last_not_of(' ');
    fields.push_back(first == std::string::npos
                         ? ""
                         : field.substr(first, last - first + 1));
  }
  return fields;
}

bool read_pairs(const char* path,
                bool folding,
                std::map<unsigned long, unsigned long>& out) {
  std::ifstream in(path);
  if (!in) {
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = fields_of(line);
    if (folding) {
      if (f.size() >= 3 && (f[1] == "C" || f[1] == "S")) {
        out[std::stoul(f[0], nullptr, 16)] = std::stoul(f[2], nullptr, 16);
      }
    } else if (f.size() >= 13 && !f[12].empty()) {
      out[std::stoul(f[0], nullptr, 16)] = std::stoul(f[12], nullptr, 16);
    }
  }
  return true;
}

void put_pairs(std::FILE* out,
               const char* name,
               const std::map<unsigned long, unsigned long>& pairs) {
  std::fprintf(out, "inline constexpr uint32_t %s[][2] = {\n", name);
  int column = 0;
  for (const auto& [from, to] : pairs) {
    std::fprintf(out, "{0x%lX,0x%lX},%s", from, to,
                 ++column % 6 == 0 ? "\n" : "");
  }
  std::fprintf(out, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: unicode_tables_gen CaseFolding.txt UnicodeData.txt "
                 "OUTPUT.h\n");
    return 2;
  }
  std::map<unsigned long, unsigned long> fold;
  std::map<unsigned long, unsigned long> upper;
  if (!read_pairs(argv[1], true, fold) || !read_pairs(argv[2], false, upper)) {
    std::fprintf(stderr, "unicode_tables_gen: cannot read the data files\n");
    return 1;
  }
  // Two stages: a block number per 128 code points, then one byte per code
  // point (class in the low four bits, width above), blocks shared.
  constexpr unsigned kBlock = 128;
  constexpr unsigned kCodePoints = 0x110000;
  // Blocks keyed by their bytes as a string: GCC 12 at -O3 warns falsely
  // on comparing vectors.
  std::map<std::string, unsigned> blocks;
  std::vector<std::string> block_list;
  std::vector<unsigned> index;
  for (unsigned start = 0; start < kCodePoints; start += kBlock) {
    std::string block(kBlock, '\0');
    for (unsigned i = 0; i < kBlock; ++i) {
      auto c = static_cast<utf8proc_int32_t>(start + i);
      block[i] = static_cast<char>(grapheme_class(c) | cell_width(c) << 4);
    }
    auto [it, added] =
        blocks.emplace(block, static_cast<unsigned>(block_list.size()));
    if (added) {
      block_list.push_back(block);
    }
    index.push_back(it->second);
  }
  std::FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "unicode_tables_gen: cannot write %s\n", argv[3]);
    return 1;
  }
  std::fprintf(out,
               "// Generated by unicode_tables_gen from utf8proc %s (Unicode "
               "%s) and the\n// Unicode Character Database: do not edit.\n"
               "#pragma once\n#include <stdint.h>\n"
               "namespace docview::unicode_tables {\n"
               "inline constexpr unsigned kBlockShift = 7;\n",
               utf8proc_version(), utf8proc_unicode_version());
  std::fprintf(out, "inline constexpr uint16_t kBlockIndex[%zu] = {\n",
               index.size());
  for (size_t i = 0; i < index.size(); ++i) {
    std::fprintf(out, "%u,%s", index[i], i % 16 == 15 ? "\n" : "");
  }
  std::fprintf(out, "};\ninline constexpr uint8_t kBlocks[%zu] = {\n",
               block_list.size() * kBlock);
  for (const auto& block : block_list) {
    for (unsigned i = 0; i < kBlock; ++i) {
      std::fprintf(out, "%u,%s", static_cast<unsigned char>(block[i]),
                   i % 32 == 31 ? "\n" : "");
    }
  }
  std::fprintf(out, "};\n");
  put_pairs(out, "kSimpleFold", fold);
  put_pairs(out, "kSimpleUpper", upper);
  // The folded code points that some code point other than themselves and
  // their upper case folds to (k: K and the Kelvin sign): a search cannot
  // look for them by those two alone.
  std::map<unsigned long, unsigned long> wider;
  for (const auto& [from, to] : fold) {
    auto u = upper.find(to);
    unsigned long to_upper = u == upper.end() ? to : u->second;
    if (from != to && from != to_upper) {
      wider[to] = to;
    }
  }
  put_pairs(out, "kWiderFoldClasses", wider);
  std::fprintf(out, "}  // namespace docview::unicode_tables\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
