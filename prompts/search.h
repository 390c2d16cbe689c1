// SPDX-License-Identifier: MIT
// Find, Cont and the section keys: one wrap-around traversal of the lines
// with two line tests.
#pragma once

#include <stdint.h>

#include "display/display.h"
#include "document/byte_scan.h"
#include "document/document_image.h"
#include "document/markup.h"
#include "prompts/field_editor.h"
#include "prompts/point_field.h"
#include "prompts/prompt.h"
#include "viewer/viewer.h"

namespace docview {

inline constexpr char kFindPrompt[] =
    "Enter string:"
    "                                                                  ";
inline constexpr uint8_t kFindFieldColumn = 15;
// The prompt covers the status row up to its last column.
static_assert(sizeof kFindPrompt - 1 == kLastColumn);

struct LineHit {
  bool found;
  Number position;  // raw bytes from the line's first byte
};

struct SearchHit {
  bool found;
  Number line;
  Number position;
};

// What a line test looks for: a search text, or an anchor character.
struct SearchTarget {
  const uint8_t* pattern;
  Number length;
  uint8_t anchor;
};

// A plain function, so the one traversal serves both tests.
using LineTest = LineHit (*)(const DocumentImage& doc,
                             Address line,
                             Address p,
                             const SearchTarget& target);

// Lines end only at CR here: a lone LF is run over.
inline LineHit match_in_line(const DocumentImage& doc,
                             Address line,
                             Address p,
                             const SearchTarget& target) {
  const uint8_t* pattern = target.pattern;
  for (;;) {
    uint8_t b = doc.at(p++);
    if (b == kCR) {
      return {false, 0};
    }
    if (ascii_upper(b) != pattern[0]) {
      continue;
    }
    Address q = p;
    int i = 1;
    for (; i < target.length; ++i) {
      uint8_t c = doc.at(q++);
      if (c == kCR) {
        return {false, 0};
      }
      if (ascii_upper(c) != pattern[i]) {
        break;
      }
    }
    if (i >= target.length) {
      return {true, static_cast<Number>(static_cast<Address>(p - 1 - line))};
    }
  }
}

inline LineHit find_anchor_in_line(const DocumentImage& doc,
                                   Address line,
                                   Address p,
                                   const SearchTarget& target) {
  for (;;) {
    AnchorMarker marker = next_anchor(doc, p);
    if (!marker.found) {
      return {false, 0};
    }
    if (marker.character == target.anchor) {
      return {true, static_cast<Number>(static_cast<Address>(p - line))};
    }
    // The anchor character is looked at again, so a tilde there starts a
    // code of its own.
    p = static_cast<Address>(p + 2);
  }
}

// False when a CR comes before `position`: the start lies beyond the end.
inline bool reaches(const DocumentImage& doc, Address start, int position) {
  for (int i = 0; i < position; ++i) {
    if (doc.at(static_cast<Address>(start + static_cast<Address>(i))) == kCR) {
      return false;
    }
  }
  return true;
}

// One walk over the lines: line S from position s, the lines after it from
// their start, then, wrapped round, lines 0 to S (to the last line when S
// lies beyond it), which finds a hit before s in line S.
inline SearchHit search_lines(const DocumentImage& doc,
                              Number S,
                              Number s,
                              LineTest test,
                              const SearchTarget& target) {
  const int last = doc.entry_count() - 2;
  const int wrap_end = S > last ? last : S;
  bool wrapped = false;
  int position = s;
  for (int line = S;; ++line, position = 0) {
    if (line > last && !wrapped) {
      wrapped = true;
      line = 0;
      position = 0;  // a start beyond the last line searches none from s
    }
    if (wrapped && line > wrap_end) {
      return {false, 0, 0};
    }
    if (line < 0) {
      continue;  // only a start before line 0 gets here
    }
    Address start = doc.line_address(static_cast<Number>(line));
    if (!reaches(doc, start, position)) {
      continue;
    }
    LineHit hit = test(
        doc, start,
        static_cast<Address>(start + static_cast<Address>(position)), target);
    if (hit.found) {
      return {true, static_cast<Number>(line), hit.position};
    }
  }
}

// Find over a document of any size: the same hits as search_lines with
// match_in_line, found by scanning the whole text a block at a time for
// the pattern's rarest byte; only a candidate that matches in full is
// placed in its line, from the line table, and held to the line rules.
class TextScan {
 public:
  TextScan(const DocumentImage& doc, const uint8_t* pattern, Number length)
      : doc_(doc), base_(doc.bytes), pattern_(pattern), length_(length) {
    // The rarest pair of neighbouring bytes, or the one byte of a short
    // pattern, is what the scan looks for.
    pair_ = length >= 2;
    Number best = 0;
    for (Number i = 1; i + (pair_ ? 1 : 0) < length; ++i) {
      if (commonness(i) < commonness(best)) {
        best = i;
      }
    }
    key_at_ = static_cast<Address>(best);
    none_ = !folded(pattern[best], key_[0]) ||
            (pair_ && !folded(pattern[best + 1], key_[1]));
    scanner_ = ByteScanner(key_[0], key_[1], pair_);
  }

  // search_lines' order: line S from s, the lines after it, then lines 0
  // to S (to the last line when S lies beyond it).
  SearchHit search(Number S, Number s) const {
    const Number last = static_cast<Number>(doc_.entry_count() - 2);
    if (none_) {
      return {false, 0, 0};
    }
    if (S <= last) {
      const Address start = doc_.line_address(S);
      const Address from = start + static_cast<Address>(s);
      // A start beyond the line's first CR searches none of it.
      const bool reaches = first_cr(start, doc_.line_address(S + 1)) >= from;
      if (reaches || S < last) {
        SearchHit hit = reaches ? scan(S, from, last)
                                : scan(S + 1, doc_.line_address(S + 1), last);
        if (hit.found) {
          return hit;
        }
      }
    }
    return scan(0, doc_.line_address(0), S < last ? S : last);
  }

 private:
  int commonness(Number i) const {
    return byte_commonness(pattern_[i]) +
           (pair_ ? byte_commonness(pattern_[i + 1]) : 0);
  }

  // The bytes that match pattern byte c once upper-cased: a lower-case
  // letter in the pattern matches none.
  static bool folded(uint8_t c, uint8_t (&bytes)[2]) {
    bytes[0] = c;
    bytes[1] = c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 0x20) : c;
    return !(c >= 'a' && c <= 'z');
  }

  Address first_cr(Address from, Address end) const {
    return static_cast<Address>(
        find_either(base_ + from, base_ + end, kCR, kCR) - base_);
  }

  // The line of lines [low, high] that holds address a.
  Number line_of(Address a, Number low, Number high) const {
    while (low < high) {
      Number middle = low + (high - low + 1) / 2;
      if (doc_.line_address(middle) <= a) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  }

  // The whole pattern from h; a CR ends the line with no hit.
  bool matches_at(Address h) const {
    for (Number i = 0; i < length_; ++i) {
      uint8_t c = base_[h + static_cast<Address>(i)];
      if (c == kCR || ascii_upper(c) != pattern_[i]) {
        return false;
      }
    }
    return true;
  }

  // The first hit from address `from`, in line `first`, to the end of line
  // `end_line`. Lines end only at CR here, so a line's search stops at its
  // first CR, even a lone one.
  SearchHit scan(Number first, Address from, Number end_line) const {
    const uint8_t* stop = base_ + doc_.line_address(end_line + 1);
    for (const uint8_t* p = base_ + from + key_at_;; ++p) {
      p = scanner_.find(p, stop);
      if (p >= stop) {
        return {false, 0, 0};
      }
      const Address h = static_cast<Address>(p - base_) - key_at_;
      if (!matches_at(h)) {
        continue;
      }
      const Number line = line_of(h, first, end_line);
      const Address start = doc_.line_address(line);
      const Address next = doc_.line_address(line + 1);
      if (first_cr(start, next) > h) {
        return {true, line, static_cast<Number>(h - start)};
      }
      p = base_ + next + key_at_ - 1;  // a lone CR ended this line's search
    }
  }

  const DocumentImage& doc_;
  const uint8_t* base_;
  const uint8_t* pattern_;
  Number length_;
  bool pair_;
  Address key_at_;
  uint8_t key_[2][2] = {};  // the bytes each key byte matches
  bool none_;
  ByteScanner scanner_{key_[0], key_[1], false};
};

// The section keys over a document of any size: the same hits as
// search_lines with find_anchor_in_line. Every marker "~#c" shows as the
// pair "~#" followed by c, so the scan looks for those a block at a time;
// whether one is a marker is read by walking its line as the line test
// walks it, since a tilde before it may pair with its own.
class AnchorScan {
 public:
  AnchorScan(const DocumentImage& doc, uint8_t anchor)
      : doc_(doc), base_(doc.bytes), anchor_(anchor) {}

  SearchHit search(Number S, Number s) const {
    const Number last = static_cast<Number>(doc_.entry_count() - 2);
    if (S <= last) {
      const Address start = doc_.line_address(S);
      const Address from = start + static_cast<Address>(s);
      const Address next = doc_.line_address(S + 1);
      // A start beyond the line's first CR searches none of it.
      const bool reaches =
          find_either(base_ + start, base_ + next, kCR, kCR) >= base_ + from;
      if (reaches || S < last) {
        SearchHit hit = reaches ? scan(S, from, last) : scan(S + 1, next, last);
        if (hit.found) {
          return hit;
        }
      }
    }
    return scan(0, doc_.line_address(0), S < last ? S : last);
  }

 private:
  enum class Walk : uint8_t { marker, not_marker, line_ended };

  // Walks from `from` as find_anchor_in_line does, up to the pair at h.
  Walk walk_to(Address from, Address h) const {
    Address p = from;
    for (;;) {
      AnchorMarker marker = next_anchor(doc_, p);
      if (!marker.found) {
        return Walk::line_ended;
      }
      if (p == h) {
        return Walk::marker;
      }
      if (p > h) {
        return Walk::not_marker;  // h's tilde was read as part of a pair
      }
      p = static_cast<Address>(p + 2);
    }
  }

  Number line_of(Address a, Number low, Number high) const {
    while (low < high) {
      Number middle = low + (high - low + 1) / 2;
      if (doc_.line_address(middle) <= a) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  }

  // The first marker from `from`, in line `first`, to the end of line
  // `end_line`; the walk of line `first` starts at `from`.
  SearchHit scan(Number first, Address from, Number end_line) const {
    const uint8_t* stop = base_ + doc_.line_address(end_line + 1);
    for (const uint8_t* p = base_ + from;; ++p) {
      p = scanner_.find(p, stop);
      if (p >= stop) {
        return {false, 0, 0};
      }
      const Address h = static_cast<Address>(p - base_);
      if (base_[h + 2] != anchor_) {
        continue;
      }
      const Number line = line_of(h, first, end_line);
      const Address start = doc_.line_address(line);
      switch (walk_to(line == first && from > start ? from : start, h)) {
        case Walk::marker:
          return {true, line, static_cast<Number>(h - start)};
        case Walk::not_marker:
          continue;
        case Walk::line_ended:
          p = base_ + doc_.line_address(line + 1) - 1;
          continue;
      }
    }
  }

  static constexpr uint8_t kTildes[2] = {kTilde, kTilde};
  static constexpr uint8_t kMarks[2] = {kAnchorMark, kAnchorMark};

  const DocumentImage& doc_;
  const uint8_t* base_;
  uint8_t anchor_;
  ByteScanner scanner_{kTildes, kMarks, true};
};

// The text of the last Find, as it stands in the field now.
inline SearchHit search_text(const DocumentImage& doc,
                             const InputField& field,
                             Number length,
                             Number S,
                             Number s) {
  if constexpr (kWideWords) {
    return TextScan(doc, field.text, length).search(S, s);
  } else {
    return search_lines(doc, S, s, match_in_line, {field.text, length, 0});
  }
}

// A hit puts its line on the first text row.
template <ViewerContext V>
Next show_text_hit(V& v, SearchHit hit) {
  if (hit.found) {
    v.view.column_offset = 0;
    v.view.top_line = hit.line;
  }
  return Next::redraw_all;
}

#if !defined(DOCVIEW_WORD_16) && !defined(DOCVIEW_CELLS_8)
// The folded code points of the field's text, and how many.
struct FoldedText {
  uint32_t points[kFieldMaxCapacity];
  int length = 0;
};

inline FoldedText folded_field(const uint32_t* cells, int length) {
  FoldedText out;
  for (int i = 0; i < length; ++i) {
    if (cells[i] != kFieldTail) {
      out.points[out.length++] = unicode::simple_fold(cells[i]);
    }
  }
  return out;
}

// Whether the folded text starts at p, within its line.
inline bool folded_match(const DocumentImage& doc,
                         Address p,
                         const FoldedText& text) {
  for (int i = 0; i < text.length; ++i) {
    unicode::Decoded d = unicode::decode(doc, p);
    if (d.code_point == kCR ||
        unicode::simple_fold(d.code_point) != text.points[i]) {
      return false;
    }
    p += d.length;
  }
  return true;
}

// search_lines' order and line rules (lines end at CR), over code points.
inline SearchHit search_folded(const DocumentImage& doc,
                               const FoldedText& text,
                               Number S,
                               Address from) {
  const Number last = static_cast<Number>(doc.entry_count() - 2);
  if (text.length == 0) {
    return {false, 0, 0};
  }
  auto scan_line = [&](Number line, Address p) -> SearchHit {
    const Address start = doc.line_address(line);
    for (; doc.at(p) != kCR; p += unicode::decode(doc, p).length) {
      if (folded_match(doc, p, text)) {
        return {true, line, static_cast<Number>(p - start)};
      }
    }
    return {false, 0, 0};
  };
  if (S >= 0 && S <= last) {
    SearchHit hit = scan_line(S, from);
    if (hit.found) {
      return hit;
    }
    for (Number line = S + 1; line <= last; ++line) {
      hit = scan_line(line, doc.line_address(line));
      if (hit.found) {
        return hit;
      }
    }
  }
  const Number end = S < last ? S : last;
  for (Number line = 0; line <= end; ++line) {
    SearchHit hit = scan_line(line, doc.line_address(line));
    if (hit.found) {
      return hit;
    }
  }
  return {false, 0, 0};
}

// search_folded over a text of any size, found as TextScan finds its
// hits: a block scan for the last UTF-8 bytes of one of the pattern's
// characters in either case (the rarest of those whose folding only they
// reach), then each candidate matched from where the pattern would start.
// Only the hit's line matters to Find and Cont, which show it from its
// start.
class FoldedScan {
 public:
  FoldedScan(const DocumentImage& doc, const FoldedText& text)
      : doc_(doc), base_(doc.bytes), text_(text) {
    int best = -1;
    int best_commonness = 0;
    uint8_t folded[4];
    uint8_t upper[4];
    for (int i = 0; i < text.length; ++i) {
      uint32_t f = text.points[i];
      if (!unicode::folds_from_two(f)) {
        continue;
      }
      int nf = unicode::encode(f, folded);
      int nu = unicode::encode(unicode::simple_upper(f), upper);
      int commonness = byte_commonness(folded[nf - 1]) +
                       byte_commonness(upper[nu - 1]) +
                       (nf == nu && nf > 1 ? 0 : 64);
      if (best < 0 || commonness < best_commonness) {
        best = i;
        best_commonness = commonness;
      }
    }
    usable_ = best >= 0;
    if (!usable_) {
      return;
    }
    key_index_ = best;
    int nf = unicode::encode(text.points[best], folded);
    int nu = unicode::encode(unicode::simple_upper(text.points[best]), upper);
    pair_ = nf == nu && nf > 1;
    if (pair_) {
      key_[0][0] = folded[nf - 2];
      key_[0][1] = upper[nu - 2];
      key_[1][0] = folded[nf - 1];
      key_[1][1] = upper[nu - 1];
    } else {
      key_[0][0] = key_[1][0] = folded[nf - 1];
      key_[0][1] = key_[1][1] = upper[nu - 1];
    }
    scanner_ = ByteScanner(key_[0], key_[1], pair_);
  }

  SearchHit search(Number S, Address from) const {
    if (!usable_) {
      return search_folded(doc_, text_, S, from);
    }
    const Number last = static_cast<Number>(doc_.entry_count() - 2);
    if (text_.length == 0 || last < 0) {
      return {false, 0, 0};
    }
    if (S >= 0 && S <= last) {
      SearchHit hit = scan(from, doc_.line_address(last + 1));
      if (hit.found) {
        return hit;
      }
    }
    const Number end = S < last ? S : last;
    return scan(doc_.line_address(0), doc_.line_address(end + 1));
  }

 private:
  // The first hit that starts in [a, b).
  SearchHit scan(Address a, Address b) const {
    const uint8_t* stop = base_ + b;
    for (const uint8_t* p = base_ + a;; ++p) {
      p = scanner_.find(p, stop);
      if (p >= stop) {
        return {false, 0, 0};
      }
      // Back from the key character's last byte to the pattern's start.
      Address start = static_cast<Address>(p - base_) + (pair_ ? 1 : 0);
      auto to_lead = [&] {
        while (start > a && (base_[start] & 0xC0) == 0x80) {
          --start;
        }
      };
      to_lead();
      bool inside = true;
      for (int i = 0; i < key_index_ && inside; ++i) {
        inside = start > a;
        if (inside) {
          --start;
          to_lead();
        }
      }
      if (!inside || !folded_match(doc_, start, text_)) {
        continue;
      }
      Number line = line_of(start);
      return {true, line, static_cast<Number>(start - doc_.line_address(line))};
    }
  }

  Number line_of(Address at) const {
    Number low = 0;
    Number high = static_cast<Number>(doc_.entry_count() - 2);
    while (low < high) {
      Number middle = low + (high - low + 1) / 2;
      if (doc_.line_address(middle) <= at) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  }

  const DocumentImage& doc_;
  const uint8_t* base_;
  const FoldedText& text_;
  bool usable_ = false;
  bool pair_ = false;
  int key_index_ = 0;
  uint8_t key_[2][2] = {};
  ByteScanner scanner_{key_[0], key_[1], false};
};

// Find in a UTF-8 document: the field is upper-cased in place by the
// simple mapping, and the search starts one cluster past the view's
// first, as the design's starts one byte past it.
template <ViewerContext V>
Next cmd_find_utf8(V& v) {
  PointField field{v.search_points, v.search_field.capacity};
  write_status_prompt(v, kFindPrompt);
  v.console.set_cursor(kStatusRow, kFindFieldColumn);
  if (edit_point_field(v, field) == chr::kEsc || field.cells[0] == 0) {
    return Next::redraw_all;
  }
  int length = field.length();
  if (length == field.capacity) {
    return Next::redraw_all;  // a full field is not searched
  }
  v.search_length = static_cast<Number>(length);
  for (int i = 0; i < length; ++i) {
    if (field.cells[i] != kFieldTail) {
      field.cells[i] = unicode::simple_upper(field.cells[i]);
    }
  }
  Address from = v.doc.line_address(v.view.top_line);
  if (!skip_clusters(v.doc, from,
                     static_cast<Number>(v.view.column_offset + 1))) {
    from = v.doc.line_address(v.view.top_line + 1) - 2;  // at its CR
  }
  return show_text_hit(v,
                       search_folded(v.doc, folded_field(field.cells, length),
                                     v.view.top_line, from));
}

template <ViewerContext V>
Next cmd_continue_utf8(V& v) {
  Number S = static_cast<Number>(v.view.top_line + 1);
  Number last = static_cast<Number>(v.doc.entry_count() - 2);
  Address from = S <= last ? v.doc.line_address(S) : 0;
  return show_text_hit(
      v, search_folded(v.doc, folded_field(v.search_points, v.search_length), S,
                       from));
}

#endif

template <ViewerContext V>
Next cmd_find(V& v, uint8_t) {
#if !defined(DOCVIEW_WORD_16) && !defined(DOCVIEW_CELLS_8)
  if (v.doc.utf8) {
    return cmd_find_utf8(v);
  }
#endif
  if (!ask_on_status_row(v, kFindPrompt, kFindFieldColumn, v.search_field)) {
    return Next::redraw_all;
  }
  int length = field_length(v.search_field);
  if (length == v.search_field.capacity) {
    return Next::redraw_all;  // a full field is not searched
  }
  v.search_length = static_cast<Number>(length);
  for (int i = 0; i < length; ++i) {
    v.search_field.text[i] = ascii_upper(v.search_field.text[i]);
  }
  return show_text_hit(
      v, search_text(v.doc, v.search_field, v.search_length, v.view.top_line,
                     static_cast<Number>(v.view.column_offset + 1)));
}

// Searches again for the text as the last Find left it, from the next line.
template <ViewerContext V>
Next cmd_continue(V& v, uint8_t) {
#if !defined(DOCVIEW_WORD_16) && !defined(DOCVIEW_CELLS_8)
  if (v.doc.utf8) {
    return cmd_continue_utf8(v);
  }
#endif
  return show_text_hit(
      v, search_text(v.doc, v.search_field, v.search_length,
                     static_cast<Number>(v.view.top_line + 1), 0));
}

template <ViewerContext V>
Next cmd_anchor(V& v, uint8_t anchor) {
  if constexpr (kWideWords) {
    SearchHit hit = AnchorScan(v.doc, anchor)
                        .search(v.view.top_line,
                                static_cast<Number>(v.view.column_offset + 1));
    if (hit.found) {
      v.view.column_offset = hit.position;
      v.view.top_line = hit.line;
    }
    return Next::redraw_all;
  } else {
    SearchHit hit = search_lines(v.doc, v.view.top_line,
                                 static_cast<Number>(v.view.column_offset + 1),
                                 find_anchor_in_line, {nullptr, 0, anchor});
    if (hit.found) {
      v.view.column_offset = hit.position;
      v.view.top_line = hit.line;
    }
    return Next::redraw_all;
  }
}

}  // namespace docview
