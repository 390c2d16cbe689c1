#include "platform/terminal_console.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <vector>

#include "cp437/cp437.h"
#include "platform/key_map.h"
#include "platform/terminal_render.h"

namespace docview {

namespace {

// The glyph table in this locale's wide characters. A UTF-8 locale takes
// the glyphs as they are; any other goes through iconv to its character
// set and back, "?" for what it cannot show or shows wider than a cell.
std::array<wchar_t, 256> locale_glyphs() {
  std::array<wchar_t, 256> out{};
  const char* codeset = nl_langinfo(CODESET);
  if (std::strcmp(codeset, "UTF-8") == 0) {
    for (size_t b = 0; b < 256; ++b) {
      out[b] = static_cast<wchar_t>(kCp437Glyphs[b]);
    }
    return out;
  }
  std::array<std::string, 256> bytes = charset_glyphs(codeset);
  for (size_t b = 0; b < 256; ++b) {
    wchar_t w = L'?';
    std::mbstate_t state{};
    wchar_t decoded = 0;
    size_t n = std::mbrtowc(&decoded, bytes[b].data(), bytes[b].size(), &state);
    if (n == bytes[b].size() && wcwidth(decoded) == 1) {
      w = decoded;
    }
    out[b] = w;
  }
  out[0] = L' ';
  return out;
}

}  // namespace

TerminalConsole::TerminalConsole(const TerminalOptions& options) {
  if (!session_.open(options, error_)) {
    closed_ = true;
    return;
  }
  glyphs_ = locale_glyphs();
  // Black and grey are drawn as colours too, never as the terminal's own
  // default colours, which may be anything.
  if (has_colors() && start_color() == OK) {
    colours_ = COLORS;
  }
  TermStyle blank = style_for(0x07, colours_);
  cchar_t background;
  setcchar(&background, L" ", A_NORMAL, pair_for(blank.fg, blank.bg), nullptr);
  wbkgrndset(stdscr, &background);
  curs_set(1);
}

TerminalConsole::~TerminalConsole() {
  session_.close();
}

short TerminalConsole::pair_for(short fg, short bg) {
  if (fg < 0) {
    return 0;
  }
  short& pair = pairs_[static_cast<size_t>(fg * 16 + bg)];
  if (pair == 0 && next_pair_ < COLOR_PAIRS && next_pair_ <= 256) {
    if (init_pair(next_pair_, fg, bg) == OK) {
      pair = next_pair_++;
    }
  }
  return pair;
}

TermStyle TerminalConsole::shown_style(uint8_t attr) {
  TermStyle style = style_for(attr, colours_);
  if (style.fg >= 0 && pair_for(style.fg, style.bg) == 0) {
    // Out of colour pairs: fall back to what a monochrome terminal does.
    style = style_for(attr, 0);
  }
  return style;
}

void TerminalConsole::draw_notice() {
  std::string notice = size_notice(COLS, LINES);
  TermStyle style = style_for(0x07, colours_);
  attr_t attrs = A_NORMAL;
  short pair = pair_for(style.fg, style.bg);
  int row = 0;
  int column = 0;
  for (char c : notice) {
    // Wrap at the edge rather than lose the end of the notice.
    if (column == COLS) {
      column = 0;
      ++row;
    }
    if (row >= LINES) {
      break;
    }
    cchar_t cell;
    wchar_t text[2] = {static_cast<wchar_t>(c), 0};
    setcchar(&cell, text, attrs, pair, nullptr);
    mvadd_wch(row, column++, &cell);
  }
}

void TerminalConsole::render() {
  if (LINES != drawn_lines_ || COLS != drawn_columns_) {
    werase(stdscr);
    drawn_lines_ = LINES;
    drawn_columns_ = COLS;
  }
  ScreenLayout layout = layout_for(LINES, COLS);
  if (layout.fit == ScreenFit::too_small) {
    werase(stdscr);
    draw_notice();
    curs_set(0);
    refresh();
    return;
  }
  for (int r = 0; r < layout.rows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const Cell& source = cells_[layout.first_row + r][c];
      TermStyle style = shown_style(source.attr);
      short pair = pair_for(style.fg, style.bg);
      attr_t attrs = A_NORMAL;
      if (style.bold) {
        attrs |= A_BOLD;
      }
      if (style.reverse) {
        attrs |= A_REVERSE;
      }
      cchar_t cell;
      wchar_t text[2] = {glyphs_[source.ch], 0};
      setcchar(&cell, text, attrs, pair, nullptr);
      mvadd_wch(r, c, &cell);
    }
  }
  int row = cursor_.row - layout.first_row;
  move(row < 0 ? 0 : row, cursor_.column);
  curs_set(1);
  refresh();
}

bool TerminalConsole::input_ended() {
  // A blocking read came back empty. A hung-up terminal says so; input
  // that is readable yet yields nothing is at its end.
  if (++failed_reads_ > 50) {
    return true;
  }
  pollfd p{session_.input_fd(), POLLIN, 0};
  int n = poll(&p, 1, 0);
  if (n < 0) {
    return errno != EINTR && errno != EAGAIN;
  }
  if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    return true;
  }
  return (p.revents & POLLIN) != 0 && failed_reads_ >= 2;
}

Key TerminalConsole::read_after_escape() {
  // Keys that follow Esc within the delay curses already waited out are
  // read as Alt with that key.
  wint_t next = 0;
  wtimeout(stdscr, 0);
  int r = wget_wch(stdscr, &next);
  wtimeout(stdscr, -1);
  if (r == OK && next == 0x1B) {
    unget_wch(static_cast<wchar_t>(next));
  } else if (r == OK) {
    return alt_key(next);
  } else if (r == KEY_CODE_YES) {
    ungetch(static_cast<int>(next));
  }
  return {scan::kEsc, chr::kEsc};
}

Key TerminalConsole::read_key() {
  if (closed_) {
    return kInputClosedKey;
  }
  for (;;) {
    render();
    wint_t input = 0;
    errno = 0;
    int r = wget_wch(stdscr, &input);
    if (r == ERR) {
      if (errno == EINTR) {
        continue;
      }
      if (input_ended()) {
        closed_ = true;
        return kInputClosedKey;
      }
      continue;
    }
    failed_reads_ = 0;
    Key key;
    if (r == KEY_CODE_YES) {
      if (input == KEY_RESIZE) {
        // Only the picture changes: the viewer never hears of it.
        session_.screen_resized();
        continue;
      }
      key = key_from_code(static_cast<int>(input));
    } else if (input == 0x1B) {
      key = read_after_escape();
    } else {
      key = key_from_char(input, static_cast<unsigned char>(erasechar()));
    }
    // Behind the size notice only Esc still works, so there is a way out.
    if (layout_for(LINES, COLS).fit == ScreenFit::too_small &&
        key.scan != scan::kEsc) {
      continue;
    }
    return key;
  }
}

void TerminalConsole::finish() {
  if (!session_.is_open()) {
    return;
  }
  render();
  ScreenLayout layout = layout_for(LINES, COLS);
  if (layout.fit == ScreenFit::too_small) {
    session_.close();
    return;
  }
  std::vector<TerminalSession::ShownCell> last_row;
  int last = layout.first_row + LINES - 1;
  if (last < kRows) {
    for (int c = 0; c < kColumns; ++c) {
      const Cell& cell = cells_[last][c];
      last_row.push_back({glyphs_[cell.ch], shown_style(cell.attr)});
    }
  }
  int row = cursor_.row - layout.first_row;
  session_.close(row < 0 ? 0 : row, cursor_.column, std::move(last_row));
}

}  // namespace docview
