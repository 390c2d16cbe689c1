// SPDX-License-Identifier: MIT
#include "platform/windows/windows_console.h"

#include <windows.h>

#include <utility>

#include "platform/windows/console_key.h"
#include "text/cp437.h"

namespace docview {
namespace {

static_assert(key_state::kRightAlt == RIGHT_ALT_PRESSED);
static_assert(key_state::kLeftAlt == LEFT_ALT_PRESSED);
static_assert(key_state::kRightCtrl == RIGHT_CTRL_PRESSED);
static_assert(key_state::kLeftCtrl == LEFT_CTRL_PRESSED);
static_assert(key_state::kShift == SHIFT_PRESSED);
static_assert(key_state::kNumLock == NUMLOCK_ON);
static_assert(key_state::kEnhanced == ENHANCED_KEY);
static_assert(kVirtualKeyAlt == VK_MENU);

// What Ctrl+C needs to give the console back, set while the console is
// taken over. The handler runs on a thread of its own, so it touches
// nothing else.
struct Restore {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD input_mode = 0;
  volatile LONG active = 0;  // taken by whoever gives the console back
};
Restore g_restore;

// Leaves the cursor below the page's last text row, where the shell's
// prompt goes, and puts back the input mode.
void give_back(const Restore& r) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(r.output, &info)) {
    COORD at{info.srWindow.Left,
             static_cast<SHORT>(info.srWindow.Top + kLastRow)};
    if (at.Y > info.srWindow.Bottom) {
      at.Y = info.srWindow.Bottom;
    }
    SetConsoleCursorPosition(r.output, at);
  }
  SetConsoleMode(r.input, r.input_mode);
}

// Ctrl+C and Ctrl+Break end the program with the status the system's own
// handler gives, with the console given back first. TerminateProcess, not
// ExitProcess: a print worker stuck in the system's loader holds the lock
// that ExitProcess would wait for.
BOOL WINAPI on_break(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    return FALSE;
  }
  if (InterlockedExchange(&g_restore.active, 0) != 0) {
    give_back(g_restore);
  }
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

WCHAR glyph(uint8_t b) {
  // A zero byte is a blank (a console shows U+0000 as a question mark).
  return b == 0 ? L' ' : static_cast<WCHAR>(kCp437Glyphs[b]);
}

}  // namespace

int16_t console_typed_byte(wchar_t c) {
  // Enter, Esc, Backspace and the other controls type no text: their keys
  // are known by scan code.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
    return kTypedNothing;
  }
  std::optional<uint8_t> b = cp437_from_unicode(c);
  return b ? static_cast<int16_t>(*b) : kTypedNotCp437;
}

std::string window_size_notice(const std::string& program,
                               int columns,
                               int rows) {
  return program + " needs a console window of 80x25 or more; this one is " +
         std::to_string(columns) + "x" + std::to_string(rows);
}

WindowsConsole::WindowsConsole(std::string program)
    : program_(std::move(program)) {
  // The console itself, whatever standard input and output are.
  input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  output_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (input_ == INVALID_HANDLE_VALUE || output_ == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(input_, &mode) ||
      !GetConsoleScreenBufferInfo(output_, &info)) {
    error_ = "there is no console to show the document in";
    return;
  }
  g_restore.input = input_;
  g_restore.output = output_;
  g_restore.input_mode = mode;
  // Keys one at a time, unechoed; no mouse selection that would freeze
  // the program (quick edit), no escape sequences for keys (virtual
  // terminal input). Processed input keeps Ctrl+C a break, not the C key
  // (Cont). Window events tell of a new size.
  DWORD ours =
      ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
  g_restore.active = 1;
  SetConsoleCtrlHandler(on_break, TRUE);
  if (!SetConsoleMode(input_, ours)) {
    g_restore.active = 0;
    SetConsoleCtrlHandler(on_break, FALSE);
    error_ = "the console's input cannot be set up for keys";
    return;
  }
  ok_ = true;
}

WindowsConsole::~WindowsConsole() {
  close();
  if (input_ != INVALID_HANDLE_VALUE && input_ != nullptr) {
    CloseHandle(input_);
  }
  if (output_ != INVALID_HANDLE_VALUE && output_ != nullptr) {
    CloseHandle(output_);
  }
}

void WindowsConsole::show() {
  if (!ok_) {
    return;
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output_, &info)) {
    return;
  }
  const SMALL_RECT& window = info.srWindow;
  const int columns = window.Right - window.Left + 1;
  const int rows = window.Bottom - window.Top + 1;
  too_small_ = columns < kColumns || rows < kRows;
  // A window larger than the screen is blanked around it once, and again
  // when it changes, so nothing from before shows beside the page.
  const bool moved =
      window.Left != shown_window_[0] || window.Top != shown_window_[1] ||
      window.Right != shown_window_[2] || window.Bottom != shown_window_[3];
  if (moved && !too_small_ && (columns > kColumns || rows > kRows)) {
    for (int r = 0; r < rows; ++r) {
      DWORD written = 0;
      COORD at{window.Left, static_cast<SHORT>(window.Top + r)};
      FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(columns),
                                  at, &written);
      FillConsoleOutputAttribute(output_, kGreyOnBlack,
                                 static_cast<DWORD>(columns), at, &written);
    }
  }
  shown_window_[0] = window.Left;
  shown_window_[1] = window.Top;
  shown_window_[2] = window.Right;
  shown_window_[3] = window.Bottom;
  if (too_small_) {
    if (columns <= 0 || rows <= 0) {
      return;
    }
    // The notice, wrapped to the window, over a blanked window.
    const std::string notice = window_size_notice(program_, columns, rows);
    const int cells = columns * rows;
    const int used = static_cast<int>(notice.size()) < cells
                         ? static_cast<int>(notice.size())
                         : cells - 1;
    std::wstring text(static_cast<size_t>(cells), L' ');
    for (int i = 0; i < used; ++i) {
      text[static_cast<size_t>(i)] = static_cast<WCHAR>(
          static_cast<unsigned char>(notice[static_cast<size_t>(i)]));
    }
    for (int r = 0; r < rows; ++r) {
      DWORD written = 0;
      COORD at{window.Left, static_cast<SHORT>(window.Top + r)};
      WriteConsoleOutputCharacterW(
          output_, text.data() + static_cast<size_t>(r * columns),
          static_cast<DWORD>(columns), at, &written);
      FillConsoleOutputAttribute(output_, kGreyOnBlack,
                                 static_cast<DWORD>(columns), at, &written);
    }
    SetConsoleCursorPosition(
        output_, COORD{static_cast<SHORT>(window.Left + used % columns),
                       static_cast<SHORT>(window.Top + used / columns)});
    return;
  }
  CHAR_INFO grid[kRows * kColumns];
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      CHAR_INFO& out = grid[r * kColumns + c];
      out.Char.UnicodeChar = glyph(cells_[r][c].ch);
      // The console's attribute bits are the PC's, blink bit and all.
      out.Attributes = cells_[r][c].attr;
    }
  }
  SMALL_RECT area{window.Left, window.Top,
                  static_cast<SHORT>(window.Left + kColumns - 1),
                  static_cast<SHORT>(window.Top + kRows - 1)};
  WriteConsoleOutputW(output_, grid, COORD{kColumns, kRows}, COORD{0, 0},
                      &area);
  SetConsoleCursorPosition(
      output_, COORD{static_cast<SHORT>(window.Left + cursor_.column),
                     static_cast<SHORT>(window.Top + cursor_.row)});
}

Key WindowsConsole::next_event() {
  INPUT_RECORD record;
  DWORD count = 0;
  if (!ReadConsoleInputW(input_, &record, 1, &count) || count == 0) {
    closed_ = true;
    return kInputClosedKey;
  }
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    show();
    return kNoKey;
  }
  if (record.EventType != KEY_EVENT) {
    return kNoKey;
  }
  const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
  ConsoleKeyEvent event{k.bKeyDown != 0, k.wVirtualKeyCode,
                        static_cast<uint8_t>(k.wVirtualScanCode),
                        k.dwControlKeyState,
                        console_typed_byte(k.uChar.UnicodeChar)};
  Key key = console_key(event);
  if (key != kNoKey && event.down && k.wRepeatCount > 1) {
    repeat_key_ = key;
    repeats_left_ = k.wRepeatCount - 1u;
  }
  return key;
}

Key WindowsConsole::read_key() {
  if (closed_ || !ok_) {
    return kInputClosedKey;
  }
  show();
  for (;;) {
    Key key = kNoKey;
    if (repeats_left_ > 0) {
      --repeats_left_;
      key = repeat_key_;
    } else {
      key = next_event();
    }
    if (key == kInputClosedKey) {
      return key;
    }
    // Behind the size notice only Esc works, so there is a way out.
    if (key == kNoKey || (too_small_ && key.scan != scan::kEsc)) {
      continue;
    }
    return key;
  }
}

void WindowsConsole::finish() {
  if (!ok_ || closed_) {
    return;
  }
  show();
  close();
}

void WindowsConsole::close() {
  if (!ok_ || InterlockedExchange(&g_restore.active, 0) == 0) {
    return;
  }
  give_back(g_restore);
  SetConsoleCtrlHandler(on_break, FALSE);
  closed_ = true;
}

}  // namespace docview
