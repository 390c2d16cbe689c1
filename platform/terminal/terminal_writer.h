// SPDX-License-Identifier: MIT
// The bytes that bring a terminal from what it shows to what the 80x25
// cells hold: a function of the two screens and the pen (the cursor, the
// colours in force and the scroll region), so that the same change costs
// the same bytes whatever came before. Rows that moved are found by
// comparing the two screens and sent as the terminal's scrolling where
// that is fewer bytes than drawing them again. It knows no file
// descriptor. Its bytes are for a terminal whose output is not
// post-processed (no OPOST): a line feed only moves the cursor down.
//
// A frame allocates nothing once the first has been sent: the ways of
// scrolling are weighed by counting the bytes each would take, by the same
// code that then writes the one chosen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/cell_console.h"
#include "platform/terminal/colour_pen.h"
#include "platform/terminal/cursor_moves.h"
#include "platform/terminal/frame_bytes.h"
#include "platform/terminal/row_diff.h"
#include "platform/terminal/screen_cells.h"
#include "platform/terminal/scroll_plan.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_render.h"

namespace docview {

class TerminalWriter {
 public:
  using Grid = Cell[CellConsole::kRows][CellConsole::kColumns];

  // `glyphs`: the bytes that show each code page 437 byte, one cell wide.
  // `codeset`: the terminal's character set, for UTF-8 document text.
  TerminalWriter(const TermCaps& caps,
                 const std::array<std::string, 256>& glyphs,
                 const std::string& codeset = "UTF-8");

  // The image that cluster cells point into (a UTF-8 document's).
  void set_text(const std::uint8_t* image) {
    text_ = image;
    built_ = false;
  }
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;

  // The terminal's size, each side taken as 1 to kLargestSide. A change
  // forgets what it shows, so the next frame starts from a cleared screen.
  static constexpr int kLargestSide = 65535;
  void resize(int lines, int columns);
  int lines() const { return size_.lines; }
  ScreenLayout layout() const { return layout_for(size_.lines, size_.columns); }

  // The screen may have been changed by others (after a suspend): draw
  // everything again.
  void forget();
  // The bytes to send before leaving the alternate screen: the scroll
  // region made whole, as it belongs to the terminal, not to a screen.
  // The normal screen then shows what was there before, and the next frame
  // pushes those lines up into the terminal's history first, then draws
  // everything again.
  std::string leave_alternate();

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

  // Runs of one character as the terminal's repeat (rep). Many terminals
  // whose entry has rep ignore it, so it is used only once the terminal
  // has shown that it repeats: probe_repeat() makes the first frame begin
  // by repeating a blank on the second row and asking for the cursor's
  // place (the clear that follows wipes it); the report, told to
  // cursor_report(), turns the repeat on when it shows the blank repeated.
  // No report, no repeat.
  void probe_repeat() { probe_ = caps_.has_repeat(); }
  // Whether the report is the probe's answer that shows the repeat worked
  // (then on from the next frame).
  bool cursor_report(int row, int column);
  bool repeating() const { return diff_.repeat(); }
  void set_repeat(bool on) { diff_.set_repeat(on); }
  // Where the probe's answer puts the cursor when the terminal repeats,
  // rows and columns from 1.
  static constexpr int kProbeRow = 2;
  static constexpr int kProbeColumn = 6;

  // The terminal row of a cell row, or -1 when it is not shown.
  int terminal_row(int cell_row) const;

 private:
  using Shown = writer::Shown;
  using Pen = writer::Pen;
  using Scroll = writer::Scroll;
  using ByteSink = writer::ByteSink;
  enum class Way { none, region_index, region_parm, region_lines, lines };

  size_t index(int row, int column) const {
    return static_cast<size_t>(row) * static_cast<size_t>(size_.cols) +
           static_cast<size_t>(column);
  }
  void build_target(const Grid& cells, CursorPos cursor);
  void build_rows(const Grid& cells, const ScreenLayout& l);
  void convert_row(const Cell* in, Shown* row);
  // Wanted row t as `row`, its hash and characters with it.
  void set_wanted(int t, const Shown* row);
  // The glyph a cell shows.
  std::uint16_t glyph_of(const Cell& cell);
  // Sends (or counts) a scroll; `fill` is what the freed rows then show.
  bool scroll_way(Pen& pen,
                  const Scroll& s,
                  Way way,
                  ByteSink& out,
                  Shown& fill) const;
  // The best way of sending this scroll (or none: drawing the rows), sent;
  // the rows it leaves in place drawn before it where that is fewer bytes.
  void scroll_best_way(const Scroll& s, ByteSink& out);
  // The bytes of the rest of the frame with the scroll sent from pen
  // `start` the best way (in `best`): the scroll, every row, the cursor.
  size_t weigh_scroll(const Scroll& s, const Pen& start, Way& best);
  void send_scroll(const Scroll& s, Way way, ByteSink& out);
  // The shown row that terminal row r holds after scroll s (`fill_row_`
  // for the freed ones).
  const Shown* row_after(const Scroll& s, int r) const;
  void shift_rows(const Scroll& s, const Shown& fill);

  const TermCaps& caps_;
  writer::CursorMoves moves_;
  writer::ColourPen colours_;
  writer::RowDiff diff_;
  writer::ScrollPlan plan_;
  writer::ScreenSize size_;
  bool fresh_ = true;     // nothing known: clear first
  bool push_up_ = false;  // and scroll what the screen shows away before
  bool cursor_hidden_ = false;
  bool region_changed_ = false;
  Pen pen_;
  writer::FrameBuffer out_;
  std::vector<Shown> shown_;
  std::vector<bool> moved_same_;    // rows the scroll weighed brings as wanted
  std::vector<Shown> early_shown_;  // rows of shown_ kept while weighed
  std::vector<Shown> fill_row_;
  std::vector<Shown> built_row_;  // a wanted row, built to compare
  // Beside each wanted row: its hash and characters, for finding rows that
  // moved; and the cells it was built from, so that a row whose cells did
  // not change is not built again, and one that moved is copied.
  std::vector<std::uint64_t> wanted_hash_;
  std::vector<int> wanted_glyphs_;
  std::vector<Cell> cells_in_;
  std::vector<std::uint64_t> cells_hash_;
  bool built_ = false;  // cells_in_ holds the rows built
  int last_move_ = 0;   // where the last row that moved came from, relative
  std::vector<bool> row_same_;  // a row's cells as last time
  // The same as the frame began, for the rows that moved.
  std::vector<Cell> cells_was_;
  std::vector<std::uint64_t> cells_hash_was_;
  std::vector<Shown> wanted_was_;
  std::vector<std::uint64_t> wanted_hash_was_;
  std::vector<int> wanted_glyphs_was_;
  // Each shown row's hash, good where shown_hashed_ says so.
  std::vector<std::uint64_t> shown_hash_;
  std::vector<bool> shown_hashed_;
  int notice_rows_ = 0;
  bool probe_ = false;       // a repeat probe wanted in the first frame
  bool probe_sent_ = false;  // and sent: its answer is awaited
  const std::uint8_t* text_ = nullptr;
};

}  // namespace docview
