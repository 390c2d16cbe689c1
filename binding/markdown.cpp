// SPDX-License-Identifier: MIT
#include "binding/markdown.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "binding/markdown_fill.h"
#include "binding/markdown_guide.h"
#include "binding/markdown_html.h"
#include "binding/markdown_table.h"
#include "binding/markdown_tree.h"
#include "binding/transliterate.h"
#include "document/markup_writer.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace docview {
namespace {

using namespace markdown_render;  // spans, the filler, tables, the guide

// The bullets of nested lists, deepest last; all above 0x7F, so that a
// printed copy carries no control bytes.
constexpr const char* kBullets[] = {"\u25A0", "\u00BB", "-"};  // ■ »
constexpr const char* kQuoteBar = "\u2502 ";                   // │
constexpr const char* kDoubleRule = "\u2550";                  // ═

// Notes stand at most about this many lines after their first mark.
constexpr size_t kNotesWithin = 20;

// Deep nesting still leaves this many columns for the text.
constexpr int kNarrowest = 20;

// One rendered line before it becomes markup.
struct Line {
  Spans spans;
  char anchor = 0;
  int source_line = 0;
};

// A container's indent: the first line of a list item shows its marker,
// the rest only spaces; a quote shows its bar on every line.
struct Frame {
  Spans first;
  Spans rest;
  bool started = false;
};

struct ListState {
  bool ordered = false;
  bool tight = true;
  int next_number = 1;
  char delimiter = '.';
  int marker_cells = 2;
};

// A heading's anchor as READMEs' links name it: lower case, spaces as
// hyphens, other punctuation dropped.
std::string slug_of(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 || std::isalnum(c) || c == '-' || c == '_') {
      out += static_cast<char>(std::tolower(c));
    } else if (c == ' ') {
      out += '-';
    }
  }
  return out;
}

// A footnote's definition ("[^label]: text" and the lines that carry it
// on), its text taken out of the document and read as Markdown of its own
// when its note is written. `rows` maps where each of its lines starts in
// `text` to where that line's text stands in the input.
struct Footnote {
  std::string label;
  std::string text;
  std::vector<std::pair<size_t, size_t>> rows;
  size_t start = 0;  // the definition's bytes in the input
  size_t end = 0;
};

// A pending note: a link's address, or a footnote's definition.
struct PendingNote {
  std::string address;
  const Footnote* footnote = nullptr;
};

// The mark of note `number`, in the text and before the note: a form of
// its own, so that text such as "[2]" is never taken for one.
std::string note_mark_text(size_t number) {
  return "\u00AB" + std::to_string(number) + "\u00BB";  // «2»
}

class Renderer;
void walk_tree(Renderer& renderer, const MarkdownTree& tree);

struct OpenLink {
  size_t first_span = 0;
  std::string url;
};

bool same_address(const std::string& text, const std::string& url) {
  for (const char* scheme : {"", "http://", "https://", "mailto:"}) {
    if (url == scheme + text) {
      return true;
    }
  }
  return false;
}

// Walks the document tree once, ENTER and EXIT of each node, keeping the
// output state: the containers' indents, the inline content of the block
// open now, and whether a blank line is owed before the next block.
class Renderer {
 public:
  Renderer(const MarkdownOptions& options,
           const MarkdownTree& tree,
           std::string_view input)
      : options_(options), tree_(tree) {
    line_starts_.push_back(0);
    for (size_t i = 0; i < input.size(); ++i) {
      if (input[i] == '\n') {
        line_starts_.push_back(i + 1);
      }
    }
  }

  void node(uint32_t at, bool entering) {
    const MarkdownNode& node = tree_.nodes[at];
    switch (node.kind) {
      case MarkdownKind::paragraph:
        if (entering) {
          start_inlines(node);
        } else {
          emit_filled(inlines_);
          end_block(node);
        }
        break;
      case MarkdownKind::heading:
        heading(node, entering);
        break;
      case MarkdownKind::code_block:
        begin_block();
        code_block(node);
        end_block(node);
        break;
      case MarkdownKind::html_block:
        html_block(node);
        break;
      case MarkdownKind::thematic_break:
        begin_block();
        emit({{Span::text, repeat(kRule, available()), colour::kFrame}});
        end_block(node);
        break;
      case MarkdownKind::block_quote:
        if (entering) {
          begin_block();
          Spans bar{{Span::text, kQuoteBar, colour::kFrame}};
          frames_.push_back({bar, bar, false});
        } else {
          frames_.pop_back();
          end_block(node);
        }
        break;
      case MarkdownKind::list:
        list(node, entering);
        break;
      case MarkdownKind::item:
        item(node, entering);
        break;
      case MarkdownKind::text:
        text_with_footnotes(node);
        break;
      case MarkdownKind::html_inline:
        add_inline_html(inlines_, tree_.literal(node), note_marker_);
        break;
      case MarkdownKind::code:
        add_text(inlines_, tree_.literal(node), colour::kCode, node.source,
                 node.verbatim);
        break;
      case MarkdownKind::soft_break:
        inlines_.push_back({Span::space, " ", attribute()});
        break;
      case MarkdownKind::line_break:
        inlines_.push_back({Span::hard_break, "", attribute()});
        break;
      case MarkdownKind::emphasis:
        emphasis_ += entering ? 1 : -1;
        break;
      case MarkdownKind::strong:
        strong_ += entering ? 1 : -1;
        break;
      case MarkdownKind::link:
        link(node, entering);
        break;
      case MarkdownKind::image:
        image(node, entering);
        break;
      case MarkdownKind::document:
        if (!entering) {
          flush_notes();
        }
        break;
      case MarkdownKind::strikethrough:
        struck_ += entering ? 1 : -1;
        break;
      case MarkdownKind::table:
        table(node, entering);
        break;
      case MarkdownKind::table_row:
        if (entering) {
          table_.rows.emplace_back();
          table_.header.push_back(node.header);
        }
        break;
      case MarkdownKind::table_cell:
        if (entering) {
          inlines_.clear();
          if (table_.rows.size() == 1) {
            table_.alignments.push_back(node.alignment);
          }
        } else {
          table_.rows.back().push_back(inlines_);
        }
        break;
    }
  }

  void set_footnotes(const std::vector<Footnote>& footnotes) {
    for (const Footnote& f : footnotes) {
      footnotes_.emplace(lower(f.label), &f);  // the first of a label
    }
  }

  // After the walk: the sections on their keys, the guide in the opening
  // lines, and every line as markup.
  RenderedMarkdown finish() {
    RenderedMarkdown out;
    size_t title = choose_title(headings_, out.title);
    KeyGuide keys = key_guide(headings_, title, options_.width);
    out.sections = keys.sections;
    for (const MarkdownSection& section : keys.sections) {
      lines_[section.line].anchor = section.anchor;
    }
    std::vector<Line> guide;
    for (GuideLine& line : keys.lines) {
      guide.push_back({std::move(line.spans), 0, line.source_line});
    }
    if (!front_.empty()) {
      if (!guide.empty()) {
        guide.insert(guide.begin(), Line{});
      }
      guide.insert(guide.begin(), front_.begin(), front_.end());
    }
    // After a title heading, or first of all; a blank line between it and
    // what follows, which owes one before its next block already.
    size_t at = title == kNone ? 0 : lines_after_title_;
    if (!guide.empty()) {
      Line blank;
      guide.insert(at == 0 ? guide.end() : guide.begin(), blank);
      for (MarkdownSection& s : out.sections) {
        s.line += guide.size();
      }
      lines_.insert(lines_.begin() + long(at), guide.begin(), guide.end());
    }
    // Markdown that shows nothing (comments, say) is still a document.
    if (lines_.empty()) {
      lines_.emplace_back();
    }
    write_markup(out);
    return out;
  }

  // What an in-page link ("#installation") points to: the heading's key
  // and name, or its name alone for a heading without a key.
  void link_targets(const std::vector<Heading>& headings,
                    const std::vector<MarkdownSection>& sections) {
    std::vector<std::string> keyed(headings.size());
    for (const MarkdownSection& s : sections) {
      int key = s.anchor == '0' ? 10 : s.anchor - '0';
      keyed[s.line] = "F" + std::to_string(key) + " ";
    }
    std::map<std::string, int> used;
    for (size_t i = 0; i < headings.size(); ++i) {
      std::string slug = slug_of(headings[i].text);
      int n = used[slug]++;
      if (n > 0) {
        slug += "-" + std::to_string(n);
      }
      targets_.emplace(slug, keyed[i] + cut_to_cells(headings[i].text, 30));
    }
  }

  // Front matter, shown as its lines under the title: `key:` bright.
  void front_matter(std::string_view input,
                    const std::vector<std::pair<size_t, size_t>>& lines) {
    for (auto [start, end] : lines) {
      std::string_view line = input.substr(start, end - start);
      size_t colon = line.find(':');
      Spans spans;
      if (colon != std::string_view::npos && colon > 0 && line[0] != ' ' &&
          line[0] != '-') {
        add_text(spans, line.substr(0, colon + 1), colour::kStrong, start,
                 true);
        add_text(spans, line.substr(colon + 1), colour::kText,
                 start + colon + 1, true);
      } else {
        add_text(spans, line, colour::kText, start, true);
      }
      while (!spans.empty() && spans.front().kind == Span::space) {
        spans.erase(spans.begin());
      }
      if (spans.empty()) {
        continue;
      }
      for (Spans& l : fill(spans, options_.width)) {
        front_.push_back({std::move(l), 0, line_at(start)});
      }
    }
  }

 private:
  uint8_t attribute() const {
    if (heading_attribute_ != 0) {
      return heading_attribute_;
    }
    return style_colour(strong_, emphasis_, struck_, 0);
  }

  int prefix_cells() const {
    int n = 0;
    for (const Frame& f : frames_) {
      n += cells_of(f.started ? f.rest : f.first);
    }
    return n;
  }

  int available() const {
    return std::max(kNarrowest, options_.width - prefix_cells());
  }

  void start_inlines(const MarkdownNode& node) {
    begin_block();
    inlines_.clear();
    source_line_ = line_of(node, source_line_);
  }

  // The 1-based input line of a node's first text; `otherwise` for a node
  // without text.
  int line_of(const MarkdownNode& node, int otherwise) const {
    return node.source == kNoSource ? otherwise : line_at(node.source);
  }

  int line_at(size_t source) const {
    auto after =
        std::upper_bound(line_starts_.begin(), line_starts_.end(), source);
    return static_cast<int>(after - line_starts_.begin());
  }

  // One line with the containers' indents before it.
  void emit(const Spans& content, char anchor = 0) {
    Line line;
    line.anchor = anchor;
    line.source_line = source_line_;
    for (Frame& f : frames_) {
      const Spans& p = f.started ? f.rest : f.first;
      line.spans.insert(line.spans.end(), p.begin(), p.end());
      f.started = true;
    }
    line.spans.insert(line.spans.end(), content.begin(), content.end());
    lines_.push_back(std::move(line));
  }

  void emit_filled(const Spans& spans) {
    for (const Spans& l : fill(spans, available())) {
      emit(l);
    }
  }

  // A blank line between blocks shows only the bars of the quotes around.
  void begin_block() {
    if (blank_owed_ && !lines_.empty()) {
      Line blank;
      blank.source_line = source_line_;
      for (const Frame& f : frames_) {
        if (f.started && !f.rest.empty() && f.rest.front().utf8 == kQuoteBar) {
          blank.spans.push_back({Span::text, "\u2502", colour::kFrame});
        } else if (f.started) {
          blank.spans.push_back({Span::text,
                                 std::string(size_t(cells_of(f.rest)), ' '),
                                 colour::kText});
        }
      }
      while (!blank.spans.empty() && blank.spans.back().utf8.find_first_not_of(
                                         ' ') == std::string::npos) {
        blank.spans.pop_back();
      }
      lines_.push_back(std::move(blank));
    }
    blank_owed_ = false;
  }

  // Blocks in a tight list's items follow each other without a blank.
  void end_block(const MarkdownNode& node) {
    blank_owed_ = true;
    if (node.parent != kNoNode &&
        tree_.nodes[node.parent].kind == MarkdownKind::item &&
        !lists_.empty() && lists_.back().tight) {
      blank_owed_ = false;
    }
    // Notes wait for the section's end, or no more than a screen or so.
    if (node.parent == 0 && !notes_.empty() &&
        lines_.size() >= notes_from_ + kNotesWithin) {
      flush_notes();
    }
  }

  void heading(const MarkdownNode& node, bool entering) {
    int level = node.number;
    if (entering) {
      flush_notes();
      start_inlines(node);
      heading_attribute_ = level == 1   ? colour::kHeading1
                           : level == 2 ? colour::kHeading2
                                        : colour::kHeading3;
      return;
    }
    uint8_t a = heading_attribute_;
    heading_attribute_ = 0;
    headings_.push_back(
        {level, plain_text(inlines_), lines_.size(), source_line_});
    int widest = 0;
    for (const Spans& l : fill(inlines_, available())) {
      emit(l);
      widest = std::max(widest, cells_of(l));
    }
    if (level <= 2) {
      emit({{Span::text, repeat(level == 1 ? kDoubleRule : kRule, widest), a}});
    }
    if (headings_.size() == 1 && headings_[0].line == 0) {
      lines_after_title_ = lines_.size();
    }
    end_block(node);
  }

  void preformatted(const MarkdownNode& node, uint8_t a, bool boxed) {
    source_line_ = line_of(node, source_line_);
    std::string literal(tree_.literal(node));
    if (!literal.empty() && literal.back() == '\n') {
      literal.pop_back();
    }
    std::vector<std::string> rows;
    for (size_t start = 0;;) {
      size_t end = literal.find('\n', start);
      rows.push_back(expand_tabs(literal.substr(start, end - start)));
      if (end == std::string::npos) {
        break;
      }
      start = end + 1;
    }
    int widest = 0;
    for (const std::string& r : rows) {
      widest = std::max(widest, markdown_cells(r));
    }
    widest = std::min(widest, available() - 2);
    for (size_t k = 0; k < rows.size(); ++k) {
      const std::string& r = rows[k];
      Span shown{Span::text, r, a};
      if (boxed) {
        int pad = std::max(0, widest - markdown_cells(r));
        shown.utf8 = " " + r + std::string(size_t(pad), ' ') + " ";
        shown.lead = 1;
      }
      size_t row = node.first_row + k;
      if (row < tree_.row_sources.size() &&
          tree_.row_sources[row] != kNoSource) {
        shown.source = tree_.row_sources[row];
        shown.verbatim = true;
        source_line_ = line_at(shown.source);
      }
      emit({shown});
      ++source_line_;
    }
  }

  void code_block(const MarkdownNode& node) {
    preformatted(node, colour::kCodeBlock, true);
  }

  std::string expand_tabs(const std::string& row) const {
    std::string out;
    int column = 0;
    for (size_t i = 0; i < row.size();) {
      CellStep step = cell_step(row, i);
      if (row[i] == '\t') {
        int spaces = options_.tab_width - column % options_.tab_width;
        out.append(size_t(spaces), ' ');
        column += spaces;
      } else {
        out.append(row, i, step.length);
        column += step.cells;
      }
      i += step.length;
    }
    return out;
  }

  void list(const MarkdownNode& node, bool entering) {
    if (!entering) {
      lists_.pop_back();
      end_block(node);
      return;
    }
    begin_block();
    ListState l;
    l.ordered = node.ordered;
    l.tight = node.tight;
    l.next_number = node.number;
    l.delimiter = node.delimiter;
    if (l.ordered) {
      int items = 0;
      for (uint32_t c = node.first_child; c != kNoNode;
           c = tree_.nodes[c].next) {
        ++items;
      }
      int last = l.next_number + std::max(0, items - 1);
      l.marker_cells = static_cast<int>(std::to_string(last).size()) + 2;
    }
    lists_.push_back(l);
  }

  void item(const MarkdownNode& node, bool entering) {
    if (!entering) {
      if (!frames_.back().started) {
        emit({});
      }
      frames_.pop_back();
      blank_owed_ = !lists_.back().tight;
      return;
    }
    begin_block();
    source_line_ = line_of(node, source_line_);
    ListState& l = lists_.back();
    std::string marker;
    if (l.ordered) {
      marker = std::to_string(l.next_number++) + l.delimiter;
      marker.insert(0, size_t(l.marker_cells - 1) - marker.size(), ' ');
    } else {
      size_t depth = 0;
      for (const ListState& s : lists_) {
        depth += s.ordered ? 0 : 1;
      }
      marker = kBullets[(depth - 1) % std::size(kBullets)];
    }
    Spans first{{Span::text, marker, colour::kFrame},
                {Span::text, " ", colour::kText}};
    int indent = markdown_cells(marker) + 1;
    if (node.task) {
      bool done = node.checked;
      first.push_back({Span::text, done ? "[x]" : "[ ]", colour::kStrong});
      first.push_back({Span::text, " ", colour::kText});
      indent += 4;
    }
    frames_.push_back(
        {first,
         {{Span::text, std::string(size_t(indent), ' '), colour::kText}},
         false});
  }

  void link(const MarkdownNode& node, bool entering) {
    if (entering) {
      links_.push_back({inlines_.size(), std::string(tree_.literal(node))});
      return;
    }
    OpenLink open = links_.back();
    links_.pop_back();
    Spans text(inlines_.begin() + long(open.first_span), inlines_.end());
    if (!open.url.empty() && open.url[0] == '#') {
      const auto& targets = root().targets_;
      auto target = targets.find(open.url.substr(1));
      if (target != targets.end()) {
        inlines_.push_back({Span::space, " ", colour::kText});
        add_text(inlines_, "(\u2192 " + target->second + ")", colour::kNote);
      }
      return;
    }
    if (open.url.empty() || same_address(plain_text(text), open.url)) {
      return;
    }
    inlines_.push_back({Span::text, note_mark(open.url), colour::kMark});
  }

  // The mark of an address among the section's notes, numbered as the
  // text first cites it.
  std::string note_mark(const std::string& url) {
    return mark_of({url, nullptr});
  }

  // A note's mark, numbered as the text first cites it; a footnote's
  // definition read inside another's, or a link there, is the document's.
  std::string mark_of(const PendingNote& note) {
    if (parent_ != nullptr) {
      return parent_->mark_of(note);
    }
    if (notes_.empty()) {
      notes_from_ = lines_.size();
    }
    auto [known, added] = note_numbers_.emplace(
        std::make_pair(note.footnote,
                       note.footnote == nullptr ? note.address : ""),
        notes_.size() + 1);
    if (added) {
      notes_.push_back(note);
    }
    return note_mark_text(known->second);
  }

  // Text, each "[^label]" that names a definition made its note's mark.
  void text_with_footnotes(const MarkdownNode& node) {
    std::string_view text = tree_.literal(node);
    const auto& footnotes = root().footnotes_;
    size_t done = 0;
    for (size_t at = text.find("[^");
         !footnotes.empty() && at != std::string_view::npos;
         at = text.find("[^", at + 1)) {
      // A label ends at its bracket; a blank or another bracket first
      // makes it none, and the search goes on from there.
      size_t close = text.find_first_of("[] \t", at + 2);
      if (close == std::string_view::npos) {
        break;
      }
      auto f = footnotes.find(lower(text.substr(at + 2, close - at - 2)));
      if (text[close] != ']' || f == footnotes.end()) {
        at = close - 1;
        continue;
      }
      add_text(inlines_, text.substr(done, at - done), attribute(),
               at_offset(node, done), node.verbatim);
      inlines_.push_back({Span::text, mark_of({"", f->second}), colour::kMark});
      done = close + 1;
      at = close;
    }
    add_text(inlines_, text.substr(done), attribute(), at_offset(node, done),
             node.verbatim);
  }

  static size_t at_offset(const MarkdownNode& node, size_t offset) {
    return node.source == kNoSource || !node.verbatim ? node.source
                                                      : node.source + offset;
  }

  // The document's renderer, whose notes, footnotes and headings a
  // footnote's renderer shares.
  const Renderer& root() const {
    return parent_ != nullptr ? parent_->root() : *this;
  }

  static std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
  }

  // HTML as what it shows: its paragraphs and tables, each a block.
  void html_block(const MarkdownNode& node) {
    std::string_view html = tree_.literal(node);
    std::vector<size_t> row_starts{0};
    for (size_t i = 0; i < html.size(); ++i) {
      if (html[i] == '\n') {
        row_starts.push_back(i + 1);
      }
    }
    auto source_of = [&](size_t offset) {
      size_t row = static_cast<size_t>(
          std::upper_bound(row_starts.begin(), row_starts.end(), offset) -
          row_starts.begin() - 1);
      size_t at = node.first_row + row;
      if (at >= tree_.row_sources.size() ||
          tree_.row_sources[at] == kNoSource) {
        return kNoSource;
      }
      return tree_.row_sources[at] + (offset - row_starts[row]);
    };
    for (HtmlPiece& piece : html_block_text(html, source_of, note_marker_)) {
      begin_block();
      const Spans& first = piece.is_table && !piece.table.rows.empty() &&
                                   !piece.table.rows[0].empty()
                               ? piece.table.rows[0][0]
                               : piece.spans;
      if (!first.empty() && first[0].source != kNoSource) {
        source_line_ = line_at(first[0].source);
      }
      if (piece.is_table) {
        for (const Spans& line : draw_table(piece.table, available())) {
          emit(line);
        }
      } else {
        emit_filled(piece.spans);
      }
      end_block(node);
    }
  }

  // An image as its marked name, its address a note.
  void image(const MarkdownNode& node, bool entering) {
    if (entering) {
      images_.push_back(inlines_.size());
      return;
    }
    size_t first = images_.back();
    images_.pop_back();
    if (inlines_.size() == first) {
      inlines_.push_back({Span::text, "[image]", colour::kNote});
    } else {
      inlines_.insert(inlines_.begin() + long(first),
                      {{Span::text, "[image:", colour::kNote},
                       {Span::space, " ", colour::kText}});
      inlines_.push_back({Span::text, "]", colour::kNote});
    }
    std::string address(tree_.literal(node));
    if (!address.empty()) {
      inlines_.push_back({Span::text, note_mark(address), colour::kMark});
    }
  }

  // The section's notes, numbered as its text cites them: a link's
  // address, or a footnote rendered, its lines under its first word.
  void flush_notes() {
    if (notes_.empty()) {
      return;
    }
    begin_block();
    // A footnote may cite more notes, which join the end of the list.
    for (size_t i = 0; i < notes_.size(); ++i) {
      Spans mark{{Span::text, note_mark_text(i + 1), colour::kMark},
                 {Span::text, " ", colour::kText}};
      if (notes_[i].footnote == nullptr) {
        mark.push_back({Span::text, notes_[i].address, colour::kNote});
        emit(mark);
        continue;
      }
      Spans indent{{Span::text, std::string(size_t(cells_of(mark)), ' '),
                    colour::kText}};
      frames_.push_back({mark, indent, false});
      footnote_lines(*notes_[i].footnote);
      if (!frames_.back().started) {
        emit({});
      }
      frames_.pop_back();
    }
    notes_.clear();
    note_numbers_.clear();
    blank_owed_ = true;
  }

  // A footnote's definition rendered as a document of its own as wide as
  // the room beside its mark, each line placed back in the input.
  void footnote_lines(const Footnote& f) {
    MarkdownTree tree = parse_markdown(f.text);
    MarkdownOptions narrower = options_;
    narrower.width = available();
    Renderer inner(narrower, tree, f.text);
    inner.parent_ = this;
    walk_tree(inner, tree);
    int first_line = line_at(f.start);
    for (Line& line : inner.lines_) {
      source_line_ = first_line;
      for (Span& span : line.spans) {
        if (span.source == kNoSource) {
          continue;
        }
        auto row =
            std::upper_bound(f.rows.begin(), f.rows.end(), span.source,
                             [](size_t at, const std::pair<size_t, size_t>& r) {
                               return at < r.first;
                             });
        if (row == f.rows.begin()) {
          span.source = kNoSource;
          continue;
        }
        --row;
        span.source = row->second + (span.source - row->first);
        source_line_ = line_at(span.source);
      }
      emit(line.spans);
    }
  }

  void table(const MarkdownNode& node, bool entering) {
    if (entering) {
      begin_block();
      table_ = {};
      table_.source_line = line_of(node, source_line_);
      return;
    }
    source_line_ = table_.source_line;
    for (const Spans& line : draw_table(table_, available())) {
      emit(line);
    }
    end_block(node);
  }

  // Each line starts from the text colour and is back in it by the time
  // the viewer stops reading it, so that no line's colours depend on which
  // was drawn before it, nor do the blank cells of the next redraw. The
  // viewer reads a line only to its 80th cell: a wider line has that cell
  // in the text colour, and takes its own up again after it for a view
  // shifted sideways.
  void write_markup(RenderedMarkdown& out) {
    for (size_t n = 0; n < lines_.size(); ++n) {
      const Line& line = lines_[n];
      LineSink sink;
      MarkupWriter<LineSink> w(sink, colour::kText);
      if (n == 0) {
        w.colour(colour::kText);  // the document's default colour
      }
      if (line.anchor != 0) {
        w.anchor(static_cast<uint8_t>(line.anchor));
      }
      // The colour the text is in, and the one each character is written
      // in: the last cell read in the text colour; blanks change nothing.
      uint8_t current = colour::kText;
      for (const Span& span : line.spans) {
        if (span.utf8.find_first_not_of(' ') != std::string::npos) {
          current = span.attribute;
        }
        for (size_t i = 0; i < span.utf8.size();) {
          CellStep step = cell_step(span.utf8, i);
          size_t length = step.length;
          int wide = step.cells;
          int cells = w.cells();
          bool last_read =
              cells < kScreenColumns && cells + wide >= kScreenColumns;
          uint8_t here = last_read ? colour::kText : current;
          if (here != w.attribute()) {
            w.colour(here);
          }
          if (i <= span.lead && i + length > span.lead &&
              span.source != kNoSource) {
            sink.sources.push_back(
                {n, sink.text.size(), span.source, span.verbatim});
          }
          w.character(span.utf8.data() + i, length, step.bound, wide);
          i += length;
        }
      }
      if (w.attribute() != colour::kText && w.cells() < kScreenColumns) {
        w.colour(colour::kText);
      }
      w.line_end();
      out.text += sink.text;
      out.source_lines.push_back(line.source_line);
      out.sources.insert(out.sources.end(), sink.sources.begin(),
                         sink.sources.end());
    }
  }

  // A line's markup, and where its text came from, which a code put in
  // before it moves on.
  struct LineSink {
    std::string text;
    std::vector<MarkdownSource> sources;

    size_t size() const { return text.size(); }
    void append(const char* bytes, size_t n) { text.append(bytes, n); }
    void insert(size_t at, const char* bytes, size_t n) {
      text.insert(at, bytes, n);
      for (auto s = sources.rbegin(); s != sources.rend() && s->at >= at; ++s) {
        s->at += n;
      }
    }
  };

  const MarkdownOptions& options_;
  const MarkdownTree& tree_;
  Renderer* parent_ = nullptr;  // a footnote's document: whose notes
  std::map<std::string, const Footnote*> footnotes_;  // by label, any case
  const NoteMark note_marker_ = [this](const std::string& url) {
    return note_mark(url);
  };
  std::vector<size_t> line_starts_;  // where each input line starts
  std::vector<Line> lines_;
  std::vector<Line> front_;
  std::map<std::string, std::string> targets_;
  size_t notes_from_ = 0;  // the line the first pending note's mark is on
  std::vector<Frame> frames_;
  std::vector<ListState> lists_;
  std::vector<Heading> headings_;
  std::vector<OpenLink> links_;
  std::vector<size_t> images_;
  std::vector<PendingNote> notes_;
  // Each pending note's number: a footnote's, or (none) an address's.
  std::map<std::pair<const Footnote*, std::string>, size_t> note_numbers_;
  TableState table_;
  Spans inlines_;
  int source_line_ = 0;
  int strong_ = 0;
  int emphasis_ = 0;
  int struck_ = 0;
  uint8_t heading_attribute_ = 0;
  bool blank_owed_ = false;
  size_t lines_after_title_ = kNone;
};

// The lines between a "---" (YAML) or "+++" (TOML) line that opens the
// document and the same line again ("..." also closes YAML), as byte
// ranges, and in `end_of` where the closing line ends; none when there is
// no such block.
std::vector<std::pair<size_t, size_t>> front_matter_lines(std::string_view md,
                                                          size_t& end_of) {
  auto line_at = [&](size_t start) {
    size_t end = md.find('\n', start);
    end = end == std::string_view::npos ? md.size() : end;
    std::string_view line = md.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
      line.remove_suffix(1);
    }
    return std::make_pair(line, end);
  };
  auto [first, first_end] = line_at(0);
  if (first != "---" && first != "+++") {
    return {};
  }
  std::vector<std::pair<size_t, size_t>> lines;
  for (size_t start = first_end + 1; start < md.size();) {
    auto [line, end] = line_at(start);
    if (line == first || (first == "---" && line == "...")) {
      end_of = end;
      return lines;
    }
    lines.push_back({start, start + line.size()});
    start = end + 1;
  }
  return {};  // never closed: no front matter
}

// Each footnote's definition: "[^label]: text" at a line's start outside
// fenced code, the lines after it that carry its paragraph on, and after a
// blank line those indented by four, that indent taken off.
std::vector<Footnote> footnote_definitions(std::string_view md) {
  std::vector<Footnote> out;
  std::string_view fence;
  bool open = false;  // a definition takes the lines that follow
  bool after_blank = false;
  for (size_t start = 0; start < md.size();) {
    size_t end = md.find('\n', start);
    end = end == std::string_view::npos ? md.size() : end;
    std::string_view line = md.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    size_t indent = line.find_first_not_of(' ');
    bool blank = indent == std::string_view::npos;
    std::string_view rest = blank ? "" : line.substr(indent);
    size_t label_end = std::string_view::npos;
    if (fence.empty() && !blank && indent <= 3 && rest.starts_with("[^")) {
      size_t close = rest.find(']');
      if (close != std::string_view::npos && close > 2 &&
          close + 1 < rest.size() && rest[close + 1] == ':' &&
          rest.substr(2, close - 2).find_first_of(" \t[") ==
              std::string_view::npos) {
        label_end = close;
      }
    }
    if (label_end != std::string_view::npos) {
      Footnote f;
      f.label = std::string(rest.substr(2, label_end - 2));
      size_t text = indent + label_end + 2;
      while (text < line.size() && line[text] == ' ') {
        ++text;
      }
      f.rows.push_back({0, start + text});
      f.text = std::string(line.substr(text)) + "\n";
      f.start = start;
      f.end = start + line.size();
      out.push_back(std::move(f));
      open = true;
      after_blank = false;
    } else if (open && blank) {
      after_blank = true;
    } else if (open && (!after_blank || indent >= 4)) {
      Footnote& f = out.back();
      size_t cut = std::min<size_t>(indent, 4);
      if (after_blank) {
        f.text += "\n";
      }
      f.rows.push_back({f.text.size(), start + cut});
      f.text += std::string(line.substr(cut)) + "\n";
      f.end = start + line.size();
      after_blank = false;
    } else {
      open = false;
      if (!blank && indent <= 3) {
        if (!fence.empty()) {
          if (rest.starts_with(fence)) {
            fence = {};
          }
        } else if (rest.starts_with("```") || rest.starts_with("~~~")) {
          fence = rest.substr(0, 3);
        }
      }
    }
    start = end + 1;
  }
  return out;
}

// The headings as the walk will find them, for links that point ahead:
// their level and text, each `line` its index (none but an opening
// heading at 0).
std::vector<Heading> headings_ahead(const MarkdownTree& tree) {
  std::vector<Heading> out;
  for (uint32_t i = 1; i < tree.nodes.size(); ++i) {
    const MarkdownNode& n = tree.nodes[i];
    if (n.kind != MarkdownKind::heading) {
      continue;
    }
    Heading h;
    h.level = n.number;
    h.line = out.size() + (i == tree.nodes[0].first_child ? 0 : 1);
    // Its text: the literals under it, in order, a break as a space.
    std::vector<uint32_t> todo{n.first_child};
    while (!todo.empty()) {
      uint32_t at = todo.back();
      todo.pop_back();
      if (at == kNoNode) {
        continue;
      }
      const MarkdownNode& c = tree.nodes[at];
      todo.push_back(c.next);
      if (c.kind == MarkdownKind::text || c.kind == MarkdownKind::code) {
        h.text += tree.literal(c);
      } else if (c.kind == MarkdownKind::soft_break) {
        h.text += ' ';
      }
      todo.push_back(c.first_child);
    }
    out.push_back(h);
  }
  return out;
}

bool holds_others(MarkdownKind kind) {
  switch (kind) {
    case MarkdownKind::text:
    case MarkdownKind::html_inline:
    case MarkdownKind::code:
    case MarkdownKind::soft_break:
    case MarkdownKind::line_break:
    case MarkdownKind::code_block:
    case MarkdownKind::html_block:
    case MarkdownKind::thematic_break:
      return false;
    default:
      return true;
  }
}

// Each node entered, and each that can hold others left, in document
// order, without recursion: a document may nest deeper than a stack.
void walk_tree(Renderer& renderer, const MarkdownTree& tree) {
  uint32_t at = 0;
  bool entering = true;
  for (;;) {
    renderer.node(at, entering);
    const MarkdownNode& n = tree.nodes[at];
    if (entering && holds_others(n.kind)) {
      if (n.first_child != kNoNode) {
        at = n.first_child;
      } else {
        entering = false;
      }
      continue;
    }
    if (at == 0) {
      break;
    }
    entering = n.next != kNoNode;
    at = entering ? n.next : n.parent;
  }
}

// Places in the rendered text taken back to the Markdown input: the line
// and column of the character there, or its line alone for text the
// renderer wrote (the key guide, a note's mark).
class InputPlaces {
 public:
  InputPlaces(const RenderedMarkdown& rendered, std::string_view input)
      : rendered_(rendered), input_(input) {
    starts_of_lines(rendered.text, rendered_lines_);
    starts_of_lines(input, input_lines_);
  }

  TextPlace operator()(TextPlace place) const {
    auto line = static_cast<size_t>(place.line - 1);
    if (place.line < 1 || line >= rendered_.source_lines.size()) {
      return {0, 0};
    }
    TextPlace whole{rendered_.source_lines[line], 0};
    size_t source = source_of(line, place.column);
    if (source == kNoSource || source >= input_.size()) {
      return whole;
    }
    size_t in_line = static_cast<size_t>(
        std::upper_bound(input_lines_.begin(), input_lines_.end(), source) -
        input_lines_.begin());
    // Places come mostly in order, so a count goes on from the last one
    // on the same line: a long line with many messages stays linear.
    Walk& walk = input_walk_;
    if (walk.line != in_line || walk.at > source) {
      walk = Walk{in_line, input_lines_[in_line - 1], 1};
    }
    for (; walk.at < source; ++walk.at) {
      walk.count += (static_cast<uint8_t>(input_[walk.at]) & 0xC0) != 0x80;
    }
    return {static_cast<int>(in_line), static_cast<int>(walk.count)};
  }

 private:
  static void starts_of_lines(std::string_view text, std::vector<size_t>& out) {
    out.push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        out.push_back(i + 1);
      }
    }
  }

  // The input byte the character at `column` (1-based, in characters of
  // the markup) of rendered line `line` came from.
  size_t source_of(size_t line, int column) const {
    if (column < 1 || line + 1 >= rendered_lines_.size()) {
      return kNoSource;
    }
    std::string_view text =
        std::string_view(rendered_.text)
            .substr(rendered_lines_[line],
                    rendered_lines_[line + 1] - rendered_lines_[line]);
    Walk& walk = rendered_walk_;
    auto wanted = static_cast<size_t>(column);
    if (walk.line != line || walk.count > wanted) {
      walk = Walk{line, 0, 1};
    }
    for (; walk.count < wanted && walk.at < text.size(); ++walk.count) {
      char32_t ignored = 0;
      size_t n = decode_utf8(text, walk.at, ignored);
      walk.at += n == 0 ? 1 : n;
    }
    size_t at = walk.at;
    const auto& sources = rendered_.sources;
    auto after = std::upper_bound(
        sources.begin(), sources.end(), std::make_pair(line, at),
        [](const std::pair<size_t, size_t>& p, const MarkdownSource& s) {
          return p.first < s.line || (p.first == s.line && p.second < s.at);
        });
    if (after == sources.begin() || (after - 1)->line != line) {
      return kNoSource;
    }
    const MarkdownSource& from = *(after - 1);
    size_t source = from.source;
    if (!from.verbatim) {
      return source;
    }
    // The markup is the input's text with each tilde doubled, a colour
    // code put in here and there, and tabs in code as spaces. The walk
    // goes on from the last place asked for in the same run.
    auto run = static_cast<size_t>(&from - sources.data());
    Walk& in_run = verbatim_walk_;
    if (in_run.line != run || in_run.at > at) {
      in_run = Walk{run, from.at, from.source};
    }
    size_t i = in_run.at;
    source = in_run.count;
    for (; i < at && source < input_.size();) {
      if (text[i] == '~') {
        bool doubled = i + 1 < text.size() && text[i + 1] == '~';
        i += doubled ? 2 : 3;
        source += doubled ? 1 : 0;
      } else if (input_[source] == '\t') {
        while (i < at && text[i] == ' ') {
          ++i;
        }
        while (source < input_.size() &&
               (input_[source] == '\t' || input_[source] == ' ')) {
          ++source;
        }
      } else {
        ++i;
        ++source;
      }
    }
    in_run.at = i;
    in_run.count = source;
    return source;
  }

  // Where a count along a line (or a run) stopped: on `line`, at byte
  // `at`, with `count` characters (or, in a run, the input byte) reached.
  struct Walk {
    size_t line = kNoSource;
    size_t at = 0;
    size_t count = 0;
  };

  const RenderedMarkdown& rendered_;
  std::string_view input_;
  std::vector<size_t> rendered_lines_;
  std::vector<size_t> input_lines_;
  mutable Walk rendered_walk_;
  mutable Walk verbatim_walk_;
  mutable Walk input_walk_;
};

// Messages in the input's order, each once: a heading's characters are
// also in the key guide, which places them on the heading's line alone.
template <class Item, class Key>
void in_line_order(std::vector<Item>& items, Key key) {
  auto before = [](const Item& a, const Item& b) {
    return a.place.line != b.place.line ? a.place.line < b.place.line
                                        : a.place.column < b.place.column;
  };
  std::stable_sort(items.begin(), items.end(), before);
  // A whole line's place (column 0) sorts first: the same character
  // placed further on the line is this one.
  std::set<std::pair<int, uint64_t>> placed;
  for (const Item& item : items) {
    if (item.place.column > 0) {
      placed.insert({item.place.line, key(item)});
    }
  }
  std::vector<Item> kept;
  for (const Item& item : items) {
    bool repeated = !kept.empty() && !before(kept.back(), item) &&
                    key(kept.back()) == key(item);
    bool placed_later = item.place.column == 0 &&
                        placed.count({item.place.line, key(item)}) > 0;
    if (!repeated && !placed_later) {
      kept.push_back(item);
    }
  }
  items = std::move(kept);
}

Bytes as_bytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

}  // namespace

int markdown_cells(std::string_view text) {
  int n = 0;
  for (size_t i = 0; i < text.size();) {
    CellStep step = cell_step(text, i);
    n += step.cells;
    i += step.length;
  }
  return n;
}

bool is_markdown_name(std::string_view path) {
  auto ends_with = [&](std::string_view tail) {
    if (path.size() < tail.size()) {
      return false;
    }
    std::string_view end = path.substr(path.size() - tail.size());
    return std::equal(end.begin(), end.end(), tail.begin(), [](char a, char b) {
      return (a >= 'A' && a <= 'Z' ? char(a + 32) : a) == b;
    });
  };
  // Debian ships READMEs compressed: README.md.gz is Markdown too.
  if (ends_with(".gz")) {
    path.remove_suffix(3);
  }
  return ends_with(".md") || ends_with(".markdown");
}

MarkdownDocument markdown_document(const Bytes& input,
                                   const TextOptions& options) {
  // Read as any text is (gzip, binary refused, the encoding, NFC); code
  // page 437 input is read as its glyphs.
  TextInput read = input_as_utf8(input, options);
  MarkdownDocument out;
  if (!read.error.empty() || !read.problems.empty()) {
    out.text.error = read.error;
    out.text.problems = read.problems;
    return out;
  }
  const std::string& utf8 = read.utf8;
  MarkdownOptions render;
  render.tab_width = options.tab_width;
  TextOptions convert = options;
  convert.encoding = Encoding::utf8;
  // The renderer wrote the markup and doubled the author's tildes already.
  convert.literal = false;
  RenderedMarkdown rendered;
  if (options.utf8_form) {
    // Kept as UTF-8 by the one decision plain text takes: the rendering
    // as it is, unless code page 437 cannot hold it; then rendered afresh
    // with widths in the viewer's cells.
    convert.transliterate = false;
    convert.replacement.reset();
    rendered = render_markdown(utf8, render);
    out.text = document_text(as_bytes(rendered.text), convert);
    if (out.text.utf8) {
      render.utf8 = true;
      rendered = render_markdown(utf8, render);
      out.text = document_text(as_bytes(rendered.text), convert);
    }
  }
  if (!out.text.utf8) {
    // Code page 437, every character without a form transliterated.
    convert.utf8_form = false;
    convert.transliterate = true;
    convert.replacement = options.replacement;
    if (render.utf8 || rendered.text.empty()) {
      render.utf8 = false;
      rendered = render_markdown(utf8, render);
    }
    out.text = document_text(as_bytes(rendered.text), convert);
  }
  out.text.reading = read.reading + "; Markdown, rendered";
  if (out.text.utf8) {
    out.text.reading += "; kept as UTF-8, since code page 437 cannot hold it";
  }
  out.text.warnings = read.warnings;
  out.title = rendered.title;
  out.sections = rendered.sections;
  InputPlaces in_markdown(rendered, utf8);
  for (Problem& p : out.text.problems) {
    p.place = in_markdown(p.place);
  }
  for (Change& c : out.text.changes) {
    c.place = in_markdown(c.place);
  }
  in_line_order(out.text.problems, [](const Problem& p) {
    return uint64_t{p.character} << 8 | static_cast<uint64_t>(p.refusal);
  });
  in_line_order(out.text.changes, [](const Change& c) {
    return uint64_t{c.character} << 8 | static_cast<uint64_t>(c.kind);
  });
  return out;
}

RenderedMarkdown render_markdown(std::string_view markdown,
                                 const MarkdownOptions& options) {
  CellsAsUtf8 measure(options.utf8);
  // Front matter is read as blank lines, so that every place stays.
  size_t end = 0;
  std::vector<std::pair<size_t, size_t>> front =
      front_matter_lines(markdown, end);
  std::string blanked;
  std::string_view read = markdown;
  // Footnotes' definitions are read apart, and blanked here likewise.
  std::vector<Footnote> footnotes = footnote_definitions(markdown);
  if (end > 0 || !footnotes.empty()) {
    blanked.assign(markdown);
    auto blank = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) {
        if (blanked[i] != '\n' && blanked[i] != '\r') {
          blanked[i] = ' ';
        }
      }
    };
    blank(0, end);
    for (const Footnote& f : footnotes) {
      blank(f.start, f.end);
    }
    read = blanked;
  }
  MarkdownTree tree = parse_markdown(read);
  Renderer renderer(options, tree, markdown);
  renderer.front_matter(markdown, front);
  renderer.set_footnotes(footnotes);
  {
    std::vector<Heading> ahead = headings_ahead(tree);
    std::string title;
    size_t first = choose_title(ahead, title);
    std::vector<MarkdownSection> sections =
        key_guide(ahead, first, options.width).sections;
    for (MarkdownSection& s : sections) {
      s.line = s.line == 0 ? 0 : s.line - 1;
    }
    renderer.link_targets(ahead, sections);
  }
  walk_tree(renderer, tree);
  return renderer.finish();
}

}  // namespace docview
