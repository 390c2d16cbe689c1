// SPDX-License-Identifier: MIT
// Plays one scenario on the Windows console viewer, for
// windows_scenarios_test.py to compare with the native frames. The viewer
// runs as the program does, on the image of a program docbind --exe
// wrote: each time it waits, its cells go to the console (one
// WriteConsoleOutputW), and this reads them back from the console with
// ReadConsoleOutputW, then puts the next key into the console's input with
// WriteConsoleInputW as the key event Windows gives for it, which the
// viewer reads and translates itself. A run of the same key goes in as one
// event with a repeat count. A key no key event gives (scan code 0x3B with
// a character, say) is handed to the viewer as it stands, and counted.
//   scenario_player PROGRAM.EXE KEYS OUT.JSON
// KEYS: "scan char" pairs in hex, one a line; a third number, a UTF-16
// unit, puts that key in as typing that character (as a keyboard layout
// of another country does), the pair being the key the viewer must read
// from it. The current directory takes the files Print writes.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console/key_table.h"
#include "document/document_image.h"
#include "output/dos_services.h"
#include "platform/windows/console_key.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_files.h"
#include "text/cp437.h"
#include "viewer/loop.h"
#include "viewer/viewer.h"

namespace {

using namespace docview;

constexpr char kMagic[] = "docview-image-01";

std::string hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// The key event Windows gives for a key press that the viewer must read as
// `key`, found by trying each key of the table in each state; false when
// no event gives it.
bool event_for(Key key, KEY_EVENT_RECORD& out) {
  if (key == kNoKey) {
    return false;  // what the table's no-key columns hold
  }
  struct Column {
    Key KeyRow::* key;
    uint32_t state;
  };
  const Column kColumns[] = {
      {&KeyRow::plain, 0},
      {&KeyRow::shift, key_state::kShift},
      {&KeyRow::ctrl, key_state::kLeftCtrl},
      {&KeyRow::alt, key_state::kLeftAlt},
      {&KeyRow::numlock, key_state::kNumLock},
  };
  for (const KeyRow& row : kKeyTable) {
    for (const Column& column : kColumns) {
      if (row.*column.key != key) {
        continue;
      }
      uint32_t state = column.state;
      // The cursor keys as the grey block beside the keypad gives them.
      if (on_keypad(row) && column.state != key_state::kNumLock &&
          row.plain.ch == 0) {
        state |= key_state::kEnhanced;
      }
      // Alt gives the key's own character; the others what they type,
      // control characters as themselves.
      uint8_t typed =
          column.state == key_state::kLeftAlt ? row.plain.ch : key.ch;
      const WCHAR unit = typed < 0x20 || typed == 0x7F
                             ? static_cast<WCHAR>(typed)
                             : static_cast<WCHAR>(kCp437Glyphs[typed]);
      ConsoleKeyEvent event{
          true,
          static_cast<uint16_t>(MapVirtualKeyW(row.scan, MAPVK_VSC_TO_VK)),
          row.scan, state, console_typed_byte(unit)};
      if (console_key(event) != key) {
        continue;
      }
      out = KEY_EVENT_RECORD{};
      out.bKeyDown = TRUE;
      out.wRepeatCount = 1;
      out.wVirtualKeyCode = event.virtual_key;
      out.wVirtualScanCode = row.scan;
      out.uChar.UnicodeChar = unit;
      out.dwControlKeyState = state;
      return true;
    }
  }
  // Beyond ASCII, a character alone, as a layout without the key types it.
  if (key.scan == 0 && key.ch >= 0x80) {
    out = KEY_EVENT_RECORD{};
    out.bKeyDown = TRUE;
    out.wRepeatCount = 1;
    out.wVirtualKeyCode = VK_PACKET;
    out.uChar.UnicodeChar = static_cast<WCHAR>(kCp437Glyphs[key.ch]);
    return true;
  }
  return false;
}

struct Frame {
  int cursor_row = 0;
  int cursor_column = 0;
  bool has_view = false;  // a program run as a process does not show it
  ViewState view{};
  std::vector<std::string> rows;
  std::vector<std::string> attrs;
};

// The screen as the console holds it, at the window's top left.
Frame screen_frame(HANDLE out, std::vector<std::string>& faults) {
  constexpr int kRows = CellConsole::kRows;
  constexpr int kColumns = CellConsole::kColumns;
  CONSOLE_SCREEN_BUFFER_INFO info;
  GetConsoleScreenBufferInfo(out, &info);
  CHAR_INFO grid[kRows * kColumns];
  SMALL_RECT area{info.srWindow.Left, info.srWindow.Top,
                  static_cast<SHORT>(info.srWindow.Left + kColumns - 1),
                  static_cast<SHORT>(info.srWindow.Top + kRows - 1)};
  if (!ReadConsoleOutputW(out, grid, COORD{kColumns, kRows}, COORD{0, 0},
                          &area)) {
    faults.push_back("ReadConsoleOutputW failed");
  }
  Frame f;
  f.cursor_row = info.dwCursorPosition.Y - info.srWindow.Top;
  f.cursor_column = info.dwCursorPosition.X - info.srWindow.Left;
  for (int r = 0; r < kRows; ++r) {
    std::vector<uint8_t> chars;
    std::vector<uint8_t> attrs;
    for (int c = 0; c < kColumns; ++c) {
      const CHAR_INFO& cell = grid[r * kColumns + c];
      auto b = cp437_from_unicode(cell.Char.UnicodeChar);
      chars.push_back(b ? *b : uint8_t{'?'});
      attrs.push_back(static_cast<uint8_t>(cell.Attributes & 0xFF));
    }
    f.rows.push_back(hex(chars));
    f.attrs.push_back(hex(attrs));
  }
  return f;
}

class PlayerConsole : public WindowsConsole {
 public:
  PlayerConsole(std::vector<Key> keys, std::vector<WCHAR> typed)
      : WindowsConsole("scenario_player"),
        keys_(std::move(keys)),
        typed_(std::move(typed)) {
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    out_ = GetStdHandle(STD_OUTPUT_HANDLE);
  }

  const ViewState* view = nullptr;
  std::vector<Frame> frames;
  std::vector<std::string> faults;
  int as_they_stand = 0;
  int repeated = 0;

  Key read_key() {
    if (frames.empty()) {
      check_mode();
    }
    show();
    if (frames.empty()) {
      check_around();
    }
    take_frame();
    if (next_ == keys_.size()) {
      return kInputClosedKey;
    }
    const Key want = keys_[next_++];
    if (repeats_pending_ > 0) {
      --repeats_pending_;
      return checked(want, WindowsConsole::read_key());
    }
    KEY_EVENT_RECORD event;
    const WCHAR typed = typed_[next_ - 1];
    if (typed != 0) {
      event = KEY_EVENT_RECORD{};
      event.bKeyDown = TRUE;
      event.wRepeatCount = 1;
      event.wVirtualScanCode = want.scan;
      event.wVirtualKeyCode =
          static_cast<WORD>(MapVirtualKeyW(want.scan, MAPVK_VSC_TO_VK));
      event.uChar.UnicodeChar = typed;
    } else if (!event_for(want, event)) {
      ++as_they_stand;
      return want;
    }
    // The same key again and again: one event, as a held key repeats.
    size_t run = 1;
    while (typed == 0 && next_ - 1 + run < keys_.size() &&
           keys_[next_ - 1 + run] == want && typed_[next_ - 1 + run] == 0 &&
           run < 4) {
      ++run;
    }
    event.wRepeatCount = static_cast<WORD>(run);
    repeats_pending_ = run - 1;
    repeated += run > 1 ? 1 : 0;
    INPUT_RECORD records[2];
    records[0].EventType = KEY_EVENT;
    records[0].Event.KeyEvent = event;
    records[1] = records[0];
    records[1].Event.KeyEvent.bKeyDown = FALSE;
    records[1].Event.KeyEvent.wRepeatCount = 1;
    DWORD written = 0;
    if (!WriteConsoleInputW(in_, records, 2, &written) || written != 2) {
      faults.push_back("WriteConsoleInputW failed");
      return kInputClosedKey;
    }
    return checked(want, WindowsConsole::read_key());
  }

  // A window larger than the screen: fills it with a mark before the
  // viewer starts, so that the first show must blank it around the page.
  void mark_window() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out_, &info);
    const SMALL_RECT& w = info.srWindow;
    for (SHORT r = w.Top; r <= w.Bottom; ++r) {
      DWORD written = 0;
      FillConsoleOutputCharacterW(out_, L'#',
                                  static_cast<DWORD>(w.Right - w.Left + 1),
                                  COORD{w.Left, r}, &written);
      FillConsoleOutputAttribute(out_, 0x4E,
                                 static_cast<DWORD>(w.Right - w.Left + 1),
                                 COORD{w.Left, r}, &written);
    }
  }

  // Every cell of the window outside the page is a blank in grey on black.
  void check_around() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out_, &info);
    const SMALL_RECT& w = info.srWindow;
    int marked = 0;
    for (SHORT r = w.Top; r <= w.Bottom; ++r) {
      for (SHORT c = w.Left; c <= w.Right; ++c) {
        if (r - w.Top < kRows && c - w.Left < kColumns) {
          continue;
        }
        WCHAR ch = 0;
        WORD attr = 0;
        DWORD n = 0;
        ReadConsoleOutputCharacterW(out_, &ch, 1, COORD{c, r}, &n);
        ReadConsoleOutputAttribute(out_, &attr, 1, COORD{c, r}, &n);
        marked += ch != L' ' || attr != kGreyOnBlack ? 1 : 0;
      }
    }
    window_columns = w.Right - w.Left + 1;
    window_rows = w.Bottom - w.Top + 1;
    if (marked > 0) {
      faults.push_back(std::to_string(marked) +
                       " cells beside the page are not blank");
    }
  }
  int window_columns = 0;
  int window_rows = 0;

  // Keys one at a time while the viewer runs: no line input, echo, quick
  // edit or escape sequences, and Ctrl+C a break.
  void check_mode() {
    DWORD mode = 0;
    GetConsoleMode(in_, &mode);
    const DWORD unwanted = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                           ENABLE_QUICK_EDIT_MODE |
                           ENABLE_VIRTUAL_TERMINAL_INPUT;
    if ((mode & unwanted) != 0 || (mode & ENABLE_PROCESSED_INPUT) == 0) {
      char text[64];
      std::snprintf(text, sizeof text, "input mode %04lx while running", mode);
      faults.push_back(text);
    }
  }

  void take_frame() {
    Frame f = screen_frame(out_, faults);
    f.has_view = true;
    f.view = *view;
    frames.push_back(f);
  }

 private:
  Key checked(Key want, Key got) {
    if (got != want) {
      char text[80];
      std::snprintf(text, sizeof text,
                    "key %zu: the console read %02x:%02x for %02x:%02x", next_,
                    got.scan, got.ch, want.scan, want.ch);
      faults.push_back(text);
    }
    return got;
  }

  std::vector<Key> keys_;
  std::vector<WCHAR> typed_;  // for each key, 0 or the character it types
  size_t next_ = 0;
  size_t repeats_pending_ = 0;
  HANDLE in_;
  HANDLE out_;
};

std::string frame_json(const Frame& f) {
  std::string out =
      "{\"cursor\":[" + std::to_string(f.cursor_row) + "," +
      std::to_string(f.cursor_column) + "],\"view\":" +
      (f.has_view ? "[" + std::to_string(f.view.top_line) + "," +
                        std::to_string(f.view.column_offset) + "," +
                        std::to_string(f.view.draw_row) + "]"
                  : std::string("null")) +
      ",\"rows\":[";
  for (size_t i = 0; i < f.rows.size(); ++i) {
    out += (i ? ",\"" : "\"") + f.rows[i] + "\"";
  }
  out += "],\"attrs\":[";
  for (size_t i = 0; i < f.attrs.size(); ++i) {
    out += (i ? ",\"" : "\"") + f.attrs[i] + "\"";
  }
  return out + "]}";
}

int fail(const std::string& why) {
  std::fprintf(stderr, "scenario_player: %s\n", why.c_str());
  return 2;
}

struct Played {
  std::vector<Frame> frames;
  std::vector<std::string> faults;
  bool quit = false;
};

// Waits until the program has taken every event put in: it takes a key's
// release only in its next read, after it has shown the screen, so the
// console then holds the frame. False when the program ended instead (or
// took more than 20 s).
bool taken(HANDLE in, HANDLE process, bool& ended) {
  for (int waited = 0; waited < 20000; ++waited) {
    DWORD waiting = 1;
    GetNumberOfConsoleInputEvents(in, &waiting);
    if (waiting == 0) {
      return true;
    }
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
      ended = true;
      return false;
    }
    Sleep(1);
  }
  return false;
}

// The program itself, started on this console, with each key put in as
// its key event and each frame taken once the program waits again.
Played play_process(const char* program, const std::vector<Key>& keys) {
  Played run;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode_before = 0;
  GetConsoleMode(in, &mode_before);
  std::string command = std::string("\"") + program + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program, command.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    run.faults.push_back("the program does not start");
    return run;
  }
  auto put = [&](const INPUT_RECORD* records, DWORD count) {
    DWORD written = 0;
    if (!WriteConsoleInputW(in, records, count, &written) || written != count) {
      run.faults.push_back("WriteConsoleInputW failed");
    }
  };
  // A release alone is no key: once it is taken, the first screen shows.
  INPUT_RECORD release{};
  release.EventType = KEY_EVENT;
  put(&release, 1);
  bool ended = false;
  if (!taken(in, process.hProcess, ended)) {
    run.faults.push_back("the program never waited for a key");
  } else {
    run.frames.push_back(screen_frame(out, run.faults));
  }
  for (size_t i = 0; i < keys.size() && !ended && run.faults.empty(); ++i) {
    KEY_EVENT_RECORD event;
    if (!event_for(keys[i], event)) {
      run.faults.push_back("no key event gives key " + std::to_string(i + 1));
      break;
    }
    INPUT_RECORD records[2];
    records[0].EventType = KEY_EVENT;
    records[0].Event.KeyEvent = event;
    records[1] = records[0];
    records[1].Event.KeyEvent.bKeyDown = FALSE;
    put(records, 2);
    if (taken(in, process.hProcess, ended)) {
      run.frames.push_back(screen_frame(out, run.faults));
    } else if (!ended) {
      run.faults.push_back("key " + std::to_string(i + 1) + " was not taken");
    }
  }
  if (ended) {
    // The screen it ended on, and the console as it gave it back.
    run.quit = true;
    run.frames.push_back(screen_frame(out, run.faults));
    DWORD mode_after = 0;
    GetConsoleMode(in, &mode_after);
    if (mode_after != mode_before) {
      run.faults.push_back("the program left another input mode");
    }
  } else {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 5000);
    SetConsoleMode(in, mode_before);
  }
  FlushConsoleInputBuffer(in);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

std::string result_json(const char* end,
                        int as_they_stand,
                        int repeated,
                        int columns,
                        int rows,
                        const std::vector<std::string>& faults,
                        const std::vector<Frame>& frames) {
  std::string out = std::string("{\"end\":\"") + end +
                    "\",\"as_they_stand\":" + std::to_string(as_they_stand) +
                    ",\"repeated\":" + std::to_string(repeated) +
                    ",\"window\":[" + std::to_string(columns) + "," +
                    std::to_string(rows) + "],\"faults\":[";
  for (size_t i = 0; i < faults.size(); ++i) {
    out += (i ? ",\"" : "\"") + faults[i] + "\"";
  }
  out += "],\"frames\":[";
  for (size_t i = 0; i < frames.size(); ++i) {
    out += (i ? "," : "") + frame_json(frames[i]);
  }
  return out + "]}\n";
}

bool write_result(const char* path, const std::string& json) {
  std::ofstream result(path, std::ios::binary);
  result << json;
  return static_cast<bool>(result.flush());
}

}  // namespace

int main(int argc, char** argv) {
  const bool as_process = argc == 5 && std::string(argv[1]) == "--process";
  if (as_process) {
    ++argv;
    --argc;
  }
  if (argc != 4) {
    return fail("usage: scenario_player [--process] PROGRAM.EXE KEYS OUT.JSON");
  }
  std::ifstream program_file(argv[1], std::ios::binary);
  std::vector<uint8_t> program((std::istreambuf_iterator<char>(program_file)),
                               {});
  std::string bytes(program.begin(), program.end());
  size_t at = bytes.find(kMagic);
  if (at == std::string::npos || program.size() - at < kImageSize) {
    return fail(std::string(argv[1]) + " holds no document image");
  }
  std::vector<uint8_t> image(
      program.begin() + static_cast<long>(at),
      program.begin() + static_cast<long>(at) + static_cast<long>(kImageSize));
  std::vector<Key> keys;
  std::vector<WCHAR> typed;
  std::ifstream key_file(argv[2]);
  for (std::string line; std::getline(key_file, line);) {
    std::istringstream fields(line);
    unsigned s = 0;
    unsigned c = 0;
    unsigned u = 0;
    if (!(fields >> std::hex >> s >> c)) {
      continue;
    }
    fields >> std::hex >> u;
    keys.push_back(Key{static_cast<uint8_t>(s), static_cast<uint8_t>(c)});
    typed.push_back(static_cast<WCHAR>(u));
  }

  if (as_process) {
    Played run = play_process(argv[1], keys);
    return write_result(argv[3],
                        result_json(run.quit ? "quit" : "keys_used_up", 0, 0, 0,
                                    0, run.faults, run.frames))
               ? 0
               : 1;
  }

  DWORD mode_before = 0;
  GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode_before);
  PlayerConsole console(keys, typed);
  if (!console.ok()) {
    return fail(console.error());
  }
  console.mark_window();
  WindowsFiles files(title_row_text(image.data() + kTitleRowAddress,
                                    static_cast<size_t>(kTitleWidth)));
  DosOnConsole<WindowsFiles, PlayerConsole> dos{files, console};
  Viewer<PlayerConsole, decltype(dos)> viewer(console, dos,
                                              DocumentImage{image.data()});
  console.view = &viewer.view;
  Exit exit = run_viewer(viewer);
  // A run that Esc ended: the screen it ended on, before the console is
  // given back.
  const bool quit = exit == Exit::quit;
  if (quit) {
    console.show();
    console.take_frame();
  }
  console.finish();
  DWORD mode_after = 0;
  GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode_after);
  if (mode_after != mode_before) {
    char text[64];
    std::snprintf(text, sizeof text, "input mode %04lx after, %04lx before",
                  mode_after, mode_before);
    console.faults.push_back(text);
  }

  return write_result(
             argv[3],
             result_json(quit ? "quit" : "keys_used_up", console.as_they_stand,
                         console.repeated, console.window_columns,
                         console.window_rows, console.faults, console.frames))
             ? 0
             : 1;
}
