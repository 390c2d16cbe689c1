// SPDX-License-Identifier: MIT
// Markdown read into a small tree of our own: the parser (md4c, linear in
// its input on every input) reports blocks, spans and text as it meets
// them, and the renderer wants to walk a tree, entering and leaving each
// node. Text keeps its offset in the input, so that a message about a
// character can name its line and column there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace docview {

enum class MarkdownKind : uint8_t {
  document,
  paragraph,
  heading,
  code_block,
  html_block,
  thematic_break,
  block_quote,
  list,
  item,
  table,
  table_row,
  table_cell,
  text,
  html_inline,
  code,
  soft_break,
  line_break,
  emphasis,
  strong,
  strikethrough,
  link,
  image,
};

inline constexpr size_t kNoSource = static_cast<size_t>(-1);
inline constexpr uint32_t kNoNode = static_cast<uint32_t>(-1);

struct MarkdownNode {
  MarkdownKind kind = MarkdownKind::document;
  uint32_t parent = kNoNode;
  uint32_t first_child = kNoNode;
  uint32_t last_child = kNoNode;
  uint32_t next = kNoNode;
  // Where the node's first text stands in the input; kNoSource when it
  // has none.
  size_t source = kNoSource;
  // Text, code and HTML: the literal, a range of the tree's `strings`.
  // A link or image: its address there.
  size_t string_start = 0;
  size_t string_length = 0;
  // Whether the literal is the input's bytes from `source` on, one for one.
  bool verbatim = false;
  // Heading level; list start number; a table's column count.
  int number = 0;
  // Code and HTML blocks: their first line in the tree's `row_sources`.
  size_t first_row = 0;
  // Lists: ordered, tight, ')' or '.'. Items: a task, checked.
  bool ordered = false;
  bool tight = false;
  char delimiter = '.';
  bool task = false;
  bool checked = false;
  bool header = false;    // a table row of the header
  uint8_t alignment = 0;  // a table cell: 0, 'l', 'c' or 'r'
};

struct MarkdownTree {
  std::vector<MarkdownNode> nodes;  // nodes[0] is the document
  std::string strings;
  // Code and HTML blocks: where each of their lines starts in the input.
  std::vector<size_t> row_sources;

  std::string_view literal(const MarkdownNode& n) const {
    return std::string_view(strings).substr(n.string_start, n.string_length);
  }
};

// CommonMark with the tables, strikethrough, autolinks and task lists
// that READMEs use.
MarkdownTree parse_markdown(std::string_view markdown);

// An HTML character reference as its UTF-8 text ("&amp;" is "&", "&#65;"
// is "A"), or the reference as written where it names nothing.
std::string decode_entity(std::string_view reference);

}  // namespace docview
