// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_writer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace docview {

namespace {

constexpr uint8_t kKnown = 0;
constexpr uint8_t kDefault = 1;  // blank in the terminal's own colours
constexpr uint8_t kUnknown = 2;
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kScreenAttr = 0x07;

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

uint64_t row_hash(const void* row, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(row);
  uint64_t h = 0x9E3779B97F4A7C15ULL;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3ULL;
    h ^= h >> 29;
  }
  for (; i < n; ++i) {
    h = (h ^ p[i]) * 0x100000001B3ULL;
  }
  return h;
}

}  // namespace

// Where bytes go: onto the frame, or only counted, so that the ways of
// drawing are weighed by the code that then writes the chosen one.
class TerminalWriter::Sink {
 public:
  Sink() = default;
  explicit Sink(Buffer& b) : b_(&b) {}
  void add(const char* p, size_t n) {
    n_ += n;
    if (b_ != nullptr) {
      b_->append(p, n);
    }
  }
  void add(const std::string& s) { add(s.data(), s.size()); }
  void add(char c) { add(&c, 1); }
  // Bytes counted elsewhere.
  void count(size_t n) { n_ += n; }
  void cap(const TermCaps& caps, TermCaps::Param p, int a, int b = 0) {
    size_t n = caps.length(p, a, b);
    n_ += n;
    if (b_ != nullptr) {
      caps.write(p, b_->room(n), a, b);
      b_->keep(n);
    }
  }
  size_t size() const { return n_; }

 private:
  Buffer* b_ = nullptr;
  size_t n_ = 0;
};

void TerminalWriter::Buffer::grow(size_t n) {
  size_t capacity = std::max({capacity_ * 2, size_ + n, size_t{4096}});
  auto bigger = std::make_unique<char[]>(capacity);
  if (size_ != 0) {
    std::memcpy(bigger.get(), data_.get(), size_);
  }
  data_ = std::move(bigger);
  capacity_ = capacity;
}

namespace {

// "\e(B\e[m" is the bytes "\e(B" and the parameter "0".
template <class Piece>
Piece split_sgr(const std::string& s) {
  Piece piece;
  size_t i = 0;
  while (i < s.size()) {
    size_t end = 0;
    if (is_sgr(s, i, end)) {
      if (!piece.params.empty()) {
        piece.params += ';';
      }
      size_t n = end - i - 3;
      piece.params += n == 0 ? std::string("0") : s.substr(i + 2, n);
      i = end;
    } else {
      piece.raw += s[i++];
    }
  }
  return piece;
}

}  // namespace

// Called for every cell a frame weighs or draws.
[[gnu::always_inline]] inline bool TerminalWriter::same(const Shown& s,
                                                        const Shown& t) const {
  if (s.state == kDefault) {
    // Only a terminal without colours shows its own colours as ours.
    return t.glyph == kBlank && default_blank_[t.attr];
  }
  if (s.state != kKnown || s.glyph != t.glyph) {
    return false;
  }
  // Of a blank only its background shows.
  return s.attr == t.attr ||
         (t.glyph == kBlank && look_[s.attr] == look_[t.attr]);
}

[[gnu::always_inline]] inline bool TerminalWriter::writable(int row,
                                                            int column) const {
  // Writing the bottom-right cell of a terminal that wraps at once would
  // scroll the whole screen.
  return !(row == lines_ - 1 && column == columns_ - 1 && caps_.auto_margin() &&
           !caps_.late_wrap());
}

[[gnu::always_inline]] inline void TerminalWriter::put(Pen& pen,
                                                       Shown* shown,
                                                       const Shown& t,
                                                       Sink& out) const {
  // A blank needs only the background it shows.
  if (t.glyph != kBlank || !pen.style_known ||
      look_[pen.attr] != look_[t.attr]) {
    set_style(pen, t.attr, out);
  }
  out.add(glyphs_[t.glyph]);
  if (shown != nullptr) {
    *shown = t;
  }
  if (++pen.column >= columns_) {
    // At the margin the terminals differ: wrapped, waiting or stuck. One
    // that waits for the next character (xenl) stays on the row.
    if (!(caps_.auto_margin() && caps_.late_wrap())) {
      pen.row = -1;
    }
    pen.column = -1;
  }
}

TerminalWriter::TerminalWriter(const TermCaps& caps,
                               const std::array<std::string, 256>& glyphs)
    : caps_(caps), glyphs_(glyphs), colours_(caps.colours()) {
  // The first attribute of each look stands for all that look the same.
  constexpr int kLooks = 17 * 17 * 4;
  std::array<int16_t, kLooks> first{};
  first.fill(-1);
  for (size_t a = 0; a < 256; ++a) {
    const TermStyle s = style_for(static_cast<uint8_t>(a), colours_);
    styles_[a] = s;
    auto look = static_cast<size_t>(((s.fg + 1) * 17 + (s.bg + 1)) * 4 +
                                    (s.bold ? 2 : 0) + (s.reverse ? 1 : 0));
    if (first[look] < 0) {
      first[look] = static_cast<int16_t>(a);
    }
    canonical_[a] = static_cast<uint8_t>(first[look]);
    blank_look_[a] = static_cast<int16_t>(visible_bg(s));
    own_look_[a] = static_cast<int16_t>(a);
    default_blank_[a] = visible_bg(s) == -2;
  }
  using P = TermCaps::Param;
  least_right_move_ = SIZE_MAX;
  auto least = [this](size_t n) {
    if (n != 0) {
      least_right_move_ = std::min(least_right_move_, n);
    }
  };
  least(caps_.least_length(P::cursor_to));
  least(caps_.least_length(P::column_to));
  least(caps_.least_length(P::right_by));
  least(caps_.forward().size());
  if (!caps_.carriage_return().empty() && caps_.has(P::right_by)) {
    least(caps_.carriage_return().size() + caps_.least_length(P::right_by));
  }
  least_glyph_ = SIZE_MAX;
  for (const std::string& g : glyphs_) {
    least_glyph_ = std::min(least_glyph_, g.size());
  }
  sgr0_ = split_sgr<SgrPiece>(caps_.attributes_off());
  bold_ = split_sgr<SgrPiece>(caps_.bold());
  reverse_ = split_sgr<SgrPiece>(caps_.reverse());
}

const TerminalWriter::SgrPiece& TerminalWriter::colour(bool background,
                                                       int colour) const {
  size_t i = static_cast<size_t>((background ? 16 : 0) + (colour & 15));
  if (!colour_known_[i]) {
    colours_of_[i] = split_sgr<SgrPiece>(background ? caps_.background(colour)
                                                    : caps_.foreground(colour));
    colour_known_[i] = true;
  }
  return colours_of_[i];
}

void TerminalWriter::resize(int lines, int columns) {
  // Clamped first: a window may say any size, and no product of its sides
  // is ever taken.
  lines = std::clamp(lines, 1, kLargestSide);
  columns = std::clamp(columns, 1, kLargestSide);
  if (lines == lines_ && columns == columns_) {
    return;
  }
  lines_ = lines;
  columns_ = columns;
  // Only the screen's cells are drawn: what lies beyond is never kept.
  rows_ = std::min(lines_, CellConsole::kRows);
  cols_ = std::min(columns_, CellConsole::kColumns);
  size_t cells = index(rows_, 0);
  auto rows = static_cast<size_t>(rows_);
  auto cols = static_cast<size_t>(cols_);
  shown_.assign(cells, Shown{kBlank, kUnknown, 0});
  target_.assign(cells, Shown{kBlank, kKnown, 0});
  fill_row_.assign(cols, Shown{kBlank, kKnown, 0});
  erased_row_.assign(cols, Shown{kBlank, kKnown, 0});
  built_row_.assign(cols, Shown{kBlank, kKnown, 0});
  tail_start_.assign(rows, -1);
  shown_hash_.assign(rows, 0);
  target_hash_.assign(rows, 0);
  row_weight_.assign(rows, 0);
  row_stay_.assign(rows, 0);
  kept_.assign(rows + 1, 0);
  stays_.assign(rows + 1, 0);
  forget();
}

void TerminalWriter::forget() {
  fresh_ = true;
  pen_ = Pen{};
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

int TerminalWriter::visible_bg(const TermStyle& s) const {
  if (s.fg < 0) {
    return s.reverse ? -3 : -2;  // -2 is the terminal's own background
  }
  return s.reverse ? s.fg : s.bg;
}

TerminalWriter::Shown TerminalWriter::erased(const Pen& pen) const {
  if (caps_.back_colour_erase() && pen.style_known &&
      styles_[pen.attr].fg >= 0) {
    return {kBlank, kKnown, pen.attr};
  }
  return {kBlank, kDefault, 0};
}

bool TerminalWriter::erase_draws(uint8_t attr) const {
  if (caps_.erase_line().empty()) {
    return false;
  }
  if (colours_ > 0) {
    return caps_.back_colour_erase();
  }
  return default_blank_[attr];
}

void TerminalWriter::prepare_erase(Pen& pen, uint8_t fill, Sink& out) const {
  if (colours_ == 0) {
    // Terminals differ on whether erased cells keep bold or reverse.
    set_style(pen, kScreenAttr, out);
  } else if (caps_.back_colour_erase() &&
             (!pen.style_known || look_[pen.attr] != look_[fill])) {
    // Erased cells take the background alone.
    set_style(pen, fill, out);
  }
}

TerminalWriter::Move TerminalWriter::best_move(const Pen& pen,
                                               int row,
                                               int column) const {
  if (pen.row == row && pen.column == column) {
    return {MoveKind::none, 0};
  }
  using P = TermCaps::Param;
  Move best{MoveKind::cursor_to, caps_.length(P::cursor_to, row, column)};
  auto consider = [&best](MoveKind kind, size_t length) {
    if (length != 0 && length < best.length) {
      best = {kind, length};
    }
  };
  if (row == 0 && column == 0) {
    consider(MoveKind::home, caps_.home().size());
  }
  const std::string& cr = caps_.carriage_return();
  if (pen.row == row && pen.column >= 0) {
    int d = column - pen.column;
    consider(MoveKind::column_to, caps_.length(P::column_to, column));
    // Repeated one-column moves, for short distances.
    if (d > 0) {
      consider(MoveKind::right_by, caps_.length(P::right_by, d));
      if (d <= 8) {
        consider(MoveKind::forward,
                 caps_.forward().size() * static_cast<size_t>(d));
      }
    } else {
      consider(MoveKind::left_by, caps_.length(P::left_by, -d));
      if (-d <= 8) {
        consider(MoveKind::backward,
                 caps_.backward().size() * static_cast<size_t>(-d));
      }
    }
    if (!cr.empty()) {
      if (column == 0) {
        consider(MoveKind::carriage_return, cr.size());
      } else if (size_t right = caps_.length(P::right_by, column)) {
        consider(MoveKind::return_right, cr.size() + right);
      }
    }
  }
  if (pen.row == row && pen.column < 0) {
    // Waiting at the margin: only moves to a column of their own.
    consider(MoveKind::column_to, caps_.length(P::column_to, column));
    if (!cr.empty() && column == 0) {
      consider(MoveKind::carriage_return, cr.size());
    }
  }
  if (pen.column == column && pen.row >= 0) {
    consider(MoveKind::row_to, caps_.length(P::row_to, row));
  }
  // One row down: a line feed, where it cannot scroll (not on the scroll
  // region's last row, nor the screen's).
  const std::string& down = caps_.down();
  if (row == pen.row + 1 && pen.row >= 0 && pen.region_top >= 0 &&
      pen.row != pen.region_bottom && row < lines_ && !down.empty()) {
    if (pen.column == column) {
      consider(MoveKind::down, down.size());
    } else if (column == 0 && !cr.empty()) {
      consider(MoveKind::return_down, cr.size() + down.size());
    }
  }
  return best;
}

void TerminalWriter::emit_move(const Move& m,
                               const Pen& pen,
                               int row,
                               int column,
                               Sink& out) const {
  using P = TermCaps::Param;
  auto repeat = [&out](const std::string& one, int n) {
    for (int i = 0; i < n; ++i) {
      out.add(one);
    }
  };
  switch (m.kind) {
    case MoveKind::none:
      break;
    case MoveKind::cursor_to:
      out.cap(caps_, P::cursor_to, row, column);
      break;
    case MoveKind::home:
      out.add(caps_.home());
      break;
    case MoveKind::column_to:
      out.cap(caps_, P::column_to, column);
      break;
    case MoveKind::right_by:
      out.cap(caps_, P::right_by, column - pen.column);
      break;
    case MoveKind::forward:
      repeat(caps_.forward(), column - pen.column);
      break;
    case MoveKind::left_by:
      out.cap(caps_, P::left_by, pen.column - column);
      break;
    case MoveKind::backward:
      repeat(caps_.backward(), pen.column - column);
      break;
    case MoveKind::carriage_return:
      out.add(caps_.carriage_return());
      break;
    case MoveKind::return_right:
      out.add(caps_.carriage_return());
      out.cap(caps_, P::right_by, column);
      break;
    case MoveKind::row_to:
      out.cap(caps_, P::row_to, row);
      break;
    case MoveKind::down:
      out.add(caps_.down());
      break;
    case MoveKind::return_down:
      out.add(caps_.carriage_return());
      out.add(caps_.down());
      break;
  }
}

void TerminalWriter::whole_region(Sink& out) const {
  if (caps_.ansi_scroll_region()) {
    out.add("\033[r", 3);  // ECMA-48's defaults: the whole screen
  } else {
    out.cap(caps_, TermCaps::Param::scroll_region, 0, lines_ - 1);
  }
}

void TerminalWriter::move(Pen& pen, int row, int column, Sink& out) const {
  emit_move(best_move(pen, row, column), pen, row, column, out);
  pen.row = row;
  pen.column = column;
}

void TerminalWriter::change_style(Pen& pen, uint8_t attr, Sink& out) const {
  const TermStyle& to = styles_[attr];
  const TermStyle* from = pen.style_known ? &styles_[pen.attr] : nullptr;
  bool reset = from == nullptr || (from->bold && !to.bold) ||
               (from->reverse && !to.reverse);
  const SgrPiece* pieces[5];
  int n = 0;
  if (reset) {
    pieces[n++] = &sgr0_;
  }
  if (to.fg >= 0 && (reset || from->fg != to.fg)) {
    pieces[n++] = &colour(false, to.fg);
  }
  if (to.bg >= 0 && (reset || from->bg != to.bg)) {
    pieces[n++] = &colour(true, to.bg);
  }
  if (to.bold && (reset || !from->bold)) {
    pieces[n++] = &bold_;
  }
  if (to.reverse && (reset || !from->reverse)) {
    pieces[n++] = &reverse_;
  }
  // Other bytes in them (a character set choice, padding) keep their order
  // and go first; the SGR parameters join into one sequence.
  bool any = false;
  for (int i = 0; i < n; ++i) {
    out.add(pieces[i]->raw);
  }
  for (int i = 0; i < n; ++i) {
    if (!pieces[i]->params.empty()) {
      out.add(any ? ";" : "\033[", any ? 1 : 2);
      out.add(pieces[i]->params);
      any = true;
    }
  }
  if (any) {
    out.add('m');
  }
  pen.style_known = true;
  pen.attr = attr;
}

int TerminalWriter::next_change(const Shown* was,
                                const Shown* t,
                                int c,
                                int to,
                                Shown* now) const {
  static_assert(sizeof(Shown) == 3);
  // Most cells are as shown and their bytes equal: eight bytes at a time
  // to the first that differs, then the cell that holds it.
  const auto* a = reinterpret_cast<const unsigned char*>(was);
  const auto* b = reinterpret_cast<const unsigned char*>(t);
  size_t end = 3 * static_cast<size_t>(to);
  size_t i = 3 * static_cast<size_t>(c);
  while (i < end) {
    for (; i + 8 <= end; i += 8) {
      uint64_t x;
      uint64_t y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) {
        i += static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
        break;
      }
    }
    for (; i < end && a[i] == b[i]; ++i) {
    }
    if (i >= end) {
      break;
    }
    int cell = static_cast<int>(i / 3);
    if (!same(was[cell], t[cell])) {
      return cell;
    }
    if (now != nullptr) {
      // Shown as the target, in the target's bytes from now on.
      now[cell] = t[cell];
    }
    i = 3 * static_cast<size_t>(cell + 1);
  }
  return to;
}

int TerminalWriter::tail_start(int row) const {
  int& start = tail_start_[static_cast<size_t>(row)];
  if (start < 0) {
    const Shown* t = target_row(row);
    int16_t look = look_[t[cols_ - 1].attr];
    start = cols_ - 1;
    while (start > 0 && t[start - 1].glyph == kBlank &&
           look_[t[start - 1].attr] == look) {
      --start;
    }
  }
  return start;
}

void TerminalWriter::reach(Pen& pen,
                           Shown* now,
                           int row,
                           int c,
                           Sink& out) const {
  if (pen.row == row && pen.column == c) {
    return;
  }
  const Shown* t = target_row(row);
  auto cell = [now](int k) { return now != nullptr ? now + k : nullptr; };
  if (pen.row == row && pen.column >= 0 && pen.column < c &&
      static_cast<size_t>(c - pen.column) < least_right_move_) {
    // A gap of a few cells: written again in fewer bytes than any move
    // would take, it needs no weighing.
    Pen over = pen;
    Sink rewrite;
    for (int k = pen.column; k < c; ++k) {
      put(over, nullptr, t[k], rewrite);
    }
    if (rewrite.size() < least_right_move_) {
      for (int k = pen.column; k < c; ++k) {
        put(pen, cell(k), t[k], out);
      }
      return;
    }
  }
  Move jump = best_move(pen, row, c);
  // Or a shorter way to an earlier cell of the row (the start of the next
  // row is a CR LF away), then the cells in between written again.
  Pen over = pen;
  size_t again = 0;
  if (pen.row == row && pen.column >= 0 && pen.column < c) {
    // from here
  } else if (c > 0 && static_cast<size_t>(c) <= jump.length) {
    again = best_move(over, row, 0).length;
    over.row = row;
    over.column = 0;
  } else {
    over.row = -1;
  }
  if (over.row == row && over.column >= 0 && over.column < c &&
      static_cast<size_t>(c - over.column) + again < jump.length) {
    int start = over.column;
    Sink rewrite;
    for (int k = start; k < c; ++k) {
      put(over, nullptr, t[k], rewrite);
    }
    again += rewrite.size();
    if (again < jump.length && over.row == row && over.column == c) {
      move(pen, row, start, out);
      for (int k = start; k < c; ++k) {
        put(pen, cell(k), t[k], out);
      }
      return;
    }
  }
  emit_move(jump, pen, row, c, out);
  pen.row = row;
  pen.column = c;
}

void TerminalWriter::draw_row(Pen& pen,
                              const Shown* was,
                              Shown* now,
                              int row,
                              int from,
                              int to,
                              Sink& out) const {
  const Shown* t = target_row(row);
  int unwritable = writable(row, cols_ - 1) ? -1 : cols_ - 1;
  // The next cell that changes: mostly the very next one.
  auto next = [&](int c) {
    if (c < to && std::memcmp(&was[c], &t[c], sizeof(Shown)) != 0 &&
        !same(was[c], t[c])) {
      return c;
    }
    return next_change(was, t, c, to, now);
  };
  for (int c = next(from); c < to; c = next(c + 1)) {
    if (c == unwritable) {
      continue;
    }
    if (pen.row == row && pen.column >= 0 && pen.column < c &&
        static_cast<size_t>(c - pen.column) < least_right_move_ &&
        pen.style_known) {
      // Mostly a cell or two as shown, in the pen's colours: written again,
      // fewer bytes than any move (what reach() finds, found sooner).
      size_t again = 0;
      int k = pen.column;
      for (; k < c; ++k) {
        const Shown& g = t[k];
        if (g.attr != pen.attr &&
            !(g.glyph == kBlank && look_[g.attr] == look_[pen.attr])) {
          break;
        }
        again += glyphs_[g.glyph].size();
      }
      if (k == c && again < least_right_move_) {
        for (k = pen.column; k < c; ++k) {
          put(pen, now != nullptr ? now + k : nullptr, t[k], out);
        }
      }
    }
    if (pen.row != row || pen.column != c) {
      reach(pen, now, row, c, out);
    }
    put(pen, now != nullptr ? now + c : nullptr, t[c], out);
  }
}

int TerminalWriter::first_change(const Shown* was, int row, int& from) const {
  from = -1;
  const Shown* t = target_row(row);
  // Most rows are as shown: a known cell and its target are then the
  // same bytes.
  if (std::memcmp(was, t, sizeof(Shown) * static_cast<size_t>(cols_)) == 0) {
    return -1;
  }
  int first = next_change(was, t, 0, cols_);
  if (first < cols_ && !writable(row, first)) {
    first = next_change(was, t, first + 1, cols_);
  }
  if (first >= cols_) {
    return -2;  // as the target shows, in other bytes
  }
  // Where the row ends in blanks that an erase to the end of the line can
  // draw: from the first of them that changes.
  const Shown& tail = t[cols_ - 1];
  if (tail.glyph == kBlank && erase_draws(tail.attr)) {
    int c = next_change(was, t, std::max(tail_start(row), first), cols_);
    from = c < cols_ ? c : -1;
  }
  return first;
}

void TerminalWriter::diff_row(Pen& pen,
                              const Shown* was,
                              Shown* now,
                              int row,
                              Sink& out) const {
  int from = -1;
  int first = first_change(was, row, from);
  const Shown* t = target_row(row);
  size_t width = sizeof(Shown) * static_cast<size_t>(cols_);
  if (first == -2 && now != nullptr) {
    std::memcpy(now, t, width);
  }
  if (first < 0) {
    return;
  }
  if (erase_first(row, first)) {
    // A row that starts with blanks to change (a centred heading over
    // text): erased from there, then its characters drawn, if fewer bytes.
    uint8_t tail_attr = t[cols_ - 1].attr;
    Pen erase = pen;
    Sink erase_bytes;
    reach(erase, nullptr, row, first, erase_bytes);
    prepare_erase(erase, tail_attr, erase_bytes);
    erase_bytes.add(caps_.erase_line());
    Shown blank = erased(erase);
    std::fill(erased_row_.begin(), erased_row_.end(), blank);
    draw_row(erase, erased_row_.data(), nullptr, row, first, cols_,
             erase_bytes);
    Pen draw = pen;
    Sink draw_bytes;
    finish_row(draw, was, nullptr, row, first, from, draw_bytes);
    if (erase_bytes.size() < draw_bytes.size()) {
      reach(pen, now, row, first, out);
      prepare_erase(pen, tail_attr, out);
      out.add(caps_.erase_line());
      if (now != nullptr) {
        std::fill(now + first, now + cols_, blank);
      }
      draw_row(pen, now != nullptr ? now : erased_row_.data(), now, row, first,
               cols_, out);
      return;
    }
  }
  finish_row(pen, was, now, row, first, from, out);
}

bool TerminalWriter::erase_first(int row, int first) const {
  const Shown* t = target_row(row);
  const Shown& tail = t[cols_ - 1];
  return t[first].glyph == kBlank && tail.glyph == kBlank &&
         erase_draws(tail.attr);
}

void TerminalWriter::finish_row(Pen& pen,
                                const Shown* was,
                                Shown* now,
                                int row,
                                int first,
                                int from,
                                Sink& out) const {
  if (from < 0) {
    draw_row(pen, was, now, row, first, cols_, out);
    return;
  }
  draw_row(pen, was, now, row, first, from, out);
  // The rest drawn, or erased, whichever is fewer bytes.
  const Shown* t = target_row(row);
  uint8_t tail_attr = t[cols_ - 1].attr;
  Pen erase = pen;
  Sink erase_bytes;
  reach(erase, nullptr, row, from, erase_bytes);
  prepare_erase(erase, tail_attr, erase_bytes);
  erase_bytes.add(caps_.erase_line());
  // Drawing takes a glyph at least for each cell that changes.
  size_t changed = 0;
  int unwritable = writable(row, cols_ - 1) ? -1 : cols_ - 1;
  for (int c = from; c < cols_ && changed <= erase_bytes.size();
       c = next_change(was, t, c + 1, cols_)) {
    changed += c != unwritable ? least_glyph_ : 0;
  }
  // On the cursor's row the move to it counts too: drawing to the margin
  // leaves the pen where a move back costs more.
  bool cursor_row = row == target_row_;
  bool erase_wins = !cursor_row && changed > erase_bytes.size();
  if (!erase_wins) {
    Pen draw = pen;
    Sink draw_bytes;
    draw_row(draw, was, nullptr, row, from, cols_, draw_bytes);
    size_t erase_total = erase_bytes.size();
    size_t draw_total = draw_bytes.size();
    if (cursor_row) {
      erase.column = from;
      erase_total += best_move(erase, target_row_, target_column_).length;
      draw_total += best_move(draw, target_row_, target_column_).length;
    }
    erase_wins = erase_total < draw_total;
  }
  if (erase_wins) {
    reach(pen, now, row, from, out);
    prepare_erase(pen, tail_attr, out);
    out.add(caps_.erase_line());
    if (now != nullptr) {
      Shown blank = erased(pen);
      for (int c = from; c < cols_; ++c) {
        now[c] = same(blank, t[c]) ? t[c] : blank;
      }
    }
  } else {
    draw_row(pen, was, now, row, from, cols_, out);
  }
}

void TerminalWriter::place_cursor(Pen& pen, Sink& out) const {
  if (target_row_ >= 0) {
    move(pen, target_row_, target_column_, out);
  }
}

void TerminalWriter::shift_rows(const Scroll& s, const Shown& fill) {
  int n = std::abs(s.count);
  int kept = s.bottom - s.top + 1 - n;
  size_t row_bytes = sizeof(Shown) * static_cast<size_t>(cols_);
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
                                Sink& out,
                                Shown& fill) const {
  using P = TermCaps::Param;
  int n = std::abs(s.count);
  bool up = s.count > 0;
  bool region = caps_.has_scroll_region();
  auto set_region = [&](int top, int bottom) {
    if (pen.region_top == top && pen.region_bottom == bottom) {
      return;
    }
    if (top == 0 && bottom == lines_ - 1) {
      whole_region(out);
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
        set_region(0, lines_ - 1);
      } else {
        pen.region_top = 0;
        pen.region_bottom = lines_ - 1;
      }
    }
  } else {
    set_region(s.top, s.bottom);
  }
  prepare_erase(pen, s.fill, out);
  switch (way) {
    case Way::none:
      break;
    case Way::region_index:
      // Column 0, where the freed row is drawn from.
      move(pen, up ? s.bottom : s.top, 0, out);
      for (int i = 0; i < n; ++i) {
        out.add(index_one);
      }
      break;
    case Way::region_parm:
      out.cap(caps_, up ? P::index_by : P::reverse_index_by, n);
      break;
    case Way::region_lines:
      move(pen, s.top, 0, out);
      lines_op(!up);
      pen.column = -1;
      break;
    case Way::lines: {
      // Lines deleted and inserted so that the rows below the window
      // come back to their places.
      bool below = s.bottom < pen.region_bottom;
      if (up) {
        move(pen, s.top, 0, out);
        lines_op(false);
        pen.column = -1;
        if (below) {
          move(pen, s.bottom - n + 1, 0, out);
          lines_op(true);
          pen.column = -1;
        }
      } else {
        if (below) {
          move(pen, s.bottom - n + 1, 0, out);
          lines_op(false);
          pen.column = -1;
        }
        move(pen, s.top, 0, out);
        lines_op(true);
        pen.column = -1;
      }
      break;
    }
  }
  fill = erased(pen);
  return true;
}

void TerminalWriter::build_target(const Grid& cells, CursorPos cursor) {
  ScreenLayout l = layout();
  target_row_ = -1;
  notice_rows_ = 0;
  std::string notice;
  if (l.fit == ScreenFit::too_small) {
    notice = size_notice(columns_, lines_);
    notice_rows_ = std::min(
        rows_,
        static_cast<int>((notice.size() + static_cast<size_t>(cols_) - 1) /
                         static_cast<size_t>(cols_)));
  }
  Shown blank{kBlank, kKnown, canonical_[kScreenAttr]};
  auto width = static_cast<size_t>(cols_);
  for (int t = 0; t < rows_; ++t) {
    Shown* row = built_row_.data();
    std::fill(row, row + width, blank);
    if (l.fit == ScreenFit::too_small) {
      size_t at = static_cast<size_t>(t) * width;
      for (size_t i = at; i < notice.size() && i < at + width; ++i) {
        row[i - at].glyph = static_cast<uint8_t>(notice[i]);
      }
    } else if (t < l.rows) {
      const Cell* in = cells[l.first_row + t];
      for (size_t c = 0; c < width; ++c) {
        row[c] = {in[c].ch == 0 ? kBlank : in[c].ch, kKnown,
                  canonical_[in[c].attr]};
      }
    }
    Shown* to = &target_[index(t, 0)];
    if (std::memcmp(to, row, width * sizeof(Shown)) != 0) {
      std::memcpy(to, row, width * sizeof(Shown));
      tail_start_[static_cast<size_t>(t)] = -1;
    }
  }
  if (l.fit != ScreenFit::too_small) {
    int row = cursor.row - l.first_row;
    target_row_ = std::min(row < 0 ? 0 : row, rows_ - 1);
    target_column_ = std::min(static_cast<int>(cursor.column), cols_ - 1);
  }
}

void TerminalWriter::scroll_best_way(const Scroll& s, Sink& out) {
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
  Way best = Way::none;
  Weighed weighed;
  for (Way way : {Way::region_index, Way::region_parm, Way::region_lines,
                  Way::lines, Way::none}) {
    if (way == Way::lines && caps_.has_scroll_region() &&
        (std::abs(s.count) > 1 ||
         (pen_.region_top == s.top && pen_.region_bottom == s.bottom))) {
      // The same bytes as region_lines where the region is the window;
      // and for many rows, deleting and inserting them all costs more
      // than a scroll region could save later: not weighed.
      continue;
    }
    Pen pen = pen_;
    Sink bytes;
    Shown fill{};
    if (!scroll_way(pen, s, way, bytes, fill)) {
      continue;
    }
    bool scrolls = way != Way::none;
    size_t total = SIZE_MAX;
    if (scrolls && weighed.known &&
        std::memcmp(&fill, &weighed.fill, sizeof fill) == 0) {
      Pen at = pen;
      draw_row(at, row_after(s, weighed.row), nullptr, weighed.row,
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
      for (; r < rows_ && bytes.size() <= best_size; ++r) {
        const Shown* was = scrolls ? row_after(s, r) : &shown_[index(r, 0)];
        int from = -1;
        int first = first_change(was, r, from);
        if (first < 0) {
          continue;
        }
        if (record && weighed.row < 0 && from != first &&
            !erase_first(r, first)) {
          draw_row(pen, was, nullptr, r, first, first + 1, bytes);
          weighed.row = r;
          weighed.first = first;
          weighed.after = pen;
          at_after = bytes.size();
          finish_row(pen, was, nullptr, r, first + 1, from, bytes);
          continue;
        }
        record = record && weighed.row >= 0;
        diff_row(pen, was, nullptr, r, bytes);
      }
      place_cursor(pen, bytes);
      total = bytes.size();
      // Kept only once a row has changed (with none, nothing to reuse)
      // and when all rows were weighed, not cut short by the best.
      if (record && weighed.row >= 0 && r == rows_) {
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
  if (best != Way::none) {
    region_changed_ =
        region_changed_ || best != Way::lines || caps_.has_scroll_region();
    Shown fill{};
    scroll_way(pen_, s, best, out, fill);
    shift_rows(s, fill);
  }
}

bool TerminalWriter::page_moved(Scroll& found) {
  size_t width = sizeof(Shown) * static_cast<size_t>(cols_);
  auto shown_row = [this](int r) { return &shown_[index(r, 0)]; };
  auto at = [](int r) { return static_cast<size_t>(r); };
  // Counted before any hashing: most frames change only a row or two.
  int changed = 0;
  for (int r = 0; r < rows_; ++r) {
    bool kept = std::memcmp(shown_row(r), target_row(r), width) == 0;
    changed += kept ? 0 : 1;
    // What a row shows already where it stands, which a scroll through it
    // would lose: all of it, or the characters of a row that mostly shows
    // them (a few that match by chance save nothing).
    int characters = this->characters(r);
    row_weight_[at(r)] = 3 + characters;
    int stay = 0;
    if (kept) {
      stay = row_weight_[at(r)];
    } else if (characters > 0) {
      const Shown* was = shown_row(r);
      const Shown* t = target_row(r);
      for (int c = 0; c < cols_; ++c) {
        stay += t[c].glyph != kBlank && same(was[c], t[c]) ? 1 : 0;
      }
      stay = stay * 2 >= characters ? stay : 0;
    }
    row_stay_[at(r)] = stay;
  }
  if (changed < 2) {
    return false;
  }
  for (int r = 0; r < rows_; ++r) {
    shown_hash_[at(r)] = row_hash(shown_row(r), width);
    target_hash_[at(r)] = row_hash(target_row(r), width);
  }
  auto same_row = [&](int shown, int target) {
    return shown_hash_[at(shown)] == target_hash_[at(target)] &&
           std::memcmp(shown_row(shown), target_row(target), width) == 0;
  };
  stays_[0] = 0;
  for (int r = 0; r < rows_; ++r) {
    stays_[at(r + 1)] = stays_[at(r)] + row_stay_[at(r)];
  }
  // Over the whole screen: the shift, and the band of rows it scrolls,
  // that keeps the most characters, less those the band loses where they
  // stand. Nearer shifts and smaller bands first, so that of equals the
  // one that disturbs least wins.
  Scroll best{};
  int gain_best = 0;
  for (int n = 1; n < rows_; ++n) {
    for (int shift : {n, -n}) {
      // kept_[r + 1]: the weight of the rows up to r that the shift keeps.
      kept_[0] = 0;
      for (int r = 0; r < rows_; ++r) {
        int from = r + shift;
        bool kept = from >= 0 && from < rows_ && same_row(from, r);
        kept_[at(r + 1)] = kept_[at(r)] + (kept ? row_weight_[at(r)] : 0);
      }
      if (kept_[at(rows_)] <= gain_best) {
        continue;
      }
      for (int height = n + 1; height <= rows_; ++height) {
        for (int top = 0; top + height <= rows_; ++top) {
          int bottom = top + height - 1;
          // Rows top..bottom-n come up from below, or top+n..bottom down.
          int first = shift > 0 ? top : top + n;
          int last = shift > 0 ? bottom - n : bottom;
          int gain = kept_[at(last + 1)] - kept_[at(first)] -
                     (stays_[at(bottom + 1)] - stays_[at(top)]);
          if (gain > gain_best) {
            gain_best = gain;
            int freed = shift > 0 ? bottom : top;
            best = {top, bottom, shift, target_[index(freed, cols_ - 1)].attr};
          }
        }
      }
    }
  }
  if (gain_best > 0) {
    found = best;
    return true;
  }
  // Where no rows can be kept: the longest run of rows that show little of
  // what they should, all erased at once, so that no row needs erasing of
  // its own (a page moved sideways).
  int run_top = -1;
  int run_rows = 0;
  for (int r = 0, start = 0; r <= rows_; ++r) {
    if (r < rows_ && !same_row(r, r) && row_stay_[at(r)] == 0) {
      continue;
    }
    if (r - start > run_rows) {
      run_rows = r - start;
      run_top = start;
    }
    start = r + 1;
  }
  if (run_rows < 2) {
    return false;
  }
  int run_bottom = run_top + run_rows - 1;
  found = {run_top, run_bottom, run_rows, clear_attr(run_top, run_bottom)};
  return true;
}

uint8_t TerminalWriter::clear_attr(int top, int bottom) const {
  if (colours_ == 0 || !caps_.back_colour_erase()) {
    return kScreenAttr;
  }
  // The background most blanks show, so that they need nothing more.
  std::array<int, 32> blanks{};
  std::array<uint8_t, 32> attr{};
  for (auto t = target_.begin() + static_cast<std::ptrdiff_t>(index(top, 0));
       t != target_.begin() + static_cast<std::ptrdiff_t>(index(bottom + 1, 0));
       ++t) {
    if (t->glyph == kBlank) {
      auto look = static_cast<size_t>(blank_look_[t->attr] + 3);
      if (blanks[look]++ == 0) {
        attr[look] = t->attr;
      }
    }
  }
  size_t most = 0;
  for (size_t i = 1; i < blanks.size(); ++i) {
    if (blanks[i] > blanks[most]) {
      most = i;
    }
  }
  return blanks[most] > 0 ? attr[most] : kScreenAttr;
}

int TerminalWriter::characters(int row) const {
  const Shown* t = target_row(row);
  int n = 0;
  for (int c = 0; c < cols_; ++c) {
    n += t[c].glyph != kBlank ? 1 : 0;
  }
  return n;
}

std::string_view TerminalWriter::frame(const Grid& cells,
                                       CursorPos cursor,
                                       bool with_cursor) {
  out_.clear();
  Sink out(out_);
  // The last frame before the shell's prompt leaves the blanks in their
  // own colours too (the row the prompt goes on grey on black).
  const int16_t* looks = with_cursor ? blank_look_.data() : own_look_.data();
  if (looks != look_) {
    look_ = looks;
    std::fill(tail_start_.begin(), tail_start_.end(), -1);
  }
  build_target(cells, cursor);
  if (fresh_) {
    std::fill(shown_.begin(), shown_.end(), Shown{kBlank, kUnknown, 0});
    if (caps_.has_scroll_region()) {
      // A region left by another program would make line feeds scroll.
      whole_region(out);
      pen_.region_top = 0;
      pen_.region_bottom = lines_ - 1;
    }
    if (!caps_.clear_screen().empty()) {
      // Beyond the screen's cells the terminal keeps its own colours.
      bool beyond = lines_ > rows_ || columns_ > cols_;
      set_style(pen_, beyond ? kScreenAttr : clear_attr(0, rows_ - 1), out);
      out.add(caps_.clear_screen());
      pen_.row = 0;
      pen_.column = 0;
      std::fill(shown_.begin(), shown_.end(), erased(pen_));
    }
    if (!caps_.has_scroll_region()) {
      pen_.region_top = 0;
      pen_.region_bottom = lines_ - 1;
    }
    fresh_ = false;
  }
  // Rows that are still to be seen elsewhere may be moved rather than
  // drawn again, or a band of new ones all erased first.
  Scroll moved{};
  if (page_moved(moved)) {
    scroll_best_way(moved, out);
  }
  for (int r = 0; r < rows_; ++r) {
    Shown* row = &shown_[index(r, 0)];
    diff_row(pen_, row, row, r, out);
  }
  if (!with_cursor) {
    return out_.view();
  }
  bool hide = target_row_ < 0;
  if (hide != cursor_hidden_) {
    const std::string& cap =
        hide ? caps_.cursor_hidden() : caps_.cursor_shown();
    if (!cap.empty()) {
      out.add(cap);
      cursor_hidden_ = hide;
    }
  }
  place_cursor(pen_, out);
  return out_.view();
}

std::string TerminalWriter::leave(int row) {
  Buffer bytes;
  Sink out(bytes);
  if (region_changed_ && caps_.has_scroll_region()) {
    whole_region(out);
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
  out.add(caps_.attributes_off());
  pen_.style_known = false;
  if (cursor_hidden_) {
    out.add(caps_.cursor_shown());
    cursor_hidden_ = false;
  }
  return std::string(bytes.view());
}

}  // namespace docview
