// Find, Cont and the section keys: one wrap-around traversal of the lines
// with two line tests.
#pragma once

#include <stdint.h>

#include "display/display.h"
#include "document/document_image.h"
#include "prompts/field_editor.h"
#include "prompts/prompt.h"
#include "viewer/viewer.h"

namespace docview {

inline constexpr char kFindPrompt[] =
    "Enter string:"
    "                                                                  ";

struct LineHit {
  bool found;
  int16_t position;  // raw bytes from the line's first byte
};

struct SearchHit {
  bool found;
  int16_t line;
  int16_t position;
};

inline uint8_t ascii_upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 0x20) : c;
}

// Lines end only at CR here: a lone LF is run over.
template <class V>
LineHit match_in_line(const V& v,
                      uint16_t line,
                      uint16_t p,
                      const uint8_t* pattern,
                      int16_t length) {
  for (;;) {
    uint8_t b = v.doc.at(p++);
    if (b == kCR) {
      return {false, 0};
    }
    if (ascii_upper(b) != pattern[0]) {
      continue;
    }
    uint16_t q = p;
    int i = 1;
    for (; i < length; ++i) {
      uint8_t c = v.doc.at(q++);
      if (c == kCR) {
        return {false, 0};
      }
      if (ascii_upper(c) != pattern[i]) {
        break;
      }
    }
    if (i >= length) {
      return {true, static_cast<int16_t>(static_cast<uint16_t>(p - 1 - line))};
    }
  }
}

template <class V>
LineHit find_anchor_in_line(const V& v,
                            uint16_t line,
                            uint16_t p,
                            uint8_t wanted) {
  for (;;) {
    uint8_t b = v.doc.at(p++);
    if (b == kCR) {
      return {false, 0};
    }
    if (b != kTilde) {
      continue;
    }
    uint8_t n = v.doc.at(p++);
    if (n == kCR) {
      return {false, 0};
    }
    if (n != '#') {
      continue;  // a second tilde ends the pair; other bytes are passed over
    }
    uint8_t anchor = v.doc.at(p);
    if (anchor == kCR) {
      return {false, 0};
    }
    if (anchor == wanted) {
      return {true, static_cast<int16_t>(static_cast<uint16_t>(p - 2 - line))};
    }
    // Any other byte is looked at again, so a tilde there starts a code.
  }
}

// Tests line S from position s, the lines after it, then wraps to test
// lines 0 to S from their start, which finds a hit before s in line S.
template <class V, class Test>
SearchHit search_lines(const V& v, int16_t S, int16_t s, Test test) {
  const int last = v.doc.entry_count() - 2;
  auto test_from = [&](int line, int position) -> SearchHit {
    uint16_t start = v.doc.line_address(static_cast<int16_t>(line));
    for (int i = 0; i < position; ++i) {
      if (v.doc.at(static_cast<uint16_t>(start + i)) == kCR) {
        return {false, 0, 0};  // the start lies beyond the line's end
      }
    }
    LineHit hit = test(start, static_cast<uint16_t>(start + position));
    return {hit.found, static_cast<int16_t>(line), hit.position};
  };
  if (S >= 0 && S <= last) {
    SearchHit hit = test_from(S, s);
    if (hit.found) {
      return hit;
    }
  }
  for (int line = S + 1; line <= last; ++line) {
    SearchHit hit = test_from(line, 0);
    if (hit.found) {
      return hit;
    }
  }
  const int wrap_end = S > last ? last : S;
  for (int line = 0; line <= wrap_end; ++line) {
    SearchHit hit = test_from(line, 0);
    if (hit.found) {
      return hit;
    }
  }
  return {false, 0, 0};
}

template <class V>
SearchHit search_text(const V& v, int16_t S, int16_t s) {
  return search_lines(v, S, s, [&](uint16_t line, uint16_t p) {
    return match_in_line(v, line, p, v.search_field.text, v.search_length);
  });
}

template <class V>
Next cmd_find(V& v, uint8_t) {
  if (!ask_on_status_row(v, kFindPrompt, 15, v.search_field)) {
    return Next::redraw_all;
  }
  int length = field_length(v.search_field);
  if (length == v.search_field.capacity) {
    return Next::redraw_all;  // a full field is not searched
  }
  v.search_length = static_cast<int16_t>(length);
  for (int i = 0; i < length; ++i) {
    v.search_field.text[i] = ascii_upper(v.search_field.text[i]);
  }
  SearchHit hit = search_text(v, v.view.top_line,
                              static_cast<int16_t>(v.view.column_offset + 1));
  if (hit.found) {
    v.view.column_offset = 0;
    v.view.top_line = hit.line;
  }
  return Next::redraw_all;
}

// Searches again for the text as the last Find left it, from the next line.
template <class V>
Next cmd_continue(V& v, uint8_t) {
  SearchHit hit = search_text(v, static_cast<int16_t>(v.view.top_line + 1), 0);
  if (hit.found) {
    v.view.column_offset = 0;
    v.view.top_line = hit.line;
  }
  return Next::redraw_all;
}

template <class V>
Next cmd_anchor(V& v, uint8_t anchor) {
  SearchHit hit = search_lines(v, v.view.top_line,
                               static_cast<int16_t>(v.view.column_offset + 1),
                               [&](uint16_t line, uint16_t p) {
                                 return find_anchor_in_line(v, line, p, anchor);
                               });
  if (hit.found) {
    v.view.column_offset = hit.position;
    v.view.top_line = hit.line;
  }
  return Next::redraw_all;
}

}  // namespace docview
