// SPDX-License-Identifier: MIT
// HTML inside Markdown shown as its text, as a browser would show it with
// nothing fetched or run: tags and comments dropped, entities decoded,
// line breaks and blocks kept, an image as a marked name with its address
// as a note, a simple table as a box table. Read by gumbo, which reads a
// fragment as browsers do.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/markdown_fill.h"
#include "binding/markdown_table.h"

namespace docview::markdown_render {

// The mark a note's address gets in the text ("[1]"), from the renderer,
// which lists the notes at the section's end.
using NoteMark = std::function<std::string(const std::string& address)>;

// One block of an HTML block's text: a paragraph (its lines already broken
// where the HTML breaks them), or a table.
struct HtmlPiece {
  bool is_table = false;
  Spans spans;
  TableState table;
};

// `html`, an HTML block of the Markdown; `source_of(offset)` where a byte
// of it stands in the input.
std::vector<HtmlPiece> html_block_text(
    std::string_view html,
    const std::function<size_t(size_t offset)>& source_of,
    const NoteMark& note);

// A tag met inside a paragraph ("<br>", "<img ...>", "</b>"), added to
// `out` as what it shows: nothing for most.
void add_inline_html(Spans& out, std::string_view tag, const NoteMark& note);

}  // namespace docview::markdown_render
