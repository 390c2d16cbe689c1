// SPDX-License-Identifier: MIT
#include "binding/markdown_tree.h"

#include <md4c.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "binding/html_entities_data.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace docview {
namespace {

// Runs md4c over Markdown text and turns its callbacks into a tree of nodes held in one vector.
// Block and span callbacks move the cursor `current_` down and up that tree, while text callbacks
// hang leaves under it and append their bytes to the shared `strings`. After the first parse the
// rows of top-level tables are checked for lines that should start a block. If there are any, the
// whole text is parsed again by a new builder with a line end put before each such line, for at
// most four more rounds.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Serves one parse. It holds views of both texts and a reference to `inserted`, so all three must
// outlive it. Nodes name each other by index, because `nodes` grows during the parse and a pointer
// or reference into it goes stale at the next push.
class TreeBuilder {
 public:
  // `input` is `original` with a line end put before each of `inserted`
  // (offsets in `original`, ascending); places are given in `original`.
  TreeBuilder(std::string_view input,
              std::string_view original,
              const std::vector<size_t>& inserted)
      : input_(input), original_(original), inserted_(inserted) {
    // The document node, at index 0, where `current_` starts.
    tree_.nodes.emplace_back();
  }

  MarkdownTree take() { return std::move(tree_); }

  void enter_block(MD_BLOCKTYPE type, void* detail) {
    // A block nested in a tight item is a sibling of the item's text, not part of it: for "- a"
    // with a sub-list, the item gets a paragraph holding "a" and then the list.
    close_implicit_paragraph();
    switch (type) {
      case MD_BLOCK_DOC:
        return;  // the root is there already
      case MD_BLOCK_THEAD:
        // Head and body get no node of their own. Rows hang directly under the table and carry the
        // flag as `header`, and leave_block must skip these two types as well or it would climb
        // one level too far.
        in_head_ = true;
        return;
      case MD_BLOCK_TBODY:
        in_head_ = false;
        return;
      default:
        break;
    }
    MarkdownNode n;
    switch (type) {
      case MD_BLOCK_QUOTE:
        n.kind = MarkdownKind::block_quote;
        break;
      case MD_BLOCK_UL: {
        auto* d = static_cast<MD_BLOCK_UL_DETAIL*>(detail);
        n.kind = MarkdownKind::list;
        n.tight = d->is_tight != 0;
        n.number = 1;
        break;
      }
      case MD_BLOCK_OL: {
        auto* d = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
        n.kind = MarkdownKind::list;
        n.ordered = true;
        n.tight = d->is_tight != 0;
        // Capped while still unsigned, so that the cast to int cannot overflow.
        n.number = static_cast<int>(std::min(d->start, 999999999u));
        n.delimiter = d->mark_delimiter == ')' ? ')' : '.';
        break;
      }
      case MD_BLOCK_LI: {
        auto* d = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
        n.kind = MarkdownKind::item;
        n.task = d->is_task != 0;
        n.checked = n.task && (d->task_mark == 'x' || d->task_mark == 'X');
        if (n.task) {
          n.source = d->task_mark_offset;
        }
        break;
      }
      case MD_BLOCK_HR:
        n.kind = MarkdownKind::thematic_break;
        break;
      case MD_BLOCK_H:
        n.kind = MarkdownKind::heading;
        n.number =
            static_cast<int>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
        break;
      case MD_BLOCK_CODE:
      case MD_BLOCK_HTML:
        n.kind = type == MD_BLOCK_CODE ? MarkdownKind::code_block
                                       : MarkdownKind::html_block;
        // The literal arrives over many text calls, so only its start is known here; leave_block
        // sets the length. That works because nothing but this block's own text is appended to
        // `strings` in between.
        n.string_start = tree_.strings.size();
        n.first_row = tree_.row_sources.size();
        row_start_ = true;
        break;
      case MD_BLOCK_P:
        n.kind = MarkdownKind::paragraph;
        break;
      case MD_BLOCK_TABLE:
        n.kind = MarkdownKind::table;
        n.number = static_cast<int>(
            static_cast<MD_BLOCK_TABLE_DETAIL*>(detail)->col_count);
        break;
      case MD_BLOCK_TR:
        n.kind = MarkdownKind::table_row;
        n.header = in_head_;
        break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD: {
        auto* d = static_cast<MD_BLOCK_TD_DETAIL*>(detail);
        n.kind = MarkdownKind::table_cell;
        n.alignment = d->align == MD_ALIGN_LEFT     ? 'l'
                      : d->align == MD_ALIGN_CENTER ? 'c'
                      : d->align == MD_ALIGN_RIGHT  ? 'r'
                                                    : 0;
        break;
      }
      default:
        return;
    }
    open(n);
  }

  void leave_block(MD_BLOCKTYPE type) {
    // With an implicit paragraph still open, `current_` would be that paragraph and not the block
    // being left, and the step to the parent would end at the wrong node.
    close_implicit_paragraph();
    if (type == MD_BLOCK_DOC || type == MD_BLOCK_THEAD ||
        type == MD_BLOCK_TBODY) {
      return;
    }
    MarkdownNode& n = tree_.nodes[current_];
    if (n.kind == MarkdownKind::code_block ||
        n.kind == MarkdownKind::html_block) {
      n.string_length = tree_.strings.size() - n.string_start;
    }
    current_ = n.parent;
  }

  void enter_span(MD_SPANTYPE type, void* detail) {
    open_implicit_paragraph();
    MarkdownNode n;
    switch (type) {
      case MD_SPAN_EM:
        n.kind = MarkdownKind::emphasis;
        break;
      case MD_SPAN_STRONG:
        n.kind = MarkdownKind::strong;
        break;
      case MD_SPAN_DEL:
        n.kind = MarkdownKind::strikethrough;
        break;
      case MD_SPAN_A:
        n.kind = MarkdownKind::link;
        address(n, static_cast<MD_SPAN_A_DETAIL*>(detail)->href);
        break;
      case MD_SPAN_IMG:
        n.kind = MarkdownKind::image;
        address(n, static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src);
        break;
      case MD_SPAN_CODE:
        // A code span opens no node. The flag makes text() turn the span's text into `code`
        // leaves, and leave_span returns early to match.
        in_code_span_ = true;
        return;
      default:
        return;  // not asked for
    }
    open(n);
  }

  void leave_span(MD_SPANTYPE type) {
    if (type == MD_SPAN_CODE) {
      in_code_span_ = false;
      return;
    }
    // These must be exactly the spans for which enter_span opened a node; climbing for any other
    // would leave `current_` above the place where the next text belongs.
    if (type == MD_SPAN_EM || type == MD_SPAN_STRONG || type == MD_SPAN_DEL ||
        type == MD_SPAN_A || type == MD_SPAN_IMG) {
      current_ = tree_.nodes[current_].parent;
    }
  }

  void text(MD_TEXTTYPE type, const char* text, size_t size) {
    std::string_view piece(text, size);
    size_t source = source_of(text);
    MarkdownKind block = tree_.nodes[current_].kind;
    // Tested before any paragraph is opened, as the text of these blocks goes into the block's own
    // literal and makes no child nodes.
    if (block == MarkdownKind::code_block ||
        block == MarkdownKind::html_block) {
      verbatim_text(piece, source);
      return;
    }
    open_implicit_paragraph();
    switch (type) {
      case MD_TEXT_NORMAL:
        leaf(MarkdownKind::text, piece, source, true);
        break;
      case MD_TEXT_NULLCHAR:
        leaf(MarkdownKind::text, kReplacement, source, false);
        break;
      case MD_TEXT_ENTITY:
        // Not verbatim: "&amp;" is five bytes in the input and one in the literal, so an offset
        // inside the literal says nothing about a place in the input.
        leaf(MarkdownKind::text, decode_entity(piece), source, false);
        break;
      case MD_TEXT_BR:
        leaf(MarkdownKind::line_break, {}, source, false);
        break;
      case MD_TEXT_SOFTBR:
        leaf(MarkdownKind::soft_break, {}, source, false);
        break;
      case MD_TEXT_CODE:
        leaf(in_code_span_ ? MarkdownKind::code : MarkdownKind::text, piece,
             source, true);
        break;
      case MD_TEXT_HTML:
        leaf(MarkdownKind::html_inline, piece, source, true);
        break;
      default:
        leaf(MarkdownKind::text, piece, source, true);
        break;
    }
  }

 private:
  size_t source_of(const char* p) const {
    // The parser also hands over strings of its own, such as indent spaces, which lie outside the
    // input and so have no place. A pointer just past the end is still accepted.
    if (p < input_.data() || p > input_.data() + input_.size()) {
      return kNoSource;
    }
    auto at = static_cast<size_t>(p - input_.data());
    // Each line end put in before this place moved it one on.
    size_t lo = 0;
    size_t hi = inserted_.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      // The line end for `inserted_[mid]` stands at that offset plus `mid` in the parsed text,
      // having been moved by those before it. With {10, 20} they stand at 10 and 21, so place 22
      // has two before it and maps to 20, and place 11 has one and maps to 10.
      if (inserted_[mid] + mid < at) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return at - lo;
  }

  // A code or HTML block's lines. The parser gives the indent inside the
  // block as spaces of its own, counting tab stops of 4; the author's
  // tabs are kept instead, the indent that belongs to the block's
  // containers taken off them column by column, so that tab stops in code
  // fall where the author's editor put them.
  void verbatim_text(std::string_view piece, size_t source) {
    // Indent is only counted here, since how to write it depends on the text that follows. It may
    // come in several pieces, which add up.
    if (row_start_ && piece != "\n" && source == kNoSource &&
        piece.find_first_not_of(' ') == std::string_view::npos) {
      pending_indent_ += piece.size();
      return;
    }
    if (row_start_ && piece != "\n") {
      size_t row = source;
      // Text the parser made itself has no place in the input to read
      // its indent from.
      if (pending_indent_ > 0 && source == kNoSource) {
        tree_.strings.append(pending_indent_, ' ');
      } else if (pending_indent_ > 0) {
        // Also changes `row`, so that the line's place is where its kept indent starts and not
        // where its text does.
        tree_.strings += indent_as_written(source, pending_indent_, row);
      }
      tree_.row_sources.push_back(row);
      mark_source(current_, source);
    } else if (pending_indent_ > 0) {
      tree_.strings.append(pending_indent_, ' ');
    }
    if (row_start_ && piece == "\n") {
      // Keeps `row_sources` at one entry a line, so that line k of the block is found at
      // `first_row` + k.
      tree_.row_sources.push_back(kNoSource);  // a blank line
    }
    pending_indent_ = 0;
    row_start_ = piece == "\n";
    tree_.strings.append(piece);
  }

  // The blanks before `text` in the input that leave `kept` columns of
  // indent once the containers' columns are taken off.
  // `row` becomes where the kept blanks start.
  std::string indent_as_written(size_t text, size_t kept, size_t& row) const {
    size_t line = text;
    while (line > 0 && original_[line - 1] != '\n') {
      --line;
    }
    size_t run = text;
    while (run > line &&
           (original_[run - 1] == ' ' || original_[run - 1] == '\t')) {
      --run;
    }
    // A tab's width depends on where it stands: at column 5 it takes 3 columns, to reach 8.
    // Columns must therefore be counted from the start of the line, not from the start of the
    // blanks.
    auto width = [](char c, size_t column) {
      return c == '\t' ? 4 - column % 4 : size_t{1};
    };
    size_t column = 0;
    for (size_t i = line; i < run; ++i) {
      column += width(original_[i], column);
    }
    size_t end = column;
    for (size_t i = run; i < text; ++i) {
      end += width(original_[i], end);
    }
    // Fewer blanks stand before the text than the parser counted, so plain spaces take their place
    // and `row` stays at the text.
    if (end < column + kept) {
      return std::string(kept, ' ');
    }
    // For two tabs before "x" and `kept` 4, the blanks end at column 8, so 4 columns go: the first
    // tab is dropped and the second kept as written. For "-", two tabs and "x" with `kept` 2, the
    // blanks run from column 1 to 8 and 5 go: the first tab takes 3, and the second is cut to 2
    // spaces.
    size_t drop = end - column - kept;
    std::string out;
    size_t i = run;
    for (; i < text && drop > 0; ++i) {
      size_t w = width(original_[i], column);
      if (w > drop) {
        out.append(w - drop, ' ');  // a tab taken off in part
        drop = 0;
      } else {
        drop -= w;
      }
      column += w;
    }
    row = out.empty() ? i : kNoSource;  // a tab cut in part: no column
    out.append(original_.substr(i, text - i));
    return out;
  }

  // The first text under a node gives it, and every node above it still
  // without one, its place.
  void mark_source(uint32_t at, size_t source) {
    if (source == kNoSource) {
      return;
    }
    // Stopping at the first node that has a place is enough: whenever a node gets one, so does
    // every node above it that lacks one.
    for (; at != kNoNode && tree_.nodes[at].source == kNoSource;
         at = tree_.nodes[at].parent) {
      tree_.nodes[at].source = source;
    }
  }

  uint32_t append(MarkdownNode n) {
    auto index = static_cast<uint32_t>(tree_.nodes.size());
    n.parent = current_;
    // This reference is good only until the push_back below, so the parent's links are set first,
    // with the index the new node is about to get.
    MarkdownNode& parent = tree_.nodes[current_];
    if (parent.last_child == kNoNode) {
      parent.first_child = index;
    } else {
      tree_.nodes[parent.last_child].next = index;
    }
    parent.last_child = index;
    tree_.nodes.push_back(n);
    return index;
  }

  void open(const MarkdownNode& n) {
    size_t source = n.source;
    current_ = append(n);
    // Cleared and then set through mark_source, which stops at once at a node that already has a
    // place and would pass nothing on to the parents.
    tree_.nodes[current_].source = kNoSource;
    mark_source(current_, source);
  }

  void leaf(MarkdownKind kind,
            std::string_view text,
            size_t source,
            bool verbatim) {
    MarkdownNode n;
    n.kind = kind;
    n.string_start = tree_.strings.size();
    n.string_length = text.size();
    // Text the parser made itself is never verbatim, whatever the caller asked for.
    n.verbatim = verbatim && source != kNoSource;
    tree_.strings.append(text);
    uint32_t at = append(n);
    mark_source(at, source);
  }

  void address(MarkdownNode& n, const MD_ATTRIBUTE& a) {
    n.string_start = tree_.strings.size();
    // The offsets end with one equal to `size`, so entry i + 1 can be read for each piece.
    // "a&amp;b" has the offsets 0, 1, 6, 7 and gives "a", "&" and "b".
    for (size_t i = 0;
         a.substr_offsets != nullptr && a.substr_offsets[i] < a.size; ++i) {
      std::string_view piece(a.text + a.substr_offsets[i],
                             a.substr_offsets[i + 1] - a.substr_offsets[i]);
      switch (a.substr_types[i]) {
        case MD_TEXT_ENTITY:
          tree_.strings += decode_entity(piece);
          break;
        case MD_TEXT_NULLCHAR:
          tree_.strings += kReplacement;
          break;
        default:
          tree_.strings += piece;
          break;
      }
    }
    n.string_length = tree_.strings.size() - n.string_start;
  }

  // A tight list's items hold their text without a paragraph around it;
  // the renderer, like the CommonMark tree, wants one.
  void open_implicit_paragraph() {
    if (tree_.nodes[current_].kind == MarkdownKind::item) {
      MarkdownNode n;
      n.kind = MarkdownKind::paragraph;
      open(n);
      // Set after open(), and only here, because the parser reports no end for a paragraph it
      // never began; close_implicit_paragraph has to supply it.
      implicit_ = true;
    }
  }

  void close_implicit_paragraph() {
    if (implicit_) {
      current_ = tree_.nodes[current_].parent;
      implicit_ = false;
    }
  }

  std::string_view input_;
  std::string_view original_;
  const std::vector<size_t>& inserted_;
  MarkdownTree tree_;
  // Columns of indent seen on the current line but not yet written.
  size_t pending_indent_ = 0;
  uint32_t current_ = 0;
  bool in_head_ = false;
  bool in_code_span_ = false;
  // One flag is enough even for nested lists, since entering any block closes the implicit
  // paragraph first.
  bool implicit_ = false;
  bool row_start_ = false;
};

TreeBuilder& builder(void* user) {
  return *static_cast<TreeBuilder*>(user);
}

}  // namespace

std::string decode_entity(std::string_view reference) {
  std::string as_written(reference);
  // A length of at least 3 leaves `name` with at least one character, which the front() below
  // relies on.
  if (reference.size() < 3 || reference.front() != '&' ||
      reference.back() != ';') {
    return as_written;
  }
  std::string_view name = reference.substr(1, reference.size() - 2);
  if (name.front() == '#') {
    bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    std::string_view digits = name.substr(hex ? 2 : 1);
    // The digit limits keep the sum below from overflowing 32 bits: the largest values are
    // 0xFFFFFF and 9999999. Both exceed the last code point, which is why the range is tested
    // after the loop.
    if (digits.empty() || digits.size() > (hex ? 6u : 7u)) {
      return as_written;
    }
    char32_t value = 0;
    for (char d : digits) {
      int v = d >= '0' && d <= '9'          ? d - '0'
              : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
              : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                            : -1;
      if (v < 0) {
        return as_written;
      }
      value = value * (hex ? 16u : 10u) + static_cast<char32_t>(v);
    }
    // What HTML reads as no character at all becomes the replacement.
    if (value == 0 || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
      return std::string(kReplacement);
    }
    std::string out;
    append_utf8(out, value);
    return out;
  }
  const auto& table = html_entities::kEntities;
  // The binary search needs the table sorted by name in byte order. It yields the first name not
  // less than the one sought, so equality must still be checked.
  auto found =
      std::lower_bound(std::begin(table), std::end(table), name,
                       [](const html_entities::Entity& e, std::string_view n) {
                         return std::string_view(e.name) < n;
                       });
  if (found != std::end(table) && std::string_view(found->name) == name) {
    return found->utf8;
  }
  return as_written;
}

namespace {

MarkdownTree parse_once(std::string_view markdown,
                        const std::vector<size_t>& inserted) {
  // Declared before the builder because `text` may view it. The tree copies what it needs into
  // `strings`, so it can outlive this buffer.
  std::string input;
  std::string_view text = markdown;
  if (!inserted.empty()) {
    input.reserve(markdown.size() + inserted.size());
    size_t from = 0;
    for (size_t at : inserted) {
      // Relies on ascending offsets; a smaller one after a larger would make `at - from` wrap
      // around.
      input.append(markdown.substr(from, at - from));
      input += '\n';
      from = at;
    }
    input.append(markdown.substr(from));
    text = input;
  }
  TreeBuilder b(text, markdown, inserted);
  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = MD_DIALECT_GITHUB;
  // Lambdas without captures convert to the C function pointers md4c takes, so the builder travels
  // through the user pointer. Returning 0 lets the parse go on.
  parser.enter_block = [](MD_BLOCKTYPE t, void* d, void* u) {
    builder(u).enter_block(t, d);
    return 0;
  };
  parser.leave_block = [](MD_BLOCKTYPE t, void*, void* u) {
    builder(u).leave_block(t);
    return 0;
  };
  parser.enter_span = [](MD_SPANTYPE t, void* d, void* u) {
    builder(u).enter_span(t, d);
    return 0;
  };
  parser.leave_span = [](MD_SPANTYPE t, void*, void* u) {
    builder(u).leave_span(t);
    return 0;
  };
  parser.text = [](MD_TEXTTYPE t, const MD_CHAR* s, MD_SIZE n, void* u) {
    builder(u).text(t, s, n);
    return 0;
  };
  md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &b);
  return b.take();
}

// Whether a line of a table's body starts a block of its own instead: a
// heading, a fence, HTML or indented code end a table in CommonMark's
// tables, where the parser takes them for rows.
bool starts_block(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') {
    ++i;
  }
  std::string_view rest = line.substr(i);
  // Comes before the indent test, so that a line of spaces alone does not count as indented code.
  if (rest.empty()) {
    return false;
  }
  if (i >= 4) {
    return true;
  }
  size_t hashes = rest.find_first_not_of('#');
  if (hashes >= 1 && hashes <= 6 &&
      (hashes == rest.size() || rest[hashes] == ' ' || rest[hashes] == '\t')) {
    return true;
  }
  if (rest.starts_with("```") || rest.starts_with("~~~")) {
    return true;
  }
  // A line with a pipe stays a row, since its first cell may well begin with inline HTML:
  // "<b>a</b> | 2" is a row, "<div>" is not.
  return rest.size() > 1 && rest[0] == '<' &&
         (std::isalpha(static_cast<unsigned char>(rest[1])) || rest[1] == '/' ||
          rest[1] == '!' || rest[1] == '?') &&
         line.find('|') == std::string_view::npos;
}

// The line starts of a top-level table's rows that start blocks instead.
std::vector<size_t> table_breaks(const MarkdownTree& tree,
                                 std::string_view markdown) {
  std::vector<size_t> out;
  // Follows document order and takes at most one line from each table, so the result is ascending,
  // as the merge in parse_markdown needs.
  for (uint32_t t = tree.nodes[0].first_child; t != kNoNode;
       t = tree.nodes[t].next) {
    if (tree.nodes[t].kind != MarkdownKind::table) {
      continue;
    }
    for (uint32_t row = tree.nodes[t].first_child; row != kNoNode;
         row = tree.nodes[row].next) {
      size_t s = tree.nodes[row].source;
      if (tree.nodes[row].header || s == kNoSource) {
        continue;
      }
      // `s` is the place of the row's first text, which may stand after indent or a pipe, so the
      // line's start is searched for backwards. The search starts at s - 1, and s == 0 is handled
      // apart to keep that from wrapping.
      size_t start = markdown.rfind('\n', s == 0 ? 0 : s - 1);
      start = start == std::string_view::npos || s == 0 ? 0 : start + 1;
      size_t end = markdown.find('\n', s);
      std::string_view line = markdown.substr(
          start,
          (end == std::string_view::npos ? markdown.size() : end) - start);
      if (starts_block(line)) {
        out.push_back(start);
        break;  // the rest of the table is read again after it
      }
    }
  }
  return out;
}

}  // namespace

MarkdownTree parse_markdown(std::string_view markdown) {
  // The parser takes some lines for table rows that start a block of
  // their own; each is read again after a line end put before it. A
  // table broken so may hold another such line, so this goes on a few
  // rounds, and no more: every round reads the whole input.
  std::vector<size_t> inserted;
  MarkdownTree tree = parse_once(markdown, inserted);
  for (int round = 0; round < 4; ++round) {
    std::vector<size_t> more = table_breaks(tree, markdown);
    if (more.empty()) {
      break;
    }
    std::vector<size_t> all;
    // Offsets refer to `markdown` in every round, never to the text with line ends added, so old
    // and new ones can be merged directly. If "# T" at offset 18 is read as a row, 18 is added,
    // and the next parse sees a blank line there and then a heading.
    std::merge(inserted.begin(), inserted.end(), more.begin(), more.end(),
               std::back_inserter(all));
    all.erase(std::unique(all.begin(), all.end()), all.end());
    // No new place was found, so another parse would only give the same tree.
    if (all.size() == inserted.size()) {
      break;
    }
    inserted = std::move(all);
    tree = parse_once(markdown, inserted);
  }
  return tree;
}

}  // namespace docview
