// SPDX-License-Identifier: MIT
// Text as a reader sees it, for a UTF-8 document: code points read from
// UTF-8, grapheme clusters (Unicode's extended clusters), their width in
// cells, and the simple case mappings Find uses. The data is generated at
// build time (text/unicode_tables_gen.cpp), so every build that shows a
// UTF-8 document shares this one reading and links no library for it.
//
// A text is anything with `uint8_t at(Index) const`, as in markup.h.
#pragma once

#include <stdint.h>

#include "unicode_tables.h"

namespace docview::unicode {

inline constexpr uint32_t kReplacement = 0xFFFD;
inline constexpr uint32_t kZeroWidthJoiner = 0x200D;
inline constexpr uint32_t kEmojiPresentation = 0xFE0F;  // VS16

// A code point and the bytes it took. A byte that starts no well-formed
// sequence reads as U+FFFD of one byte, so every byte is read once.
struct Decoded {
  uint32_t code_point;
  uint8_t length;
};

template <class Text, class Index>
Decoded decode(const Text& text, Index p) {
  uint8_t b = text.at(p);
  if (b < 0x80) {
    return {b, 1};
  }
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (more < 0 || b > 0xF4 || b == 0xC0 || b == 0xC1) {
    return {kReplacement, 1};
  }
  uint32_t c = static_cast<uint32_t>(b & (0x3F >> more));
  for (int i = 1; i <= more; ++i) {
    uint8_t n = text.at(static_cast<Index>(p + static_cast<Index>(i)));
    if ((n & 0xC0) != 0x80) {
      return {kReplacement, 1};
    }
    c = c << 6 | (n & 0x3Fu);
  }
  static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return {kReplacement, 1};
  }
  return {c, static_cast<uint8_t>(more + 1)};
}

// Up to four bytes of c in UTF-8 at out; the count written.
inline int encode(uint32_t c, uint8_t* out) {
  if (c < 0x80) {
    out[0] = static_cast<uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | c >> 6);
    out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | c >> 12);
    out[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | c >> 18);
  out[1] = static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 4;
}

// The grapheme break classes, numbered as the generator writes them.
enum class Grapheme : uint8_t {
  other,
  cr,
  lf,
  control,
  extend,
  l,
  v,
  t,
  lv,
  lvt,
  regional,
  spacing_mark,
  prepend,
  zwj,
  pictographic,
};

inline uint8_t properties(uint32_t c) {
  if (c > 0x10FFFF) {
    c = kReplacement;
  }
  using namespace unicode_tables;
  uint32_t block = kBlockIndex[c >> kBlockShift];
  return kBlocks[(block << kBlockShift) | (c & ((1u << kBlockShift) - 1))];
}

inline Grapheme grapheme_class(uint32_t c) {
  return static_cast<Grapheme>(properties(c) & 0x0F);
}

// Cells a code point takes alone: East Asian Wide and Fullwidth and emoji
// presentation two, marks and format characters none, all else (the
// ambiguous ones too) one.
inline int code_point_width(uint32_t c) {
  return properties(c) >> 4;
}

// Whether a cluster boundary lies between two code points, given what
// came before in the cluster: the extended grapheme cluster rules.
struct ClusterState {
  Grapheme last = Grapheme::other;
  bool pictographic_run = false;  // ExtPict Extend* so far
  bool zwj_after_pictographic = false;
  int regional_count = 0;  // regional indicators in a row

  void start(Grapheme g) {
    last = g;
    pictographic_run = g == Grapheme::pictographic;
    zwj_after_pictographic = false;
    regional_count = g == Grapheme::regional ? 1 : 0;
  }

  // True when `next` starts a new cluster; the state then holds `next`.
  bool breaks_before(Grapheme next) {
    bool joined = joins(next);
    if (!joined) {
      start(next);
      return true;
    }
    zwj_after_pictographic = pictographic_run && next == Grapheme::zwj;
    pictographic_run = (pictographic_run && next == Grapheme::extend) ||
                       next == Grapheme::pictographic;
    regional_count = next == Grapheme::regional ? regional_count + 1 : 0;
    last = next;
    return false;
  }

 private:
  bool joins(Grapheme next) const {
    using G = Grapheme;
    if (last == G::cr && next == G::lf) {
      return true;
    }
    if (last == G::cr || last == G::lf || last == G::control || next == G::cr ||
        next == G::lf || next == G::control) {
      return false;
    }
    if (last == G::l &&
        (next == G::l || next == G::v || next == G::lv || next == G::lvt)) {
      return true;
    }
    if ((last == G::lv || last == G::v) && (next == G::v || next == G::t)) {
      return true;
    }
    if ((last == G::lvt || last == G::t) && next == G::t) {
      return true;
    }
    if (next == G::extend || next == G::zwj || next == G::spacing_mark ||
        last == G::prepend) {
      return true;
    }
    if (last == G::zwj && next == G::pictographic) {
      return zwj_after_pictographic;
    }
    if (last == G::regional && next == G::regional) {
      return regional_count % 2 == 1;
    }
    return false;
  }
};

// One cluster as the screen takes it.
struct Cluster {
  uint32_t length;  // bytes
  uint32_t first;   // its first code point
  uint8_t width;    // cells: 0, 1 or 2
  bool single;      // one code point, held whole in `first`
  bool disputed;    // terminals disagree on its width
};

// The cluster that starts at p, ending before `stop` (a line end or a
// markup tilde ends every cluster, so markup is read as the design reads
// it). Its width is its first code point's, widened to two by VS16 after
// a pictograph and for a flag (two regional indicators); a cluster that
// begins with a mark takes one cell.
template <class Text, class Index>
Cluster read_cluster(const Text& text, Index p) {
  Decoded d = decode(text, p);
  Grapheme g = grapheme_class(d.code_point);
  ClusterState state;
  state.start(g);
  Cluster cluster{d.length, d.code_point,
                  static_cast<uint8_t>(code_point_width(d.code_point)), true,
                  false};
  if (cluster.width == 0 && g != Grapheme::control) {
    cluster.width = 1;
    cluster.disputed = true;
  }
  if (d.code_point == 0x0D || d.code_point == 0x0A) {
    return cluster;
  }
  for (;;) {
    Index q = static_cast<Index>(p + static_cast<Index>(cluster.length));
    uint8_t b = text.at(q);
    if (b == 0x0D || b == 0x0A || b == '~') {
      return cluster;
    }
    Decoded n = decode(text, q);
    Grapheme ng = grapheme_class(n.code_point);
    if (state.breaks_before(ng)) {
      return cluster;
    }
    cluster.length += n.length;
    cluster.single = false;
    if (n.code_point == kEmojiPresentation && g == Grapheme::pictographic) {
      cluster.width = 2;
    }
    if (ng == Grapheme::regional && g == Grapheme::regional) {
      cluster.width = 2;
    }
    if (g == Grapheme::pictographic || g == Grapheme::regional ||
        n.code_point == kZeroWidthJoiner ||
        n.code_point == kEmojiPresentation) {
      cluster.disputed = true;
    }
  }
}

// Where c is a key of a sorted pair table, or -1.
template <unsigned N>
int key_index(const uint32_t (&table)[N][2], uint32_t c) {
  int low = 0;
  int high = static_cast<int>(N) - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    if (table[middle][0] == c) {
      return middle;
    }
    if (table[middle][0] < c) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}

// A pair table's mapping of c, or c itself.
template <unsigned N>
uint32_t mapped(const uint32_t (&table)[N][2], uint32_t c) {
  int at = key_index(table, c);
  return at < 0 ? c : table[at][1];
}

// Unicode's simple case folding (CaseFolding.txt, statuses C and S).
inline uint32_t simple_fold(uint32_t c) {
  if (c < 0x80) {
    return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  }
  return mapped(unicode_tables::kSimpleFold, c);
}

// Whether every code point that folds as c does is c's folding or its
// upper case, so that a scan may look for those two alone.
inline bool folds_from_two(uint32_t c) {
  return key_index(unicode_tables::kWiderFoldClasses, simple_fold(c)) < 0;
}

// Unicode's simple upper-case mapping (UnicodeData.txt).
inline uint32_t simple_upper(uint32_t c) {
  if (c < 0x80) {
    return c >= 'a' && c <= 'z' ? c - 0x20 : c;
  }
  return mapped(unicode_tables::kSimpleUpper, c);
}

}  // namespace docview::unicode
