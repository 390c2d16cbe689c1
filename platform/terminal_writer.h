// The bytes that bring a terminal from what it shows to what the 80x25
// cells hold. It remembers what each terminal cell shows, the cursor, the
// colours in force and the scroll region, and it hears of the console's
// own scrolls, which it turns into the terminal's scrolling where that is
// fewer bytes than drawing the rows again. It knows no file descriptor.
// Its bytes are for a terminal whose output is not post-processed (no
// OPOST): a line feed only moves the cursor down.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/cell_console.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_render.h"

namespace docview {

class TerminalWriter {
 public:
  using Grid = Cell[CellConsole::kRows][CellConsole::kColumns];

  // `glyphs`: the bytes that show each code page 437 byte, one cell wide.
  TerminalWriter(const TermCaps& caps, std::array<std::string, 256> glyphs);

  // The terminal's size. A change forgets what it shows, so the next
  // frame starts from a cleared screen.
  void resize(int lines, int columns);
  int lines() const { return lines_; }
  int columns() const { return columns_; }
  ScreenLayout layout() const { return layout_for(lines_, columns_); }

  // The screen may have been changed by others (after a suspend): draw
  // everything again.
  void forget();

  // A scroll of the cells' window rows top..bottom, columns left..right,
  // by count rows (up > 0, down < 0), freed rows in `fill`. Called after
  // the cells have moved, so a scroll the terminal can do itself is sent
  // as a scroll at the next frame.
  void scrolled(int top,
                int left,
                int bottom,
                int right,
                int count,
                uint8_t fill);

  // The bytes for the next picture: the cells, with the terminal's
  // cursor at `cursor` (left where drawing ends without with_cursor,
  // for a leave() that follows).
  std::string frame(const Grid& cells,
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
    uint8_t attr_ = 0;  // canonical; good when style_known
    uint8_t attr() const { return attr_; }
    int region_top = -1;  // -1: not known
    int region_bottom = -1;
  };
  struct Scroll {
    int top, bottom, count;  // terminal rows; count < 0 is down
    uint8_t fill;
  };
  enum class Way { none, region_index, region_parm, region_lines, lines };

  size_t index(int row, int column) const {
    return static_cast<size_t>(row * columns_ + column);
  }
  void build_target(const Grid& cells, CursorPos cursor);
  bool same(const Shown& s, int row, int column) const;
  bool blank_target(int row, int column) const;
  int visible_bg(const TermStyle& s) const;
  Shown erased(const Pen& pen) const;
  bool erase_draws(uint8_t attr) const;
  // The colours an erase or scroll fills with: `fill` where the terminal
  // erases in the current colours, else plain.
  void prepare_erase(Pen& pen, uint8_t fill, std::string& out) const;

  // These append to `out`, keep `pen` true to the terminal and leave the
  // shown cells as the terminal then shows them.
  void move(Pen& pen, int row, int column, std::string& out) const;
  std::string move_bytes(const Pen& pen, int row, int column) const;
  void set_style(Pen& pen, uint8_t attr, std::string& out) const;
  void put(Pen& pen, Shown* shown, int row, int column, std::string& out) const;
  bool writable(int row, int column) const;
  void draw_row(Pen& pen,
                Shown* cells,
                int row,
                int from,
                int to,
                std::string& out) const;
  void diff_row(Pen& pen, Shown* cells, int row, std::string& out) const;
  // Stops once `out` holds more than `limit` bytes.
  void diff(Pen& pen,
            std::vector<Shown>& shown,
            std::string& out,
            size_t limit = SIZE_MAX) const;
  void place_cursor(Pen& pen, std::string& out) const;
  bool scroll_way(Pen& pen,
                  std::vector<Shown>& shown,
                  const Scroll& s,
                  Way way,
                  std::string& out) const;
  void scroll_best_way(const Scroll& s, std::string& out);
  // A move of the rows of the last scrolled window that would keep most
  // of them, when most of them change.
  bool page_moved(Scroll& found) const;
  bool blank_row(int row) const;
  void shift_rows(std::vector<Shown>& shown,
                  int top,
                  int bottom,
                  int count,
                  const Shown& fill) const;

  const TermCaps& caps_;
  std::array<std::string, 256> glyphs_;
  std::array<TermStyle, 256> styles_{};
  std::array<uint8_t, 256> canonical_{};
  int colours_ = 0;
  int lines_ = 0;
  int columns_ = 0;
  bool fresh_ = true;  // nothing known: clear first
  bool cursor_hidden_ = false;
  bool region_changed_ = false;
  Pen pen_;
  std::vector<Shown> shown_;
  std::vector<Shown> target_;
  std::vector<Scroll> scrolls_;
  int target_row_ = -1;  // the cursor's place in the target
  int target_column_ = 0;
  int notice_rows_ = 0;
  int window_top_ = -1;  // the last window the console scrolled
  int window_bottom_ = -1;
};

}  // namespace docview
