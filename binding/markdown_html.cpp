// SPDX-License-Identifier: MIT
#include "binding/markdown_html.h"

#include <gumbo.h>

#include "binding/markdown_tree.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace docview::markdown_render {
namespace {

struct OutputDeleter {
  void operator()(GumboOutput* o) const {
    gumbo_destroy_output(&kGumboDefaultOptions, o);
  }
};
using Parsed = std::unique_ptr<GumboOutput, OutputDeleter>;

Parsed parse_fragment(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  options.fragment_context = GUMBO_TAG_DIV;
  return Parsed(gumbo_parse_with_options(&options, html.data(), html.size()));
}

std::string attribute(const GumboElement& e, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
  return a != nullptr && a->value != nullptr ? a->value : "";
}

bool drops_its_text(GumboTag tag) {
  return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE ||
         tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_TEMPLATE ||
         tag == GUMBO_TAG_NOSCRIPT;
}

bool is_block(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_TABLE:
      return true;
    default:
      return false;
  }
}

bool is_strong(GumboTag tag) {
  return tag == GUMBO_TAG_B || tag == GUMBO_TAG_STRONG ||
         tag == GUMBO_TAG_SUMMARY || tag == GUMBO_TAG_TH ||
         (tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6);
}

// An image as a marked name, its address as a note.
void add_image(Spans& out, const GumboElement& e, const NoteMark& note) {
  std::string alt = attribute(e, "alt");
  out.push_back(
      {Span::text, alt.empty() ? "[image]" : "[image: ", colour::kNote});
  if (!alt.empty()) {
    add_text(out, alt, colour::kNote);
    out.push_back({Span::text, "]", colour::kNote});
  }
  std::string src = attribute(e, "src");
  if (!src.empty()) {
    out.push_back({Span::text, note(src), colour::kMark});
  }
}

// The walk over the fragment, a node at a time: a document may nest
// deeper than a stack.
class HtmlText {
 public:
  HtmlText(const std::function<size_t(size_t)>& source_of, const NoteMark& note)
      : source_of_(source_of), note_(note) {}

  std::vector<HtmlPiece> read(const GumboNode* root) {
    struct Step {
      const GumboNode* node;
      bool leaving;
    };
    std::vector<Step> todo{{root, false}};
    while (!todo.empty()) {
      Step step = todo.back();
      todo.pop_back();
      const GumboNode* n = step.node;
      if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_CDATA ||
          n->type == GUMBO_NODE_WHITESPACE) {
        text(n->v.text);
        continue;
      }
      if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_DOCUMENT &&
          n->type != GUMBO_NODE_TEMPLATE) {
        continue;  // comments
      }
      const GumboVector& children = n->type == GUMBO_NODE_DOCUMENT
                                        ? n->v.document.children
                                        : n->v.element.children;
      if (n->type == GUMBO_NODE_DOCUMENT) {
        push_children(todo, children);
        continue;
      }
      const GumboElement& e = n->v.element;
      if (step.leaving) {
        leave(e);
        continue;
      }
      if (drops_its_text(e.tag)) {
        continue;
      }
      enter(e);
      todo.push_back({n, true});
      push_children(todo, children);
    }
    flush();
    return std::move(pieces_);
  }

 private:
  template <class Todo>
  static void push_children(Todo& todo, const GumboVector& children) {
    for (unsigned i = children.length; i > 0; --i) {
      todo.push_back(
          {static_cast<const GumboNode*>(children.data[i - 1]), false});
    }
  }

  uint8_t attribute_now() const {
    return style_colour(strong_, emphasis_, 0, code_);
  }

  Spans& spans() { return cell_ ? cell_spans_ : current_; }

  void text(const GumboText& t) {
    std::string_view shown(t.text);
    bool verbatim =
        t.original_text.length == shown.size() &&
        std::string_view(t.original_text.data, t.original_text.length) == shown;
    add_text(spans(), shown, attribute_now(), source_of_(t.start_pos.offset),
             verbatim);
  }

  void enter(const GumboElement& e) {
    if (is_strong(e.tag)) {
      ++strong_;
    }
    if (e.tag == GUMBO_TAG_I || e.tag == GUMBO_TAG_EM) {
      ++emphasis_;
    }
    if (e.tag == GUMBO_TAG_CODE || e.tag == GUMBO_TAG_TT) {
      ++code_;
    }
    if (e.tag == GUMBO_TAG_TABLE) {
      flush();
      ++tables_;
      if (tables_ == 1) {
        table_ = {};
      }
      return;
    }
    if (tables_ > 0) {
      if (e.tag == GUMBO_TAG_TR && tables_ == 1) {
        table_.rows.emplace_back();
        table_.header.push_back(false);
      } else if ((e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH) &&
                 tables_ == 1 && !table_.rows.empty()) {
        cell_ = true;
        cell_spans_.clear();
        if (e.tag == GUMBO_TAG_TH) {
          table_.header.back() = true;
        }
      } else if (e.tag == GUMBO_TAG_BR || is_block(e.tag)) {
        spans().push_back({Span::space, " ", colour::kText});
      }
    } else if (is_block(e.tag)) {
      flush();
      if (e.tag == GUMBO_TAG_LI) {
        current_.push_back({Span::text, "\u25A0", colour::kFrame});
        current_.push_back({Span::space, " ", colour::kText});
      }
    }
    if (e.tag == GUMBO_TAG_BR && tables_ == 0) {
      current_.push_back({Span::hard_break, "", colour::kText});
    }
    if (e.tag == GUMBO_TAG_IMG) {
      add_image(spans(), e, note_);
    }
    if (e.tag == GUMBO_TAG_A) {
      links_.push_back(attribute(e, "href"));
    }
  }

  void leave(const GumboElement& e) {
    if (is_strong(e.tag)) {
      --strong_;
    }
    if (e.tag == GUMBO_TAG_I || e.tag == GUMBO_TAG_EM) {
      --emphasis_;
    }
    if (e.tag == GUMBO_TAG_CODE || e.tag == GUMBO_TAG_TT) {
      --code_;
    }
    if (e.tag == GUMBO_TAG_A && !links_.empty()) {
      std::string href = links_.back();
      links_.pop_back();
      if (!href.empty() && href[0] != '#') {
        spans().push_back({Span::text, note_(href), colour::kMark});
      }
    }
    if ((e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH) && cell_) {
      table_.rows.back().push_back(cell_spans_);
      cell_ = false;
    }
    if (e.tag == GUMBO_TAG_TABLE) {
      if (--tables_ == 0 && !table_.rows.empty()) {
        HtmlPiece piece;
        piece.is_table = true;
        piece.table = std::move(table_);
        pieces_.push_back(std::move(piece));
      }
      return;
    }
    if (tables_ == 0 && is_block(e.tag)) {
      flush();
    }
  }

  // The paragraph so far, if it holds anything but blanks.
  void flush() {
    bool shows = false;
    for (const Span& s : current_) {
      shows = shows || (s.kind == Span::text && !s.utf8.empty());
    }
    while (!current_.empty() && current_.back().kind != Span::text) {
      current_.pop_back();
    }
    if (shows) {
      size_t first = 0;
      while (first < current_.size() && current_[first].kind != Span::text) {
        ++first;
      }
      HtmlPiece piece;
      piece.spans.assign(current_.begin() + long(first), current_.end());
      pieces_.push_back(std::move(piece));
    }
    current_.clear();
  }

  const std::function<size_t(size_t)>& source_of_;
  const NoteMark& note_;
  std::vector<HtmlPiece> pieces_;
  Spans current_;
  Spans cell_spans_;
  TableState table_;
  std::vector<std::string> links_;
  int strong_ = 0;
  int emphasis_ = 0;
  int code_ = 0;
  int tables_ = 0;
  bool cell_ = false;
};

// How deep the elements may nest for gumbo to read them: its reading
// takes time growing with the square of the depth (100,000 nested
// elements take 20 s and 2 GB), which no document needs.
constexpr int kDeepest = 256;

bool is_void(std::string_view name) {
  for (std::string_view v :
       {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
        "meta", "param", "source", "track", "wbr"}) {
    if (name.size() == v.size() &&
        std::equal(name.begin(), name.end(), v.begin(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? char(a + 32) : a) == b;
        })) {
      return true;
    }
  }
  return false;
}

// The most elements a block could hold open at once: start tags less end
// tags, as they come. Counted over the bytes once.
int deepest_nesting(std::string_view html) {
  int depth = 0;
  int most = 0;
  for (size_t i = 0; i + 1 < html.size(); ++i) {
    if (html[i] != '<') {
      continue;
    }
    bool end = html[i + 1] == '/';
    size_t name = i + (end ? 2 : 1);
    size_t stop = name;
    while (stop < html.size() &&
           std::isalnum(static_cast<unsigned char>(html[stop]))) {
      ++stop;
    }
    if (stop == name || is_void(html.substr(name, stop - name))) {
      continue;
    }
    depth += end ? -1 : 1;
    most = std::max(most, depth);
  }
  return most;
}

// Nesting too deep to read: the text between the tags, entities decoded,
// as one paragraph.
std::vector<HtmlPiece> text_between_tags(std::string_view html) {
  std::string text;
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      size_t close = html.find('>', i);
      if (close == std::string_view::npos) {
        break;
      }
      text += ' ';
      i = close;
      continue;
    }
    size_t end = html[i] == '&' ? html.find(';', i) : std::string_view::npos;
    if (end != std::string_view::npos && end - i <= 32) {
      text += decode_entity(html.substr(i, end - i + 1));
      i = end;
      continue;
    }
    text += html[i];
  }
  HtmlPiece piece;
  add_text(piece.spans, text, colour::kText);
  while (!piece.spans.empty() && piece.spans.back().kind == Span::space) {
    piece.spans.pop_back();
  }
  if (!piece.spans.empty() && piece.spans.front().kind == Span::space) {
    piece.spans.erase(piece.spans.begin());
  }
  if (piece.spans.empty()) {
    return {};
  }
  return {piece};
}

}  // namespace

std::vector<HtmlPiece> html_block_text(
    std::string_view html,
    const std::function<size_t(size_t offset)>& source_of,
    const NoteMark& note) {
  if (deepest_nesting(html) > kDeepest) {
    return text_between_tags(html);
  }
  Parsed parsed = parse_fragment(html);
  return HtmlText(source_of, note).read(parsed->root);
}

void add_inline_html(Spans& out, std::string_view tag, const NoteMark& note) {
  if (tag.starts_with("<!") || tag.starts_with("</") || tag.starts_with("<?")) {
    return;  // a comment, a declaration, an end tag
  }
  Parsed parsed = parse_fragment(tag);
  const GumboVector& children = parsed->root->v.element.children;
  if (children.length == 0) {
    return;
  }
  const auto* n = static_cast<const GumboNode*>(children.data[0]);
  if (n->type != GUMBO_NODE_ELEMENT) {
    return;
  }
  if (n->v.element.tag == GUMBO_TAG_BR) {
    out.push_back({Span::hard_break, "", colour::kText});
  } else if (n->v.element.tag == GUMBO_TAG_IMG) {
    add_image(out, n->v.element, note);
  }
}

}  // namespace docview::markdown_render
