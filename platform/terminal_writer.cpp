/*
 * Computes the byte strings that turn what a terminal shows into what the console's cells ask for,
 * aiming for few bytes. frame builds target_ from the cells and compares it with shown_, the model
 * of what is on the screen, while pen_ tracks the cursor, style and scroll region. Rival ways of
 * scrolling or redrawing a row are tried on copies of that state, and the shortest is kept along
 * with its state. Scrolls are reported through scrolled before the frame that shows them, and
 * leave comes last. The returned strings must reach the terminal complete and in order, because
 * the model already counts them as sent.
 */
#include "platform/terminal_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace docview {

namespace {

// How far the model trusts a cell. Target cells are built as kKnown, and a kUnknown cell equals no
// target, so it gets drawn unless it is the corner that must not be written.
constexpr uint8_t kKnown = 0;
constexpr uint8_t kDefault = 1;  // blank in the terminal's own colours
constexpr uint8_t kUnknown = 2;
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kScreenAttr = 0x07;
// Beyond this many scrolls in one frame, drawing is as cheap.
constexpr size_t kMaxScrolls = 8;

// Matches an escape, a bracket, digits or semicolons and a final m. On success end is one past the
// m; on failure it is left untouched.
bool is_sgr(const std::string& s, size_t at, size_t& end) {
  if (s.compare(at, 2, "\033[") != 0) {
    return false;
  }
  size_t i = at + 2;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
    ++i;
  }
  if (i < s.size() && s[i] == 'm') {
    end = i + 1;
    return true;
  }
  return false;
}

// Attribute strings joined into one SGR sequence: "\e[97m" "\e[44m" become
// "\e[97;44m". Other bytes in them (a character set choice, padding) keep
// their order and go first.
std::string combine(const std::vector<const std::string*>& pieces) {
  std::string raw;
  std::string params;
  bool any = false;
  for (const std::string* piece : pieces) {
    const std::string& s = *piece;
    size_t i = 0;
    while (i < s.size()) {
      size_t end = 0;
      if (is_sgr(s, i, end)) {
        // Drops the two leading bytes and the final m: for "\e[97m" at i = 0, end is 5, so two
        // characters, "97", are taken.
        std::string p = s.substr(i + 2, end - i - 3);
        if (any) {
          params += ';';
        }
        // An empty parameter list means 0, a reset, and is written out so that the joined sequence
        // keeps it as a parameter of its own.
        params += p.empty() ? "0" : p;
        any = true;
        i = end;
      } else {
        raw += s[i++];
      }
    }
  }
  if (any) {
    raw += "\033[" + params + "m";
  }
  return raw;
}

}  // namespace

TerminalWriter::TerminalWriter(const TermCaps& caps,
                               std::array<std::string, 256> glyphs)
    : caps_(caps), glyphs_(std::move(glyphs)), colours_(caps.colours()) {
  // Attributes that look alike on this terminal share the lowest of their numbers. Cells can then
  // be compared by attribute byte, and no bytes are spent switching between two attributes with
  // the same look.
  for (size_t a = 0; a < 256; ++a) {
    styles_[a] = style_for(static_cast<uint8_t>(a), colours_);
    canonical_[a] = static_cast<uint8_t>(a);
    for (size_t b = 0; b < a; ++b) {
      if (styles_[b] == styles_[a]) {
        canonical_[a] = static_cast<uint8_t>(b);
        break;
      }
    }
  }
}

void TerminalWriter::resize(int lines, int columns) {
  if (lines == lines_ && columns == columns_) {
    return;
  }
  // At least 1 by 1, since later code divides by columns_ and indexes row lines_ - 1.
  lines_ = lines > 0 ? lines : 1;
  columns_ = columns > 0 ? columns : 1;
  forget();
}

// Makes the next frame start from an unknown screen. region_changed_ is kept on purpose out of
// this reset, so leave still restores a scroll region set earlier.
void TerminalWriter::forget() {
  fresh_ = true;
  window_top_ = -1;
  pen_ = Pen{};
  scrolls_.clear();
  cursor_hidden_ = false;
}

int TerminalWriter::terminal_row(int cell_row) const {
  ScreenLayout l = layout();
  if (l.fit == ScreenFit::too_small) {
    return -1;
  }
  int t = cell_row - l.first_row;
  return t >= 0 && t < l.rows ? t : -1;
}

// Records a scroll the cells have already made, for the next frame to repeat on the terminal. A
// positive count moves the content up. Dropping one here costs only bytes, because the final diff
// draws whatever still differs.
void TerminalWriter::scrolled(int top,
                              int left,
                              int bottom,
                              int right,
                              int count,
                              uint8_t fill) {
  if (fresh_ || count == 0) {
    return;
  }
  bottom = std::min(bottom, CellConsole::kRows - 1);
  right = std::min(right, CellConsole::kColumns - 1);
  // The terminal scrolls whole rows only.
  if (left != 0 || right != CellConsole::kColumns - 1 || top > bottom) {
    return;
  }
  ScreenLayout l = layout();
  if (l.fit == ScreenFit::too_small) {
    return;
  }
  // From cell rows to terminal rows, cut to the part shown: with first_row 1 and 24 rows shown,
  // cell rows 0 to 20 become terminal rows 0 to 19.
  int t_top = std::max(top, l.first_row) - l.first_row;
  int t_bottom = std::min(bottom, l.first_row + l.rows - 1) - l.first_row;
  if (t_top > t_bottom || std::abs(count) > t_bottom - t_top) {
    return;  // nothing shown moves: it is all drawn anew
  }
  // The window outlives the frame: page_moved searches it in later frames for which no scroll was
  // recorded.
  window_top_ = t_top;
  window_bottom_ = t_bottom;
  if (scrolls_.size() == kMaxScrolls) {
    return;
  }
  scrolls_.push_back({t_top, t_bottom, count, canonical_[fill]});
}

// The background as the eye sees it, so reverse swaps in the foreground. Styles without colours
// give negative values, which cannot clash with a colour number.
int TerminalWriter::visible_bg(const TermStyle& s) const {
  if (s.fg < 0) {
    return s.reverse ? -3 : -2;  // -2 is the terminal's own background
  }
  return s.reverse ? s.fg : s.bg;
}

bool TerminalWriter::same(const Shown& s, int row, int column) const {
  const Shown& t = target_[index(row, column)];
  if (s.state == kDefault) {
    // Only a terminal without colours shows its own colours as ours.
    return t.glyph == kBlank && visible_bg(styles_[t.attr]) == -2 &&
           !styles_[t.attr].bold;
  }
  return s.state == kKnown && s.glyph == t.glyph && s.attr == t.attr;
}

bool TerminalWriter::blank_target(int row, int column) const {
  return target_[index(row, column)].glyph == kBlank;
}

// What a cell holds after an erase with this pen. Where the terminal erases in the current
// background it is a known blank in the pen's attribute; elsewhere it is a blank in the terminal's
// own colours, which a coloured target will not match.
TerminalWriter::Shown TerminalWriter::erased(const Pen& pen) const {
  if (caps_.back_colour_erase() && pen.style_known &&
      styles_[pen.attr()].fg >= 0) {
    return {kBlank, kKnown, pen.attr()};
  }
  return {kBlank, kDefault, 0};
}

// Whether erasing can produce a blank of this attribute. With colours that takes a terminal that
// erases in the current background; without them only a plain style, neither reversed nor bold,
// will do.
bool TerminalWriter::erase_draws(uint8_t attr) const {
  if (caps_.erase_line().empty()) {
    return false;
  }
  if (colours_ > 0) {
    return caps_.back_colour_erase();
  }
  return visible_bg(styles_[attr]) == -2 && !styles_[attr].bold;
}

void TerminalWriter::prepare_erase(Pen& pen,
                                   uint8_t fill,
                                   std::string& out) const {
  if (colours_ == 0) {
    // Terminals differ on whether erased cells keep bold or reverse.
    set_style(pen, kScreenAttr, out);
  } else if (caps_.back_colour_erase()) {
    set_style(pen, fill, out);
  }
}

// The shortest string that brings the cursor from the pen's place to the given cell, empty if it
// is there already. A pen row or column of -1 means unknown and rules out the relative moves that
// depend on it.
std::string TerminalWriter::move_bytes(const Pen& pen,
                                       int row,
                                       int column) const {
  if (pen.row == row && pen.column == column) {
    return {};
  }
  // The absolute move is the yardstick. Others replace it only when strictly shorter, and an empty
  // string, meaning the terminal lacks that move, is ignored.
  std::string best = caps_.cursor_to(row, column);
  auto consider = [&best](std::string s) {
    if (!s.empty() && s.size() < best.size()) {
      best = std::move(s);
    }
  };
  if (row == 0 && column == 0) {
    consider(caps_.home());
  }
  // More than 8 repeats gives an empty string, which consider skips.
  auto repeated = [](const std::string& s, int n) {
    std::string out;
    if (!s.empty() && n <= 8) {
      for (int i = 0; i < n; ++i) {
        out += s;
      }
    }
    return out;
  };
  if (pen.row == row && pen.column >= 0) {
    int d = column - pen.column;
    consider(caps_.column_to(column));
    if (d > 0) {
      consider(caps_.right_by(d));
      consider(repeated(caps_.forward(), d));
    } else {
      consider(caps_.left_by(-d));
      consider(repeated(caps_.backward(), -d));
    }
    if (!caps_.carriage_return().empty()) {
      if (column == 0) {
        consider(caps_.carriage_return());
      } else {
        std::string right = caps_.right_by(column);
        if (!right.empty()) {
          consider(caps_.carriage_return() + right);
        }
      }
    }
  }
  if (pen.column == column && pen.row >= 0) {
    consider(caps_.row_to(row));
  }
  // One row down: a line feed, where it cannot scroll (not on the scroll
  // region's last row, nor the screen's).
  if (row == pen.row + 1 && pen.row >= 0 && pen.region_top >= 0 &&
      pen.row != pen.region_bottom && row < lines_ && !caps_.down().empty()) {
    if (pen.column == column) {
      consider(caps_.down());
    } else if (column == 0 && !caps_.carriage_return().empty()) {
      consider(caps_.carriage_return() + caps_.down());
    }
  }
  return best;
}

void TerminalWriter::move(Pen& pen,
                          int row,
                          int column,
                          std::string& out) const {
  out += move_bytes(pen, row, column);
  pen.row = row;
  pen.column = column;
}

// Sends only what differs from the pen's style. Bold and reverse are not switched off singly, so
// losing either one resets all attributes, and the colours and the remaining attributes are then
// sent again. An unknown style also forces a reset, which keeps the from pointer from being read
// when it is null.
void TerminalWriter::set_style(Pen& pen, uint8_t attr, std::string& out) const {
  attr = canonical_[attr];
  if (pen.style_known && pen.attr_ == attr) {
    return;
  }
  const TermStyle& to = styles_[attr];
  const TermStyle* from = pen.style_known ? &styles_[pen.attr_] : nullptr;
  bool reset = from == nullptr || (from->bold && !to.bold) ||
               (from->reverse && !to.reverse);
  std::vector<const std::string*> pieces;
  if (reset) {
    pieces.push_back(&caps_.attributes_off());
  }
  std::string fg;
  std::string bg;
  if (to.fg >= 0 && (reset || from->fg != to.fg)) {
    fg = caps_.foreground(to.fg);
    pieces.push_back(&fg);
  }
  if (to.bg >= 0 && (reset || from->bg != to.bg)) {
    bg = caps_.background(to.bg);
    pieces.push_back(&bg);
  }
  if (to.bold && (reset || !from->bold)) {
    pieces.push_back(&caps_.bold());
  }
  if (to.reverse && (reset || !from->reverse)) {
    pieces.push_back(&caps_.reverse());
  }
  out += combine(pieces);
  pen.style_known = true;
  pen.attr_ = attr;
}

// Writes the target cell where the pen stands; the caller must have moved it to row and column
// first. A null shown is for trials that only measure the bytes.
void TerminalWriter::put(Pen& pen,
                         Shown* shown,
                         int row,
                         int column,
                         std::string& out) const {
  const Shown& t = target_[index(row, column)];
  set_style(pen, t.attr, out);
  out += glyphs_[t.glyph];
  if (shown != nullptr) {
    *shown = t;
  }
  if (++pen.column >= columns_) {
    // At the margin the terminals differ: wrapped, waiting or stuck.
    pen.row = -1;
    pen.column = -1;
  }
}

bool TerminalWriter::writable(int row, int column) const {
  // Writing the bottom-right cell of a terminal that wraps at once would
  // scroll the whole screen.
  return !(row == lines_ - 1 && column == columns_ - 1 && caps_.auto_margin() &&
           !caps_.late_wrap());
}

void TerminalWriter::draw_row(Pen& pen,
                              Shown* cells,
                              int row,
                              int from,
                              int to,
                              std::string& out) const {
  for (int c = from; c < to; ++c) {
    if (same(cells[c], row, c) || !writable(row, c)) {
      continue;
    }
    if (pen.row != row || pen.column != c) {
      std::string jump = move_bytes(pen, row, c);
      // Or a shorter way to an earlier cell of the row (the start of the
      // next row is a CR LF away), then the cells in between written again.
      Pen over = pen;
      std::string again;
      // The rewrite starts at the pen if it is already left of c in this row, otherwise at column
      // 0. The latter is tried only when c is no more than the jump's length, as rewriting takes
      // about a byte per cell at the least.
      if (pen.row == row && pen.column >= 0 && pen.column < c) {
        // from here
      } else if (c > 0 && c <= static_cast<int>(jump.size())) {
        move(over, row, 0, again);
      } else {
        over.row = -1;
      }
      // A cheap estimate before the real trial. If the jump takes 4 bytes and the pen is 2 columns
      // short, two one-byte cells in the current style win; a style change among them can make the
      // rewrite longer, which the second test catches.
      if (over.row == row && over.column >= 0 && over.column < c &&
          static_cast<size_t>(c - over.column) + again.size() < jump.size()) {
        int start = over.column;
        for (int k = start; k < c; ++k) {
          put(over, nullptr, row, k, again);
        }
        if (again.size() < jump.size() && over.row == row && over.column == c) {
          move(pen, row, start, out);
          for (int k = start; k < c; ++k) {
            put(pen, &cells[k], row, k, out);
          }
          put(pen, &cells[c], row, c, out);
          continue;
        }
      }
      out += jump;
      pen.row = row;
      pen.column = c;
    }
    put(pen, &cells[c], row, c, out);
  }
}

void TerminalWriter::diff_row(Pen& pen,
                              Shown* cells,
                              int row,
                              std::string& out) const {
  // Most rows are as shown: a known cell and its target are then the
  // same bytes.
  if (std::memcmp(cells, &target_[index(row, 0)],
                  sizeof(Shown) * static_cast<size_t>(columns_)) == 0) {
    return;
  }
  // Rows with different bytes may still need nothing: a default blank can look right on a terminal
  // without colours, and the bottom-right cell may not be writable.
  int first = -1;
  for (int c = 0; c < columns_; ++c) {
    if (!same(cells[c], row, c) && writable(row, c)) {
      first = c;
      break;
    }
  }
  if (first < 0) {
    return;
  }
  // One way: every changed cell drawn.
  Pen pen_a = pen;
  std::vector<Shown> cells_a(cells, cells + columns_);
  std::string out_a;
  draw_row(pen_a, cells_a.data(), row, first, columns_, out_a);

  // The other: a blank tail erased to the end of the line.
  int last = columns_ - 1;
  const Shown& tail = target_[index(row, last)];
  if (tail.glyph == kBlank && erase_draws(tail.attr)) {
    // Leftmost cell of the run of blanks in one attribute that ends the row. The erase may begin
    // anywhere in that run.
    int start = last;
    while (start > 0 && blank_target(row, start - 1) &&
           target_[index(row, start - 1)].attr == tail.attr) {
      --start;
    }
    // Cells of the run that are right already are skipped, so the erase starts at the first wrong
    // one. With text in columns 0 to 9 of 80 and stale text after it, one erase at column 10
    // replaces 70 spaces.
    int from = -1;
    for (int c = std::max(start, first); c < columns_; ++c) {
      if (!same(cells[c], row, c)) {
        from = c;
        break;
      }
    }
    if (from >= 0) {
      Pen pen_b = pen;
      std::vector<Shown> cells_b(cells, cells + columns_);
      std::string out_b;
      draw_row(pen_b, cells_b.data(), row, first, from, out_b);
      move(pen_b, row, from, out_b);
      prepare_erase(pen_b, tail.attr, out_b);
      out_b += caps_.erase_line();
      // Taken after prepare_erase, since the pen's style decides what the erased cells become. The
      // erase also covers the bottom-right cell that draw_row may have to skip.
      Shown blank = erased(pen_b);
      std::fill(cells_b.begin() + from, cells_b.end(), blank);
      if (out_b.size() < out_a.size()) {
        pen = pen_b;
        std::copy(cells_b.begin(), cells_b.end(), cells);
        out += out_b;
        return;
      }
    }
  }
  pen = pen_a;
  std::copy(cells_a.begin(), cells_a.end(), cells);
  out += out_a;
}

// Stops after the row that takes out past limit. The pen and cells are then only partly updated,
// so a limited call belongs on copies that are thrown away when they lose.
void TerminalWriter::diff(Pen& pen,
                          std::vector<Shown>& shown,
                          std::string& out,
                          size_t limit) const {
  for (int r = 0; r < lines_ && out.size() <= limit; ++r) {
    diff_row(pen, shown.data() + index(r, 0), r, out);
  }
}

void TerminalWriter::place_cursor(Pen& pen, std::string& out) const {
  if (target_row_ >= 0) {
    move(pen, target_row_, target_column_, out);
  }
}

void TerminalWriter::shift_rows(std::vector<Shown>& shown,
                                int top,
                                int bottom,
                                int count,
                                const Shown& fill) const {
  int height = bottom - top + 1;
  int n = std::abs(count);
  int direction = count > 0 ? 1 : -1;
  // Rows are copied in the order that reads each source before it is overwritten: downwards from
  // the top when the content moves up, upwards from the bottom otherwise. With count 2 on rows 0
  // to 4, rows 0 to 2 take rows 2 to 4, and rows 3 and 4 get the fill.
  for (int i = 0; i < height; ++i) {
    int r = direction > 0 ? top + i : bottom - i;
    int from = r + direction * n;
    bool inside = from >= top && from <= bottom;
    for (int c = 0; c < columns_; ++c) {
      shown[index(r, c)] = inside ? shown[index(from, c)] : fill;
    }
  }
}

// Appends the bytes of one way of scrolling and applies the same change to pen and shown. It
// returns false when the terminal lacks the strings for it, and does so before out, pen or shown
// has been touched.
bool TerminalWriter::scroll_way(Pen& pen,
                                std::vector<Shown>& shown,
                                const Scroll& s,
                                Way way,
                                std::string& out) const {
  int n = std::abs(s.count);
  bool up = s.count > 0;
  auto repeated = [n](const std::string& one) {
    std::string all;
    for (int i = 0; i < n; ++i) {
      all += one;
    }
    return all;
  };
  auto set_region = [&](int top, int bottom) {
    if (pen.region_top == top && pen.region_bottom == bottom) {
      return;
    }
    out += caps_.scroll_region(top, bottom);
    // Setting the region also moves the cursor, not everywhere alike.
    pen.row = -1;
    pen.column = -1;
    pen.region_top = top;
    pen.region_bottom = bottom;
  };
  auto lines_op = [&](bool insert) {
    std::string many = insert ? caps_.insert_lines(n) : caps_.delete_lines(n);
    std::string ones =
        repeated(insert ? caps_.insert_line() : caps_.delete_line());
    // The repeated form wins ties. For one line "\e[M" beats "\e[1M", 3 bytes to 4; for two lines
    // "\e[2M" beats the pair, 4 bytes to 6.
    if (many.empty() || (!ones.empty() && ones.size() <= many.size())) {
      return ones;
    }
    return many;
  };
  if (!caps_.has_scroll_region() && way != Way::lines) {
    return false;
  }
  std::string step;
  switch (way) {
    case Way::none:
      return true;
    case Way::region_index:
      step = repeated(up ? caps_.index() : caps_.reverse_index());
      break;
    case Way::region_parm:
      step = up ? caps_.index_by(n) : caps_.reverse_index_by(n);
      break;
    case Way::region_lines:
    case Way::lines:
      step = lines_op(up ? false : true);
      // Way::lines needs both deleting and inserting, because the second operation puts the rows
      // below the window back.
      if (step.empty() || (way == Way::lines && lines_op(!up).empty())) {
        return false;
      }
      break;
  }
  if (step.empty()) {
    return false;
  }
  // Inserting and deleting lines act within the scroll region, so it must contain the window. A
  // region that is unknown or too small is widened to the whole screen; without region strings the
  // whole screen is assumed.
  if (way == Way::lines) {
    bool known = pen.region_top >= 0;
    bool holds =
        known && pen.region_top <= s.top && pen.region_bottom >= s.bottom;
    if (!holds) {
      if (caps_.has_scroll_region()) {
        set_region(0, lines_ - 1);
      } else {
        pen.region_top = 0;
        pen.region_bottom = lines_ - 1;
      }
    }
  } else {
    set_region(s.top, s.bottom);
  }
  // Before the scrolling bytes, so that the rows they free are erased in the fill style where the
  // terminal can do that.
  prepare_erase(pen, s.fill, out);
  switch (way) {
    case Way::none:
      break;
    case Way::region_index: {
      // Column 0, where the freed row is drawn from.
      move(pen, up ? s.bottom : s.top, 0, out);
      out += step;
      break;
    }
    case Way::region_parm:
      out += step;
      break;
    case Way::region_lines:
      move(pen, s.top, 0, out);
      out += step;
      // The column after a line operation is not relied on. The row is still known, so a carriage
      // return and line feed can reach the next row.
      pen.column = -1;
      break;
    case Way::lines: {
      // Lines deleted and inserted so that the rows below the window
      // come back to their places.
      bool below = s.bottom < pen.region_bottom;
      // With region 0 to 24, window 2 to 20 and n = 1, deleting at row 2 pulls rows 21 to 24 up by
      // one, and inserting at row 20 pushes them back.
      if (up) {
        move(pen, s.top, 0, out);
        out += lines_op(false);
        pen.column = -1;
        if (below) {
          move(pen, s.bottom - n + 1, 0, out);
          out += lines_op(true);
          pen.column = -1;
        }
      } else {
        // Moving down, the delete comes first: it removes the window's last n rows, which are lost
        // anyway. Inserting first would push the region's last rows out for good.
        if (below) {
          move(pen, s.bottom - n + 1, 0, out);
          out += lines_op(false);
          pen.column = -1;
        }
        move(pen, s.top, 0, out);
        out += lines_op(true);
        pen.column = -1;
      }
      break;
    }
  }
  shift_rows(shown, s.top, s.bottom, s.count, erased(pen));
  return true;
}

// Lays out what the terminal should show, with blanks in the screen attribute around the cells. On
// a screen that is too small it holds the size notice, wrapped at the edge, and target_row_ stays
// -1 to mean no cursor.
void TerminalWriter::build_target(const Grid& cells, CursorPos cursor) {
  Shown blank{kBlank, kKnown, canonical_[kScreenAttr]};
  target_.assign(index(lines_, 0), blank);
  ScreenLayout l = layout();
  target_row_ = -1;
  notice_rows_ = 0;
  if (l.fit == ScreenFit::too_small) {
    std::string notice = size_notice(columns_, lines_);
    for (size_t i = 0; i < notice.size(); ++i) {
      int row = static_cast<int>(i) / columns_;
      if (row >= lines_) {
        break;
      }
      target_[index(row, static_cast<int>(i) % columns_)].glyph =
          static_cast<uint8_t>(notice[i]);
      notice_rows_ = row + 1;
    }
    return;
  }
  for (int t = 0; t < l.rows; ++t) {
    for (int c = 0; c < CellConsole::kColumns; ++c) {
      const Cell& cell = cells[l.first_row + t][c];
      // Character 0 becomes a space, so it counts as blank for erasing and comparing.
      target_[index(t, c)] = {cell.ch == 0 ? kBlank : cell.ch, kKnown,
                              canonical_[cell.attr]};
    }
  }
  int row = cursor.row - l.first_row;
  // A cursor above the first row shown is put on the top row.
  target_row_ = row < 0 ? 0 : row;
  target_column_ = cursor.column;
}

void TerminalWriter::scroll_best_way(const Scroll& s, std::string& out) {
  // Each way of scrolling, judged by its bytes together with the drawing
  // still needed after it. The ways that scroll come first: they leave
  // little to draw, and the drawing of the rest stops once it cannot be
  // the shortest.
  size_t best_size = SIZE_MAX;
  Way best = Way::none;
  for (Way way : {Way::region_index, Way::region_parm, Way::region_lines,
                  Way::lines, Way::none}) {
    Pen pen = pen_;
    std::vector<Shown> shown = shown_;
    std::string bytes;
    if (!scroll_way(pen, shown, s, way, bytes)) {
      continue;
    }
    // Measured against the finished target, so with several scrolls recorded each is judged as if
    // it were the frame's last.
    diff(pen, shown, bytes, best_size);
    place_cursor(pen, bytes);
    if (bytes.size() < best_size) {
      best = way;
      best_size = bytes.size();
    }
  }
  // The winner is run again on the real state. When drawing alone wins, nothing is sent here and
  // the diff at the end of frame does the work.
  if (best != Way::none) {
    region_changed_ =
        region_changed_ || best != Way::lines || caps_.has_scroll_region();
    scroll_way(pen_, shown_, s, best, out);
  }
}

// Looks for a scroll nobody reported by comparing the window's old rows with its new ones. For old
// rows A B C D E and new rows C D E F G it finds a shift of 2, which keeps three rows.
bool TerminalWriter::page_moved(Scroll& found) const {
  if (window_top_ < 0) {
    return false;
  }
  int top = window_top_;
  int bottom = window_bottom_;
  auto row_bytes = [this](const std::vector<Shown>& grid, int r) {
    return &grid[index(r, 0)];
  };
  size_t width = sizeof(Shown) * static_cast<size_t>(columns_);
  int changed = 0;
  for (int r = top; r <= bottom; ++r) {
    if (std::memcmp(row_bytes(shown_, r), row_bytes(target_, r), width) != 0) {
      ++changed;
    }
  }
  // Searching pays only when more than half of the window changed: of 20 rows, 10 changed are
  // simply drawn and 11 start the search.
  if (changed * 2 <= bottom - top + 1) {
    return false;
  }
  // The shift that keeps the most rows, rows of blanks not counted.
  int best = 0;
  int kept_best = 0;
  for (int shift = -(bottom - top); shift <= bottom - top; ++shift) {
    if (shift == 0) {
      continue;
    }
    int kept = 0;
    for (int r = top; r <= bottom; ++r) {
      int from = r + shift;
      if (from < top || from > bottom || blank_row(r)) {
        continue;
      }
      if (std::memcmp(row_bytes(shown_, from), row_bytes(target_, r), width) ==
          0) {
        ++kept;
      }
    }
    if (kept > kept_best) {
      kept_best = kept;
      best = shift;
    }
  }
  if (best == 0) {
    return false;
  }
  // The fill is taken from the end of the outermost freed row, so that erased cells have a good
  // chance of being right already.
  int freed = best > 0 ? bottom : top;
  found = {top, bottom, best, target_[index(freed, columns_ - 1)].attr};
  return true;
}

bool TerminalWriter::blank_row(int row) const {
  for (int c = 0; c < columns_; ++c) {
    if (target_[index(row, c)].glyph != kBlank) {
      return false;
    }
  }
  return true;
}

// Brings the model and the terminal to the given cells and returns the bytes. Without with_cursor
// the cursor stays where drawing ended, and pen_ remembers the place for the next call.
std::string TerminalWriter::frame(const Grid& cells,
                                  CursorPos cursor,
                                  bool with_cursor) {
  std::string out;
  build_target(cells, cursor);
  if (fresh_) {
    shown_.assign(index(lines_, 0), Shown{kBlank, kUnknown, 0});
    if (caps_.has_scroll_region()) {
      // A region left by another program would make line feeds scroll.
      out += caps_.scroll_region(0, lines_ - 1);
      pen_.region_top = 0;
      pen_.region_bottom = lines_ - 1;
    }
    if (!caps_.clear_screen().empty()) {
      // The style goes first because some terminals clear in the current background. Without a
      // clear string the cells stay unknown and are drawn one by one.
      set_style(pen_, kScreenAttr, out);
      out += caps_.clear_screen();
      pen_.row = 0;
      pen_.column = 0;
      std::fill(shown_.begin(), shown_.end(), erased(pen_));
    }
    // With no region strings the whole screen is taken as the region, which lets move_bytes use
    // line feeds.
    if (!caps_.has_scroll_region()) {
      pen_.region_top = 0;
      pen_.region_bottom = lines_ - 1;
    }
    scrolls_.clear();
    fresh_ = false;
  }
  if (scrolls_.empty()) {
    // A page redrawn from further on or back: the rows that are still to
    // be seen may be moved rather than drawn again.
    Scroll moved{};
    if (page_moved(moved)) {
      scrolls_.push_back(moved);
    }
  }
  for (const Scroll& s : scrolls_) {
    scroll_best_way(s, out);
  }
  scrolls_.clear();
  // Corrects whatever the scrolls left wrong, so a poor choice above costs bytes but not a wrong
  // picture.
  diff(pen_, shown_, out);
  if (!with_cursor) {
    return out;
  }
  bool hide = target_row_ < 0;
  if (hide != cursor_hidden_) {
    const std::string& cap =
        hide ? caps_.cursor_hidden() : caps_.cursor_shown();
    // The flag changes only if the terminal has the string, so it follows what was really sent.
    if (!cap.empty()) {
      out += cap;
      cursor_hidden_ = hide;
    }
  }
  place_cursor(pen_, out);
  return out;
}

// Bytes for handing the terminal back with the cursor at the start of the given cell row, or just
// below the size notice. A row that is not shown, or a notice that fills the screen, gives the
// last row.
std::string TerminalWriter::leave(int row) {
  std::string out;
  if (region_changed_ && caps_.has_scroll_region()) {
    // Before the move, because setting the region displaces the cursor.
    out += caps_.scroll_region(0, lines_ - 1);
    pen_.row = -1;
    pen_.column = -1;
    pen_.region_top = 0;
    pen_.region_bottom = lines_ - 1;
    region_changed_ = false;
  }
  int t =
      layout().fit == ScreenFit::too_small ? notice_rows_ : terminal_row(row);
  if (t < 0 || t >= lines_) {
    t = lines_ - 1;
  }
  move(pen_, t, 0, out);
  out += caps_.attributes_off();
  // Attributes off may leave colours that match none of the styles here, so the next set_style has
  // to start with a reset.
  pen_.style_known = false;
  if (cursor_hidden_) {
    out += caps_.cursor_shown();
    cursor_hidden_ = false;
  }
  return out;
}

}  // namespace docview
