// SPDX-License-Identifier: MIT
// Tables drawn with box characters: columns as wide as their content,
// cells filled to their columns when the table is wider than the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "binding/markdown_fill.h"

namespace docview::markdown_render {

struct TableState {
  std::vector<std::vector<Spans>> rows;
  std::vector<bool> header;
  std::vector<uint8_t> alignments;
  int source_line = 0;
};

// The table's lines, box and all, at most `room` cells wide where its
// longest words allow.
std::vector<Spans> draw_table(const TableState& table, int room);

}  // namespace docview::markdown_render
