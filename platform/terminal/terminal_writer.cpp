// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "document/unicode.h"

namespace docview {

using writer::kBlank;
using writer::kClearedAttribute;
using writer::kKnown;
using writer::kUnknown;

TerminalWriter::TerminalWriter(const TermCaps& caps,
                               const std::array<std::string, 256>& glyphs,
                               const std::string& codeset)
    : caps_(caps),
      moves_(caps),
      colours_(caps),
      diff_(caps, moves_, colours_, glyphs, codeset) {}

void TerminalWriter::resize(int lines, int columns) {
  // Clamped first: a window may say any size, and no product of its sides
  // is ever taken.
  lines = std::clamp(lines, 1, kLargestSide);
  columns = std::clamp(columns, 1, kLargestSide);
  if (lines == size_.lines && columns == size_.columns) {
    return;
  }
  size_.lines = lines;
  size_.columns = columns;
  // Only the screen's cells are drawn: what lies beyond is never kept.
  size_.rows = std::min(size_.lines, CellConsole::kRows);
  size_.cols = std::min(size_.columns, CellConsole::kColumns);
  size_t cells = index(size_.rows, 0);
  auto cols = static_cast<size_t>(size_.cols);
  shown_.assign(cells, Shown{kBlank, kUnknown, 0});
  fill_row_.assign(cols, Shown{kBlank, kKnown, 0});
  built_row_.assign(cols, Shown{kBlank, kKnown, 0});
  // The rows as the row differ starts them: blank.
  auto rows = static_cast<size_t>(size_.rows);
  wanted_hash_.assign(rows, writer::row_hash(built_row_.data(), size_.cols));
  wanted_glyphs_.assign(rows, 0);
  shown_hash_.assign(rows, 0);
  shown_hashed_.assign(rows, false);
  cells_in_.assign(cells, Cell{});
  cells_hash_.assign(rows, 0);
  cells_was_.assign(cells, Cell{});
  cells_hash_was_.assign(rows, 0);
  wanted_was_.assign(cells, Shown{kBlank, kKnown, 0});
  wanted_hash_was_.assign(rows, 0);
  wanted_glyphs_was_.assign(rows, 0);
  row_same_.assign(rows, false);
  early_shown_.assign(cells, Shown{kBlank, kUnknown, 0});
  moved_same_.assign(rows, false);
  built_ = false;
  moves_.set_lines(size_.lines);
  diff_.resize(size_);
  plan_.resize(size_.rows);
  forget();
}

void TerminalWriter::forget() {
  fresh_ = true;
  push_up_ = false;
  pen_ = Pen{};
  cursor_hidden_ = false;
}

std::string TerminalWriter::leave_alternate() {
  writer::FrameBuffer bytes;
  ByteSink out(bytes);
  if (region_changed_ && caps_.has_scroll_region()) {
    moves_.whole_region(out);
    region_changed_ = false;
  }
  // The cursor's visibility is the terminal's too: it holds.
  bool hidden = cursor_hidden_;
  forget();
  cursor_hidden_ = hidden;
  push_up_ = true;
  return std::string(bytes.view());
}

int TerminalWriter::terminal_row(int cell_row) const {
  ScreenLayout l = layout();
  if (l.fit == ScreenFit::too_small) {
    return -1;
  }
  int t = cell_row - l.first_row;
  return t >= 0 && t < l.rows ? t : -1;
}

void TerminalWriter::shift_rows(const Scroll& s, const Shown& fill) {
  int n = std::abs(s.count);
  int kept = s.bottom - s.top + 1 - n;
  size_t row_bytes = sizeof(Shown) * static_cast<size_t>(size_.cols);
  int freed_top;
  if (s.count > 0) {
    std::memmove(shown_.data() + index(s.top, 0),
                 shown_.data() + index(s.top + n, 0),
                 row_bytes * static_cast<size_t>(kept));
    freed_top = s.bottom - n + 1;
  } else {
    std::memmove(shown_.data() + index(s.top + n, 0),
                 shown_.data() + index(s.top, 0),
                 row_bytes * static_cast<size_t>(kept));
    freed_top = s.top;
  }
  std::fill(
      shown_.begin() + static_cast<std::ptrdiff_t>(index(freed_top, 0)),
      shown_.begin() + static_cast<std::ptrdiff_t>(index(freed_top + n, 0)),
      fill);
}

const TerminalWriter::Shown* TerminalWriter::row_after(const Scroll& s,
                                                       int r) const {
  if (r < s.top || r > s.bottom) {
    return &shown_[index(r, 0)];
  }
  int from = r + s.count;
  if (from < s.top || from > s.bottom) {
    return fill_row_.data();
  }
  return &shown_[index(from, 0)];
}

bool TerminalWriter::scroll_way(Pen& pen,
                                const Scroll& s,
                                Way way,
                                ByteSink& out,
                                Shown& fill) const {
  using P = TermCaps::Param;
  int n = std::abs(s.count);
  bool up = s.count > 0;
  bool region = caps_.has_scroll_region();
  auto set_region = [&](int top, int bottom) {
    if (pen.region_top == top && pen.region_bottom == bottom) {
      return;
    }
    if (top == 0 && bottom == size_.lines - 1) {
      moves_.whole_region(out);
    } else {
      out.cap(caps_, P::scroll_region, top, bottom);
    }
    // Setting the region also moves the cursor, not everywhere alike.
    pen.row = -1;
    pen.column = -1;
    pen.region_top = top;
    pen.region_bottom = bottom;
  };
  // Lines deleted or inserted: one at a time or all at once, the shorter.
  auto lines_length = [&](bool insert, bool& ones) {
    const std::string& one = insert ? caps_.insert_line() : caps_.delete_line();
    size_t ones_length = one.size() * static_cast<size_t>(n);
    size_t many = caps_.length(insert ? P::insert_lines : P::delete_lines, n);
    ones = many == 0 || (ones_length != 0 && ones_length <= many);
    return ones ? ones_length : many;
  };
  auto lines_op = [&](bool insert) {
    bool ones = false;
    lines_length(insert, ones);
    if (!ones) {
      out.cap(caps_, insert ? P::insert_lines : P::delete_lines, n);
      return;
    }
    const std::string& one = insert ? caps_.insert_line() : caps_.delete_line();
    for (int i = 0; i < n; ++i) {
      out.add(one);
    }
  };
  const std::string& index_one = up ? caps_.index() : caps_.reverse_index();
  bool ones = false;
  switch (way) {
    case Way::none:
      return true;
    case Way::region_index:
      if (!region || index_one.empty()) {
        return false;
      }
      break;
    case Way::region_parm:
      if (!region || !caps_.has(up ? P::index_by : P::reverse_index_by)) {
        return false;
      }
      break;
    case Way::region_lines:
      if (!region || lines_length(!up, ones) == 0) {
        return false;
      }
      break;
    case Way::lines:
      if (lines_length(true, ones) == 0 || lines_length(false, ones) == 0) {
        return false;
      }
      break;
  }
  if (way == Way::lines) {
    bool known = pen.region_top >= 0;
    bool holds =
        known && pen.region_top <= s.top && pen.region_bottom >= s.bottom;
    if (!holds) {
      if (region) {
        set_region(0, size_.lines - 1);
      } else {
        pen.region_top = 0;
        pen.region_bottom = size_.lines - 1;
      }
    }
  } else {
    set_region(s.top, s.bottom);
  }
  colours_.prepare_erase(pen, s.fill, out);
  switch (way) {
    case Way::none:
      break;
    case Way::region_index:
      // Column 0, where the freed row is drawn from.
      moves_.go(pen, up ? s.bottom : s.top, 0, out);
      for (int i = 0; i < n; ++i) {
        out.add(index_one);
      }
      break;
    case Way::region_parm:
      out.cap(caps_, up ? P::index_by : P::reverse_index_by, n);
      break;
    case Way::region_lines:
      moves_.go(pen, s.top, 0, out);
      lines_op(!up);
      pen.column = -1;
      break;
    case Way::lines: {
      // Lines deleted and inserted so that the rows below the window
      // come back to their places.
      bool below = s.bottom < pen.region_bottom;
      if (up) {
        moves_.go(pen, s.top, 0, out);
        lines_op(false);
        pen.column = -1;
        if (below) {
          moves_.go(pen, s.bottom - n + 1, 0, out);
          lines_op(true);
          pen.column = -1;
        }
      } else {
        if (below) {
          moves_.go(pen, s.bottom - n + 1, 0, out);
          lines_op(false);
          pen.column = -1;
        }
        moves_.go(pen, s.top, 0, out);
        lines_op(true);
        pen.column = -1;
      }
      break;
    }
  }
  fill = colours_.erased(pen);
  return true;
}

std::uint16_t TerminalWriter::glyph_of(const Cell& cell) {
  if ((cell.kind & kKindMask) == kByteCell) {
    return cell.ch == 0 ? kBlank : static_cast<std::uint16_t>(cell.ch & 0xFF);
  }
  if ((cell.kind & kTailCell) != 0) {
    return writer::GlyphTable::kTail;
  }
  uint8_t bytes[4];
  std::string_view utf8;
  if ((cell.kind & kKindMask) == kCodePointCell) {
    utf8 = {reinterpret_cast<const char*>(bytes),
            static_cast<size_t>(unicode::encode(cell.ch, bytes))};
  } else if (text_ != nullptr) {
    utf8 = {reinterpret_cast<const char*>(text_ + cell.ch), cell.length};
  } else {
    return '?';
  }
  return diff_.glyphs().cluster(utf8, (cell.kind & kWideCell) != 0 ? 2 : 1,
                                (cell.kind & kDisputedCell) != 0);
}

void TerminalWriter::set_wanted(int t, const Shown* row) {
  auto width = static_cast<size_t>(size_.cols);
  Shown* to = diff_.wanted_row(t);
  if (std::memcmp(to, row, width * sizeof(Shown)) != 0) {
    std::memcpy(to, row, width * sizeof(Shown));
    diff_.row_changed(t);
    wanted_hash_[static_cast<size_t>(t)] = writer::row_hash(row, size_.cols);
    wanted_glyphs_[static_cast<size_t>(t)] =
        writer::row_characters(row, size_.cols);
  }
}

void TerminalWriter::convert_row(const Cell* in, Shown* row) {
  for (int c = 0; c < size_.cols; ++c) {
    // Mostly a code page 437 byte, its own glyph.
    const Cell& cell = in[c];
    std::uint16_t glyph =
        cell.kind == kByteCell
            ? (cell.ch == 0 ? kBlank
                            : static_cast<std::uint16_t>(cell.ch & 0xFF))
            : glyph_of(cell);
    row[c] = {glyph, kKnown, colours_.canonical(cell.attr)};
  }
}

void TerminalWriter::build_target(const Grid& cells, CursorPos cursor) {
  if (diff_.glyphs().full()) {
    // Every cluster forgotten, and so what the terminal shows.
    diff_.glyphs().forget_clusters();
    forget();
    built_ = false;
  }
  ScreenLayout l = layout();
  diff_.set_cursor(-1, 0);
  notice_rows_ = 0;
  if (l.fit != ScreenFit::too_small) {
    build_rows(cells, l);
    int row = cursor.row - l.first_row;
    diff_.set_cursor(std::min(row < 0 ? 0 : row, size_.rows - 1),
                     std::min(static_cast<int>(cursor.column), size_.cols - 1));
    return;
  }
  built_ = false;
  std::string notice = size_notice(size_.columns, size_.lines);
  notice_rows_ = std::min(
      size_.rows,
      static_cast<int>((notice.size() + static_cast<size_t>(size_.cols) - 1) /
                       static_cast<size_t>(size_.cols)));
  Shown blank{kBlank, kKnown, colours_.canonical(kClearedAttribute)};
  auto width = static_cast<size_t>(size_.cols);
  for (int t = 0; t < size_.rows; ++t) {
    Shown* row = built_row_.data();
    std::fill(row, row + width, blank);
    size_t at = static_cast<size_t>(t) * width;
    for (size_t i = at; i < notice.size() && i < at + width; ++i) {
      row[i - at].glyph = static_cast<uint8_t>(notice[i]);
    }
    set_wanted(t, row);
  }
}

namespace {

uint64_t cells_hash(const Cell* row, size_t n) {
  return writer::bytes_hash(row, sizeof(Cell) * n);
}

}  // namespace

void TerminalWriter::build_rows(const Grid& cells, const ScreenLayout& l) {
  // The screen fits: every terminal row shows a cell row, all its columns.
  // A row whose cells are as last time is as wanted already; one that
  // moved takes the row it was, with its hash; only new rows are built.
  // Row by row: a copy of a whole screen at once costs more.
  auto width = static_cast<size_t>(size_.cols);
  size_t cell_bytes = sizeof(Cell) * width;
  size_t shown_bytes = sizeof(Shown) * width;
  auto at = [](int r) { return static_cast<size_t>(r); };
  auto input = [&](int t) { return cells[l.first_row + t]; };
  auto build = [&](int t) {
    Shown* to = diff_.wanted_row(t);
    convert_row(input(t), to);
    diff_.row_changed(t);
    wanted_hash_[at(t)] = writer::row_hash(to, size_.cols);
    wanted_glyphs_[at(t)] = writer::row_characters(to, size_.cols);
    cells_hash_[at(t)] = cells_hash(input(t), width);
    std::memcpy(&cells_in_[index(t, 0)], input(t), cell_bytes);
  };
  if (!built_) {
    for (int t = 0; t < size_.rows; ++t) {
      build(t);
    }
    built_ = true;
    return;
  }
  int changed = 0;
  for (int t = 0; t < size_.rows; ++t) {
    bool same = std::memcmp(input(t), &cells_in_[index(t, 0)], cell_bytes) == 0;
    row_same_[at(t)] = same;
    changed += same ? 0 : 1;
  }
  if (changed == 0) {
    return;
  }
  // What the rows were, for those that moved; every row is then set anew.
  cells_in_.swap(cells_was_);
  cells_hash_.swap(cells_hash_was_);
  diff_.swap_wanted(wanted_was_);
  wanted_hash_.swap(wanted_hash_was_);
  wanted_glyphs_.swap(wanted_glyphs_was_);
  auto take = [&](int t, int from) {
    std::memcpy(&cells_in_[index(t, 0)], &cells_was_[index(from, 0)],
                cell_bytes);
    std::memcpy(diff_.wanted_row(t), &wanted_was_[index(from, 0)], shown_bytes);
    cells_hash_[at(t)] = cells_hash_was_[at(from)];
    wanted_hash_[at(t)] = wanted_hash_was_[at(from)];
    wanted_glyphs_[at(t)] = wanted_glyphs_was_[at(from)];
  };
  for (int t = 0; t < size_.rows; ++t) {
    if (row_same_[at(t)]) {
      take(t, t);
      continue;
    }
    const Cell* in = input(t);
    // Mostly all rows moved alike: where the last one came from first.
    int from = -1;
    int guess = t + last_move_;
    if (guess >= 0 && guess < size_.rows &&
        std::memcmp(in, &cells_was_[index(guess, 0)], cell_bytes) == 0) {
      from = guess;
    } else {
      uint64_t h = cells_hash(in, width);
      for (int j = 0; j < size_.rows && from < 0; ++j) {
        if (cells_hash_was_[at(j)] == h &&
            std::memcmp(in, &cells_was_[index(j, 0)], cell_bytes) == 0) {
          from = j;
        }
      }
    }
    if (from >= 0) {
      last_move_ = from - t;
      take(t, from);
      diff_.row_changed(t);
    } else {
      build(t);
    }
  }
}

size_t TerminalWriter::weigh_scroll(const Scroll& s,
                                    const Pen& start,
                                    Way& best) {
  // Each way of scrolling, judged by its bytes together with the drawing
  // still needed after it. The ways that scroll come first: they leave
  // little to draw, and the counting for the rest stops once it cannot be
  // the shortest.
  //
  // The ways that scroll leave the same rows to draw. Once a way has
  // drawn the first cell that changes, what follows depends only on the
  // pen: another way that gets there with the same pen needs the same
  // bytes for the rest, as the first way weighed them.
  struct Weighed {
    bool known = false;
    Shown fill{};
    int row = -1;  // the first row that changes, and its first cell
    int first = 0;
    Pen after;        // the pen once that cell is drawn
    size_t rest = 0;  // the bytes after it
  };
  size_t best_size = SIZE_MAX;
  best = Way::none;
  Weighed weighed;
  for (Way way : {Way::region_index, Way::region_parm, Way::region_lines,
                  Way::lines, Way::none}) {
    if (way == Way::lines && caps_.has_scroll_region() &&
        (std::abs(s.count) > 1 ||
         (start.region_top == s.top && start.region_bottom == s.bottom))) {
      // The same bytes as region_lines where the region is the window;
      // and for many rows, deleting and inserting them all costs more
      // than a scroll region could save later: not weighed.
      continue;
    }
    bool scrolls = way != Way::none;
    if (!scrolls && best_size != SIZE_MAX) {
      // Drawn where they stand, the rows need at least the glyphs of the
      // characters they lack: mostly more than a scroll's bytes within a
      // few rows. Past those the drawing is weighed as it is.
      constexpr int kFloorRows = 4;
      size_t floor = 0;
      for (int r = 0, counted = 0;
           r < size_.rows && floor < best_size && counted < kFloorRows; ++r) {
        size_t n =
            diff_.glyph_floor(&shown_[index(r, 0)], r, best_size - floor);
        floor += n;
        counted += n > 0 ? 1 : 0;
      }
      if (floor >= best_size) {
        continue;
      }
    }
    Pen pen = start;
    ByteSink bytes;
    Shown fill{};
    if (!scroll_way(pen, s, way, bytes, fill)) {
      continue;
    }
    size_t total = SIZE_MAX;
    if (scrolls && weighed.known &&
        std::memcmp(&fill, &weighed.fill, sizeof fill) == 0) {
      Pen at = pen;
      diff_.draw_row(at, row_after(s, weighed.row), nullptr, weighed.row,
                     weighed.first, weighed.first + 1, bytes);
      if (at == weighed.after) {
        total = bytes.size() + weighed.rest;
      }
    }
    if (total == SIZE_MAX) {
      bool record = scrolls && !weighed.known;
      size_t at_after = 0;
      if (scrolls) {
        std::fill(fill_row_.begin(), fill_row_.end(), fill);
      }
      int r = 0;
      for (; r < size_.rows && bytes.size() <= best_size; ++r) {
        if (scrolls && moved_same_[static_cast<size_t>(r)]) {
          continue;
        }
        const Shown* was = scrolls ? row_after(s, r) : &shown_[index(r, 0)];
        int from = -1;
        int first = diff_.first_change(was, r, from);
        if (first < 0) {
          continue;
        }
        if (record && weighed.row < 0 && from != first &&
            !diff_.erase_first(r, first)) {
          diff_.draw_row(pen, was, nullptr, r, first, first + 1, bytes);
          weighed.row = r;
          weighed.first = first;
          weighed.after = pen;
          at_after = bytes.size();
          diff_.finish_row(pen, was, nullptr, r, first + 1, from, bytes);
          continue;
        }
        record = record && weighed.row >= 0;
        diff_.diff_row(pen, was, nullptr, r, bytes);
      }
      diff_.place_cursor(pen, bytes);
      total = bytes.size();
      // Kept only once a row has changed (with none, nothing to reuse)
      // and when all rows were weighed, not cut short by the best.
      if (record && weighed.row >= 0 && r == size_.rows) {
        weighed.known = true;
        weighed.fill = fill;
        weighed.rest = total - at_after;
      }
    }
    if (total < best_size) {
      best = way;
      best_size = total;
    }
  }
  return best_size;
}

void TerminalWriter::send_scroll(const Scroll& s, Way way, ByteSink& out) {
  if (way != Way::none) {
    region_changed_ =
        region_changed_ || way != Way::lines || caps_.has_scroll_region();
    Shown fill{};
    scroll_way(pen_, s, way, out, fill);
    shift_rows(s, fill);
  }
}

void TerminalWriter::scroll_best_way(const Scroll& s, ByteSink& out) {
  // The rows the scroll brings to where they are wanted, found once for
  // every way weighed (the rows it frees differ with the way's fill).
  size_t row_bytes = sizeof(Shown) * static_cast<size_t>(size_.cols);
  for (int r = 0; r < size_.rows; ++r) {
    int from = r + s.count;
    bool moved =
        r >= s.top && r <= s.bottom && from >= s.top && from <= s.bottom;
    moved_same_[static_cast<size_t>(r)] =
        moved && std::memcmp(&shown_[index(from, 0)], diff_.wanted_row(r),
                             row_bytes) == 0;
  }
  Way way = Way::none;
  size_t scroll_first = weigh_scroll(s, pen_, way);
  // Or the rows the scroll leaves in place drawn before it: the pen may
  // hold their colours already (the status row's), where after the scroll
  // it holds the fill's.
  auto outside = [&s](int r) { return r < s.top || r > s.bottom; };
  Pen early = pen_;
  ByteSink before;
  // Weighed on shown_ itself, the rows outside as drawn, then put back.
  for (int r = 0; r < size_.rows; ++r) {
    if (outside(r)) {
      Shown* row = &shown_[index(r, 0)];
      std::memcpy(&early_shown_[index(r, 0)], row, row_bytes);
      diff_.diff_row(early, row, row, r, before);
    }
  }
  Way early_way = Way::none;
  size_t rest = SIZE_MAX;
  if (before.size() > 0 && before.size() < scroll_first) {
    rest = weigh_scroll(s, early, early_way);
  }
  for (int r = 0; r < size_.rows; ++r) {
    if (outside(r)) {
      std::memcpy(&shown_[index(r, 0)], &early_shown_[index(r, 0)], row_bytes);
    }
  }
  if (rest != SIZE_MAX && before.size() + rest < scroll_first) {
    for (int r = 0; r < size_.rows; ++r) {
      if (outside(r)) {
        Shown* row = &shown_[index(r, 0)];
        diff_.diff_row(pen_, row, row, r, out);
      }
    }
    way = early_way;
  }
  send_scroll(s, way, out);
}

bool TerminalWriter::cursor_report(int row, int column) {
  if (!probe_sent_ || row != kProbeRow) {
    return false;
  }
  probe_sent_ = false;
  bool repeats = column == kProbeColumn;
  diff_.set_repeat(repeats);
  return repeats;
}

std::string_view TerminalWriter::frame(const Grid& cells,
                                       CursorPos cursor,
                                       bool with_cursor) {
  out_.clear();
  ByteSink out(out_);
  // The last frame before the shell's prompt leaves the blanks in their
  // own colours too (the row the prompt goes on grey on black).
  if (colours_.use_blank_looks(with_cursor)) {
    diff_.looks_changed();
  }
  build_target(cells, cursor);
  diff_.new_frame();
  if (fresh_) {
    std::fill(shown_.begin(), shown_.end(), Shown{kBlank, kUnknown, 0});
    std::fill(shown_hashed_.begin(), shown_hashed_.end(), false);
    if (push_up_) {
      // The region is whole (leave_alternate) and the cursor wherever the
      // normal screen had it: lines - 1 line feeds reach the last row and
      // scroll every line above the cursor into the history.
      out.add(caps_.carriage_return());
      for (int i = 1; i < size_.lines; ++i) {
        out.add(caps_.index());
      }
      pen_.row = size_.lines - 1;
      pen_.column = 0;
      pen_.region_top = 0;
      pen_.region_bottom = size_.lines - 1;
      push_up_ = false;
    } else if (caps_.has_scroll_region()) {
      // A region left by another program would make line feeds scroll.
      moves_.whole_region(out);
      pen_.region_top = 0;
      pen_.region_bottom = size_.lines - 1;
    }
    if (!caps_.clear_screen().empty()) {
      // Beyond the screen's cells the terminal keeps its own colours.
      bool beyond = size_.lines > size_.rows || size_.columns > size_.cols;
      colours_.set_style(
          pen_,
          beyond ? kClearedAttribute
                 : colours_.erase_attr(diff_.wanted(),
                                       diff_.wanted() + index(size_.rows, 0)),
          out);
      if (probe_ && size_.lines >= kProbeRow &&
          size_.columns > kProbeColumn + 1) {
        // A blank and four repeats of it, then the cursor's place asked:
        // 6 on a terminal that repeats, 2 on one that does not.
        out.cap(caps_, TermCaps::Param::cursor_to, kProbeRow - 1, 0);
        out.add(' ');
        std::string_view more = caps_.repeat_after(kProbeColumn - 2);
        out.add(more.data(), more.size());
        out.add("\033[6n", 4);
        pen_.row = -1;
        pen_.column = -1;
        probe_sent_ = true;
      }
      out.add(caps_.clear_screen());
      pen_.row = 0;
      pen_.column = 0;
      std::fill(shown_.begin(), shown_.end(), colours_.erased(pen_));
    }
    probe_ = false;  // asked once, or never
    if (!caps_.has_scroll_region()) {
      pen_.region_top = 0;
      pen_.region_bottom = size_.lines - 1;
    }
    fresh_ = false;
  }
  // Rows that are still to be seen elsewhere may be moved rather than
  // drawn again, or a band of new ones all erased first.
  Scroll moved{};
  for (int r = 0; r < size_.rows; ++r) {
    if (!shown_hashed_[static_cast<size_t>(r)]) {
      shown_hash_[static_cast<size_t>(r)] =
          writer::row_hash(&shown_[index(r, 0)], size_.cols);
    }
  }
  if (plan_.find({shown_.data(), shown_hash_.data()},
                 {diff_.wanted(), wanted_hash_.data()}, wanted_glyphs_.data(),
                 size_, colours_, moved)) {
    scroll_best_way(moved, out);
  }
  size_t row_bytes = sizeof(Shown) * static_cast<size_t>(size_.cols);
  for (int r = 0; r < size_.rows; ++r) {
    Shown* row = &shown_[index(r, 0)];
    diff_.diff_row(pen_, row, row, r, out);
    // Drawn, a row mostly shows the wanted one's very bytes, and its hash.
    bool same = std::memcmp(row, diff_.wanted_row(r), row_bytes) == 0;
    shown_hashed_[static_cast<size_t>(r)] = same;
    if (same) {
      shown_hash_[static_cast<size_t>(r)] =
          wanted_hash_[static_cast<size_t>(r)];
    }
  }
  if (!with_cursor) {
    return out_.view();
  }
  bool hide = diff_.cursor_row() < 0;
  if (hide != cursor_hidden_) {
    const std::string& cap =
        hide ? caps_.cursor_hidden() : caps_.cursor_shown();
    if (!cap.empty()) {
      out.add(cap);
      cursor_hidden_ = hide;
    }
  }
  diff_.place_cursor(pen_, out);
  return out_.view();
}

std::string TerminalWriter::leave(int row) {
  writer::FrameBuffer bytes;
  ByteSink out(bytes);
  if (region_changed_ && caps_.has_scroll_region()) {
    moves_.whole_region(out);
    pen_.row = -1;
    pen_.column = -1;
    pen_.region_top = 0;
    pen_.region_bottom = size_.lines - 1;
    region_changed_ = false;
  }
  int t =
      layout().fit == ScreenFit::too_small ? notice_rows_ : terminal_row(row);
  if (t < 0 || t >= size_.lines) {
    t = size_.lines - 1;
  }
  moves_.go(pen_, t, 0, out);
  out.add(caps_.attributes_off());
  pen_.style_known = false;
  if (cursor_hidden_) {
    out.add(caps_.cursor_shown());
    cursor_hidden_ = false;
  }
  return std::string(bytes.view());
}

}  // namespace docview
