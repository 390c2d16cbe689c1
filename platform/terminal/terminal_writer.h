// SPDX-License-Identifier: MIT
// The bytes that bring a terminal from what it shows to what the 80x25
// cells hold: a function of the two screens and the pen (the cursor, the
// colours in force and the scroll region), so that the same change costs
// the same bytes whatever came before. Rows that moved are found by
// comparing the two screens and sent as the terminal's scrolling where
// that is fewer bytes than drawing them again. It knows no file
// descriptor.
// Its bytes are for a terminal whose output is not post-processed (no
// OPOST): a line feed only moves the cursor down.
//
// A frame allocates nothing once the first has been sent: the ways of
// scrolling are weighed by counting the bytes each would take, by the same
// code that then writes the one chosen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/cell_console.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_render.h"

namespace docview {

class TerminalWriter {
 public:
  using Grid = Cell[CellConsole::kRows][CellConsole::kColumns];

  // `glyphs`: the bytes that show each code page 437 byte, one cell wide.
  TerminalWriter(const TermCaps& caps,
                 const std::array<std::string, 256>& glyphs);
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;

  // The terminal's size, each side taken as 1 to kLargestSide. A change
  // forgets what it shows, so the next frame starts from a cleared screen.
  static constexpr int kLargestSide = 65535;
  void resize(int lines, int columns);
  int lines() const { return lines_; }
  ScreenLayout layout() const { return layout_for(lines_, columns_); }

  // The screen may have been changed by others (after a suspend): draw
  // everything again.
  void forget();

  // The bytes for the next picture: the cells, with the terminal's
  // cursor at `cursor` (left where drawing ends without with_cursor,
  // for a leave() that follows). They stay valid until the next call.
  std::string_view frame(const Grid& cells,
                         CursorPos cursor,
                         bool with_cursor = true);

  // After the last frame: the scroll region and attributes back to normal,
  // the cursor shown, at the start of the terminal row that shows cell row
  // `row` (below the notice, when there is one).
  std::string leave(int row);

  // The terminal row of a cell row, or -1 when it is not shown.
  int terminal_row(int cell_row) const;

 private:
  struct Shown {
    uint8_t glyph;
    uint8_t state;  // kKnown, kDefault or kUnknown
    uint8_t attr;
  };
  struct Pen {
    int row = -1;  // -1: not known
    int column = -1;
    bool style_known = false;
    uint8_t attr = 0;     // canonical; good when style_known
    int region_top = -1;  // -1: not known
    int region_bottom = -1;
    bool operator==(const Pen&) const = default;
  };

  struct Scroll {
    int top, bottom, count;  // terminal rows; count < 0 is down
    uint8_t fill;
  };
  enum class Way { none, region_index, region_parm, region_lines, lines };
  enum class MoveKind {
    none,
    cursor_to,
    home,
    column_to,
    right_by,
    forward,
    left_by,
    backward,
    carriage_return,
    return_right,
    row_to,
    down,
    return_down,
  };
  struct Move {
    MoveKind kind;
    size_t length;
  };
  // An attribute string split into the bytes that are no SGR sequence and
  // the SGR parameters, so that several join into one sequence.
  struct SgrPiece {
    std::string raw;
    std::string params;  // "" when it holds no SGR sequence
  };
  // The frame's bytes, in a buffer that only grows: a frame allocates
  // nothing once one as large has been sent.
  class Buffer {
   public:
    void clear() { size_ = 0; }
    void append(const char* p, size_t n) {
      if (n > capacity_ - size_) {
        grow(n);
      }
      char* d = data_.get() + size_;
      for (size_t i = 0; i < n; ++i) {
        d[i] = p[i];
      }
      size_ += n;
    }
    // Room for n more bytes, to be written there and then kept.
    char* room(size_t n) {
      if (n > capacity_ - size_) {
        grow(n);
      }
      return data_.get() + size_;
    }
    void keep(size_t n) { size_ += n; }
    std::string_view view() const { return {data_.get(), size_}; }

   private:
    void grow(size_t n);
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
  };
  class Sink;

  size_t index(int row, int column) const {
    return static_cast<size_t>(row * cols_ + column);
  }
  const Shown* target_row(int row) const { return &target_[index(row, 0)]; }
  void build_target(const Grid& cells, CursorPos cursor);
  bool same(const Shown& s, const Shown& t) const;
  int visible_bg(const TermStyle& s) const;
  Shown erased(const Pen& pen) const;
  bool erase_draws(uint8_t attr) const;
  // The colours an erase or scroll fills with: `fill` where the terminal
  // erases in the current colours, else plain.
  void prepare_erase(Pen& pen, uint8_t fill, Sink& out) const;

  // These add to `out`, keep `pen` true to the terminal and, given the
  // shown cells, leave them as the terminal then shows them.
  Move best_move(const Pen& pen, int row, int column) const;
  void emit_move(const Move& m,
                 const Pen& pen,
                 int row,
                 int column,
                 Sink& out) const;
  void move(Pen& pen, int row, int column, Sink& out) const;
  // The scroll region set to the whole screen.
  void whole_region(Sink& out) const;
  // The pen to cell c of the row: moved there, or the cells before it
  // written again where that is fewer bytes.
  void reach(Pen& pen, Shown* now, int row, int c, Sink& out) const;
  const SgrPiece& colour(bool background, int colour) const;
  void set_style(Pen& pen, uint8_t attr, Sink& out) const {
    attr = canonical_[attr];
    if (!pen.style_known || pen.attr != attr) {
      change_style(pen, attr, out);
    }
  }
  void change_style(Pen& pen, uint8_t attr, Sink& out) const;
  void put(Pen& pen, Shown* shown, const Shown& t, Sink& out) const;
  bool writable(int row, int column) const;
  // `was`: the row as the terminal shows it; `now`, when not null, is
  // updated as drawn (it may be `was`).
  void draw_row(Pen& pen,
                const Shown* was,
                Shown* now,
                int row,
                int from,
                int to,
                Sink& out) const;
  void diff_row(Pen& pen,
                const Shown* was,
                Shown* now,
                int row,
                Sink& out) const;
  // The first cell of the row to draw (-1: none; -2: none, though the
  // row's bytes differ), and in `from` the first
  // changed cell of its blank tail that an erase could draw (-1: none).
  int first_change(const Shown* was, int row, int& from) const;
  // diff_row from cell `first` on.
  void finish_row(Pen& pen,
                  const Shown* was,
                  Shown* now,
                  int row,
                  int first,
                  int from,
                  Sink& out) const;
  // The first cell from c (before `to`) that is not as the target, or `to`.
  // Cells passed over that show as the target in other bytes take the
  // target's bytes in `now`, when given.
  int next_change(const Shown* was,
                  const Shown* t,
                  int c,
                  int to,
                  Shown* now = nullptr) const;
  // Whether the row may be erased from its first change before drawing.
  bool erase_first(int row, int first) const;
  // The colours to erase rows top..bottom in.
  uint8_t clear_attr(int top, int bottom) const;
  int tail_start(int row) const;
  void place_cursor(Pen& pen, Sink& out) const;
  // Sends (or counts) a scroll; `fill` is what the freed rows then show.
  bool scroll_way(Pen& pen,
                  const Scroll& s,
                  Way way,
                  Sink& out,
                  Shown& fill) const;
  // The best way of sending this scroll (or none: drawing the rows), sent.
  void scroll_best_way(const Scroll& s, Sink& out);
  // The shown row that terminal row r holds after scroll s (`fill_row_`
  // for the freed ones).
  const Shown* row_after(const Scroll& s, int r) const;
  // When rows have moved: the shift and band that keep the most, or where
  // none keeps any, the band of changed rows erased at once; whether there
  // is one.
  bool page_moved(Scroll& found);
  int characters(int row) const;
  void shift_rows(const Scroll& s, const Shown& fill);

  const TermCaps& caps_;
  std::array<std::string, 256> glyphs_;
  std::array<TermStyle, 256> styles_{};
  std::array<uint8_t, 256> canonical_{};
  // A blank of this attribute shows as a known cell: bce or not, one that
  // also looks like the terminal's own blank.
  std::array<bool, 256> default_blank_{};
  // What a blank of each attribute shows: its background (visible_bg), or
  // for the last frame the attribute itself; look_ is the one in use.
  std::array<int16_t, 256> blank_look_{};
  std::array<int16_t, 256> own_look_{};
  const int16_t* look_ = blank_look_.data();
  SgrPiece sgr0_, bold_, reverse_;
  // Colours as the first frame that uses them asks: formatting them all at
  // start-up would cost more than the rest of it.
  mutable std::array<SgrPiece, 32> colours_of_;
  mutable std::array<bool, 32> colour_known_{};
  // The fewest bytes any move to the right along a row takes, and any
  // glyph.
  size_t least_right_move_ = 0;
  size_t least_glyph_ = 0;
  int colours_ = 0;
  // The terminal's size, and the part of it that holds cells: only the
  // screen's rows and columns are ever drawn or kept.
  int lines_ = 0;
  int columns_ = 0;
  int rows_ = 0;
  int cols_ = 0;
  bool fresh_ = true;  // nothing known: clear first
  bool cursor_hidden_ = false;
  bool region_changed_ = false;
  Pen pen_;
  Buffer out_;
  std::vector<Shown> shown_;
  std::vector<Shown> target_;
  // Where each target row's run of like blanks at its end starts (-1: not
  // known yet).
  mutable std::vector<int> tail_start_;
  std::vector<Shown> fill_row_;
  mutable std::vector<Shown> erased_row_;

  // For page_moved: row hashes, and what keeping each target row saves.
  std::vector<uint64_t> shown_hash_;
  std::vector<uint64_t> target_hash_;
  std::vector<int> row_weight_;  // a row's characters kept by moving it
  std::vector<int> row_stay_;    // those it shows in place already
  std::vector<int> kept_;        // sums of row_weight_ for one shift
  std::vector<int> stays_;       // and of row_stay_
  std::vector<Shown> built_row_;
  int target_row_ = -1;  // the cursor's place in the target
  int target_column_ = 0;
  int notice_rows_ = 0;
};

}  // namespace docview
