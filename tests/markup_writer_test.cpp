// SPDX-License-Identifier: MIT
// The markup's writer and its reader agree: what is written (characters,
// colours, anchors) is read back as the same cells in the same colours,
// and no colour code lands where a sideways step would cut it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/markup.h"
#include "document/markup_writer.h"

namespace docview::testing {
namespace {

struct StringSink {
  std::string text;
  size_t size() const { return text.size(); }
  void append(const char* bytes, size_t n) { text.append(bytes, n); }
  void insert(size_t at, const char* bytes, size_t n) {
    text.insert(at, bytes, n);
  }
};

struct Text {
  const std::string& s;
  uint8_t at(size_t p) const {
    return p < s.size() ? static_cast<uint8_t>(s[p]) : kCR;
  }
};

// What is asked of the writer: a run of characters in a colour, or an
// anchor.
struct Item {
  enum Kind { text, anchor } kind = text;
  std::string characters;  // one byte each
  uint8_t attribute = 0x17;
};

// A cell as the reader shows it.
struct Cell {
  char character;
  uint8_t attribute;
  bool operator==(const Cell&) const = default;
};

constexpr uint8_t kLineColour = 0x17;

struct Written {
  std::string markup;
  int cells = 0;
};

Written write(const std::vector<Item>& items) {
  StringSink sink;
  MarkupWriter<StringSink> w(sink, kLineColour);
  for (const Item& item : items) {
    if (item.kind == Item::anchor) {
      w.anchor(static_cast<uint8_t>(item.characters[0]));
      continue;
    }
    if (item.attribute != w.attribute()) {
      w.colour(item.attribute);
    }
    for (char c : item.characters) {
      w.character(&c, 1, 1);
    }
  }
  return {sink.text, w.cells()};
}

// The line read back: its cells, its anchors, and where each colour code
// starts in bound bytes (here one a byte).
struct Read {
  std::vector<Cell> cells;
  std::string anchors;
  std::vector<size_t> codes;
};

Read read(const std::string& markup) {
  Read out;
  Text text{markup};
  uint8_t attribute = kLineColour;
  for (size_t p = 0;;) {
    MarkupItem item = read_markup(text, p);
    if (item.kind == Markup::line_end) {
      break;
    }
    if (item.kind == Markup::colour) {
      out.codes.push_back(p);
      attribute = item.value;
    } else if (item.kind == Markup::anchor) {
      out.anchors += static_cast<char>(item.value);
    } else if (item.kind == Markup::cell) {
      out.cells.push_back({static_cast<char>(item.value), attribute});
    }
    p += item.length;
  }
  return out;
}

TEST(MarkupWriter, WhatIsWrittenIsReadBack) {
  const std::string a16(16, 'a');
  const std::string a18(18, 'a');
  struct Case {
    const char* name;
    std::vector<Item> items;
  };
  const Case cases[] = {
      {"characters, a tilde doubled", {{Item::text, "ab~c~~"}}},
      {"colours", {{Item::text, "x", 0x1F}, {Item::text, "y", 0x17}}},
      {"an anchor first", {{Item::anchor, "3"}, {Item::text, "title", 0x1E}}},
      {"a code at a step, after blanks of its background",
       {{Item::text, a16 + "  "}, {Item::text, "z", 0x1E}}},
      {"a code at a step, no blanks before it",
       {{Item::text, a18}, {Item::text, "z", 0x1F}}},
      {"blanks of another background do not take the code",
       {{Item::text, a16 + "  "}, {Item::text, "z", 0x0B}}},
      {"tildes count twice towards the step",
       {{Item::text, "aaaaaaaa~~~~~"}, {Item::text, "z", 0x1C}}},
      {"codes at every step of a long line",
       {{Item::text, a18, 0x1F},
        {Item::text, "bb", 0x17},
        {Item::text, a16, 0x1E},
        {Item::text, "cc", 0x17}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Written w = write(c.items);
    Read back = read(w.markup);
    std::vector<Cell> want;
    std::string anchors;
    for (const Item& item : c.items) {
      if (item.kind == Item::anchor) {
        anchors += item.characters;
        continue;
      }
      for (char ch : item.characters) {
        want.push_back({ch, item.attribute});
      }
    }
    ASSERT_EQ(back.cells.size(), want.size()) << w.markup;
    for (size_t i = 0; i < want.size(); ++i) {
      // A blank may take the next colour early: only its background shows.
      uint8_t mask = want[i].character == ' ' ? 0xF0 : 0xFF;
      EXPECT_EQ(back.cells[i].character, want[i].character) << i;
      EXPECT_EQ(back.cells[i].attribute & mask, want[i].attribute & mask)
          << "cell " << i << " of " << w.markup;
    }
    EXPECT_EQ(back.anchors, anchors);
    EXPECT_EQ(w.cells, static_cast<int>(want.size()));
    for (size_t at : back.codes) {
      EXPECT_FALSE(code_is_cut(static_cast<int>(at)))
          << "a code at byte " << at << " of " << w.markup;
    }
  }
}

}  // namespace
}  // namespace docview::testing
