// SPDX-License-Identifier: MIT
#include "binding/markdown_table.h"

#include <algorithm>
#include <string>

namespace docview::markdown_render {
namespace {

// A cell's content filled into `width` cells, a word wider than that
// broken across lines as it fits.
std::vector<Spans> fill_cell(const Spans& spans, int width) {
  Spans broken;
  for (size_t i = 0; i < spans.size();) {
    int word = 0;
    size_t end = word_end(spans, i, word);
    if (end == i) {
      broken.push_back(spans[i++]);
      continue;
    }
    if (word <= width) {
      broken.insert(broken.end(), spans.begin() + long(i),
                    spans.begin() + long(end));
      i = end;
      continue;
    }
    int column = 0;
    for (; i < end; ++i) {
      const Span& s = spans[i];
      Span piece = s;
      piece.utf8.clear();
      for (size_t at = 0; at < s.utf8.size();) {
        CellStep step = cell_step(s.utf8, at);
        size_t n = step.length;
        int wide = step.cells;
        if (column > 0 && column + wide > width) {
          if (!piece.utf8.empty()) {
            broken.push_back(piece);
          }
          broken.push_back({Span::hard_break, "", s.attribute});
          piece = s;
          piece.utf8.clear();
          // The rest of a verbatim run stands further on in the input.
          if (s.source != kNoSource && s.verbatim && at >= s.lead) {
            piece.source = s.source + (at - s.lead);
            piece.lead = 0;
          } else {
            piece.source = kNoSource;
          }
          column = 0;
        }
        piece.utf8.append(s.utf8, at, n);
        column += wide;
        at += n;
      }
      if (!piece.utf8.empty()) {
        broken.push_back(piece);
      }
    }
  }
  return fill(broken, width);
}

void draw_row(const TableState& table,
              size_t r,
              const std::vector<int>& width,
              std::vector<Spans>& out) {
  const Span bar{Span::text, "\u2502", colour::kFrame};
  std::vector<std::vector<Spans>> cells;
  size_t height = 1;
  for (size_t c = 0; c < width.size(); ++c) {
    Spans content = c < table.rows[r].size() ? table.rows[r][c] : Spans{};
    if (table.header[r]) {
      for (Span& s : content) {
        s.attribute =
            s.attribute == colour::kText ? colour::kStrong : s.attribute;
      }
    }
    cells.push_back(fill_cell(content, width[c]));
    height = std::max(height, cells.back().size());
  }
  for (size_t k = 0; k < height; ++k) {
    Spans line{bar};
    for (size_t c = 0; c < width.size(); ++c) {
      Spans part = k < cells[c].size() ? cells[c][k] : Spans{};
      int pad = std::max(0, width[c] - cells_of(part));
      uint8_t align = c < table.alignments.size() ? table.alignments[c] : 0;
      int before = align == 'r' ? pad : align == 'c' ? pad / 2 : 0;
      line.push_back(
          {Span::text, std::string(size_t(before) + 1, ' '), colour::kText});
      line.insert(line.end(), part.begin(), part.end());
      line.push_back({Span::text, std::string(size_t(pad - before) + 1, ' '),
                      colour::kText});
      line.push_back(bar);
    }
    out.push_back(line);
  }
}

}  // namespace

// Columns as wide as their content; when the table is wider than the
// screen the widest column gives way first, down to its longest word, and
// then, if it must, below it: a word too long breaks inside its cell.
std::vector<Spans> draw_table(const TableState& table, int screen) {
  size_t columns = table.alignments.size();
  for (const auto& row : table.rows) {
    columns = std::max(columns, row.size());
  }
  if (columns == 0) {
    return {};
  }
  std::vector<Spans> out;
  std::vector<int> width(columns, 1);
  std::vector<int> narrowest(columns, 1);
  for (const auto& row : table.rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      width[c] = std::max(width[c], cells_of(fill(row[c], 1 << 20)[0]));
      for (const Spans& word : fill(row[c], 1)) {
        narrowest[c] = std::max(narrowest[c], cells_of(word));
      }
    }
  }
  int room = screen - 3 * static_cast<int>(columns) - 1;
  auto total = [&] {
    int n = 0;
    for (int w : width) {
      n += w;
    }
    return n;
  };
  while (total() > room) {
    size_t widest = columns;
    for (size_t c = 0; c < columns; ++c) {
      if (width[c] > narrowest[c] &&
          (widest == columns || width[c] > width[widest])) {
        widest = c;
      }
    }
    if (widest == columns) {
      break;
    }
    --width[widest];
  }
  while (total() > room) {
    size_t widest = 0;
    for (size_t c = 1; c < columns; ++c) {
      widest = width[c] > width[widest] ? c : widest;
    }
    if (width[widest] <= 1) {
      break;
    }
    --width[widest];
  }
  auto border = [&](const char* left, const char* middle, const char* right) {
    std::string s = left;
    for (size_t c = 0; c < columns; ++c) {
      s += repeat(kRule, width[c] + 2);
      s += c + 1 < columns ? middle : right;
    }
    out.push_back({{Span::text, s, colour::kFrame}});
  };
  // Where a cell wraps, a rule between every two rows, so that a cell's
  // second line cannot be taken for a row of its own.
  bool wraps = false;
  for (const auto& row : table.rows) {
    for (size_t c = 0; c < row.size() && !wraps; ++c) {
      wraps = fill_cell(row[c], width[c]).size() > 1;
    }
  }
  border("\u250C", "\u252C", "\u2510");
  for (size_t r = 0; r < table.rows.size(); ++r) {
    draw_row(table, r, width, out);
    if ((table.header[r] || wraps) && r + 1 < table.rows.size()) {
      border("\u251C", "\u253C", "\u2524");
    }
  }
  border("\u2514", "\u2534", "\u2518");
  return out;
}

}  // namespace docview::markdown_render
