#include "wincon/wincon.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include "model/interruption.h"
#include "wincon/key_events.h"

namespace zd {

static_assert(wincon::vk::cancel == VK_CANCEL && wincon::vk::back == VK_BACK &&
              wincon::vk::pageUp == VK_PRIOR && wincon::vk::pageDown == VK_NEXT &&
              wincon::vk::end == VK_END && wincon::vk::home == VK_HOME &&
              wincon::vk::left == VK_LEFT && wincon::vk::up == VK_UP &&
              wincon::vk::right == VK_RIGHT && wincon::vk::down == VK_DOWN &&
              wincon::vk::insert == VK_INSERT && wincon::vk::del == VK_DELETE &&
              wincon::vk::f1 == VK_F1 && wincon::vk::f12 == VK_F12 &&
              wincon::vk::packet == VK_PACKET);
static_assert(wincon::control::rightAlt == RIGHT_ALT_PRESSED &&
              wincon::control::leftAlt == LEFT_ALT_PRESSED &&
              wincon::control::rightCtrl == RIGHT_CTRL_PRESSED &&
              wincon::control::leftCtrl == LEFT_CTRL_PRESSED &&
              wincon::control::shift == SHIFT_PRESSED);

namespace {

// Windows has no SIGHUP; a closed console ends the run with its number, status 129, as a hang-up
// does on POSIX.
constexpr int hangUp = 1;
// The wait for the rest of an escape sequence, as the terminal's escape delay.
constexpr DWORD escapeDelayMs = 25;

// The control handler runs on a thread of its own that the system starts: it only notes what
// happened and wakes the key wait, which acts on it.
HANDLE wakeEvent = nullptr;
std::atomic<bool> breakPressed{false};
std::atomic<bool> ctrlCPressed{false};

BOOL WINAPI onControl(DWORD type) {
  switch (type) {
    case CTRL_BREAK_EVENT:
      // Ctrl-Break comes here even with processed input off.
      breakPressed = true;
      SetEvent(wakeEvent);
      return TRUE;
    case CTRL_C_EVENT:
      // With processed input off Windows reports Ctrl-C as a key event; wine's console reports
      // it here instead, and then only here. Either way it is the key 3.
      ctrlCPressed = true;
      SetEvent(wakeEvent);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      noteSignal(hangUp);
      SetEvent(wakeEvent);
      // Returning would end the process at once, before its files are abandoned and the
      // console restored; the process ends this thread when it exits (or the system does, after
      // its grace period).
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

// Installed once for the whole process and never removed: a console closed after the dialogue,
// while files are still written, must end the run the same way.
void installControlHandler() {
  static const bool installed = [] {
    wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return SetConsoleCtrlHandler(onControl, TRUE) != 0;
  }();
  (void)installed;
}

[[noreturn]] void notAConsole() {
  throw WrongSetting{"zidoduva: standard input and output must both be a console for the dialogue"};
}

}  // namespace

struct WinConsoleFrontEnd::Console {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  CONSOLE_SCREEN_BUFFER_INFOEX found{};
  CONSOLE_CURSOR_INFO cursor{};
  std::wstring title;
  bool titleFound = false;
  bool colorsSet = false;
};

namespace {

// Sets the colour table and default attribute, leaving the buffer and window as they are.
// SetConsoleScreenBufferInfoEx takes the window's edges as one past it on some consoles and as
// the edges themselves on others, so whatever it did to the window is undone afterwards.
void setColors(HANDLE output, const COLORREF (&table)[16], WORD attributes) {
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  if (!GetConsoleScreenBufferInfoEx(output, &info)) return;
  SMALL_RECT window = info.srWindow;
  for (int i = 0; i < 16; ++i) info.ColorTable[i] = table[i];
  info.wAttributes = attributes;
  if (!SetConsoleScreenBufferInfoEx(output, &info)) return;
  CONSOLE_SCREEN_BUFFER_INFO after{};
  if (GetConsoleScreenBufferInfo(output, &after) &&
      (after.srWindow.Right != window.Right || after.srWindow.Bottom != window.Bottom ||
       after.srWindow.Left != window.Left || after.srWindow.Top != window.Top))
    SetConsoleWindowInfo(output, TRUE, &window);
}

}  // namespace

WinConsoleFrontEnd::WinConsoleFrontEnd() : console_(std::make_unique<Console>()) {
  Console& c = *console_;
  c.input = GetStdHandle(STD_INPUT_HANDLE);
  c.output = GetStdHandle(STD_OUTPUT_HANDLE);
  c.found.cbSize = sizeof c.found;
  if (!GetConsoleMode(c.input, &c.inputMode) || !GetConsoleMode(c.output, &c.outputMode) ||
      !GetConsoleScreenBufferInfoEx(c.output, &c.found))
    notAConsole();
  GetConsoleCursorInfo(c.output, &c.cursor);
  std::vector<wchar_t> title(1024);
  DWORD length = GetConsoleTitleW(title.data(), static_cast<DWORD>(title.size()));
  c.titleFound = length > 0 || GetLastError() == ERROR_SUCCESS;
  c.title.assign(title.data(), length);
  installControlHandler();

  // Keys as events with their virtual key codes: no line editing or echo by the console, Ctrl-C
  // as a key, no mouse, and the window's size changes reported.
  DWORD inputMode =
      (c.inputMode | ENABLE_WINDOW_INPUT) &
      ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                          ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
  SetConsoleMode(c.input, inputMode);

  COLORREF table[16];
  auto pc = wincon::pcColorTable();
  for (int i = 0; i < 16; ++i) table[i] = pc[static_cast<size_t>(i)];
  setColors(c.output, table, 7);
  c.colorsSet = true;

  wincon::ConsoleGeometry now;
  now.bufferColumns = c.found.dwSize.X;
  now.bufferRows = c.found.dwSize.Y;
  now.windowLeft = c.found.srWindow.Left;
  now.windowTop = c.found.srWindow.Top;
  now.windowColumns = c.found.srWindow.Right - c.found.srWindow.Left + 1;
  now.windowRows = c.found.srWindow.Bottom - c.found.srWindow.Top + 1;
  COORD largest = GetLargestConsoleWindowSize(c.output);
  wincon::ConsoleGeometry plan =
      wincon::plannedGeometry(now, largest.X > 0 ? largest.X : now.windowColumns,
                              largest.Y > 0 ? largest.Y : now.windowRows);
  if (plan.bufferColumns != now.bufferColumns || plan.bufferRows != now.bufferRows)
    SetConsoleScreenBufferSize(c.output, COORD{static_cast<SHORT>(plan.bufferColumns),
                                               static_cast<SHORT>(plan.bufferRows)});
  if (plan.windowColumns != now.windowColumns || plan.windowRows != now.windowRows) {
    SMALL_RECT window{static_cast<SHORT>(plan.windowLeft), static_cast<SHORT>(plan.windowTop),
                      static_cast<SHORT>(plan.windowLeft + plan.windowColumns - 1),
                      static_cast<SHORT>(plan.windowTop + plan.windowRows - 1)};
    SetConsoleWindowInfo(c.output, TRUE, &window);
  }
  SetConsoleTitleW(L"zidoduva");
  CONSOLE_CURSOR_INFO visible = c.cursor;
  visible.bVisible = TRUE;
  if (visible.dwSize == 0) visible.dwSize = 25;
  SetConsoleCursorInfo(c.output, &visible);
  measure();
  // What stood in the window before is not the dialogue's: the first show paints every row.
  painted_.invalidate();
}

WinConsoleFrontEnd::~WinConsoleFrontEnd() {
  end(nullptr);
}

void WinConsoleFrontEnd::measure() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console_->output, &info)) return;
  int left = info.srWindow.Left, top = info.srWindow.Top;
  int columns = info.srWindow.Right - left + 1, rows = info.srWindow.Bottom - top + 1;
  if (left != windowLeft_ || top != windowTop_ || columns != windowColumns_ ||
      rows != windowRows_) {
    windowLeft_ = left;
    windowTop_ = top;
    windowColumns_ = columns;
    windowRows_ = rows;
    painted_.invalidate();
    noticeShown_ = false;
    cursorRow_ = cursorColumn_ = -1;
  }
}

void WinConsoleFrontEnd::placeCursor(int row, int column) {
  SetConsoleCursorPosition(console_->output, COORD{static_cast<SHORT>(windowLeft_ + column - 1),
                                                   static_cast<SHORT>(windowTop_ + row - 1)});
}

void WinConsoleFrontEnd::showNotice() {
  if (noticeShown_) return;
  HANDLE output = console_->output;
  DWORD done = 0;
  for (int row = 0; row < windowRows_; ++row) {
    COORD at{static_cast<SHORT>(windowLeft_), static_cast<SHORT>(windowTop_ + row)};
    FillConsoleOutputCharacterW(output, L' ', static_cast<DWORD>(windowColumns_), at, &done);
    FillConsoleOutputAttribute(output, 7, static_cast<DWORD>(windowColumns_), at, &done);
  }
  std::vector<std::string> lines = wincon::tooSmallNotice(windowColumns_, windowRows_);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::wstring text(lines[i].begin(), lines[i].end());
    WriteConsoleOutputCharacterW(
        output, text.c_str(), static_cast<DWORD>(text.size()),
        COORD{static_cast<SHORT>(windowLeft_), static_cast<SHORT>(windowTop_ + i)}, &done);
  }
  placeCursor(1, 1);
  noticeShown_ = true;
  painted_.invalidate();
  cursorRow_ = cursorColumn_ = -1;
}

void WinConsoleFrontEnd::ring(int bells) {
  if (bells <= 0) return;
  DWORD done = 0;
  WriteConsoleW(console_->output, L"\a", 1, &done, nullptr);
}

void WinConsoleFrontEnd::show(const Screen& screen) {
  if (ended_) return;
  int bells = screen.bellsRung() - bellsShown_;
  bellsShown_ = screen.bellsRung();
  measure();
  if (wincon::tooSmall(windowColumns_, windowRows_)) {
    showNotice();
  } else {
    noticeShown_ = false;
    int shown = wincon::rowsShown(windowRows_);
    std::vector<wincon::RowBand> bands = painted_.update(screen, shown);
    std::vector<CHAR_INFO> cells;
    for (const wincon::RowBand& band : bands) {
      int count = band.last - band.first + 1;
      cells.resize(static_cast<size_t>(count) * Screen::columns);
      for (int row = band.first; row <= band.last; ++row) {
        const auto& painted = painted_.row(row);
        for (int column = 0; column < Screen::columns; ++column) {
          CHAR_INFO& cell =
              cells[static_cast<size_t>((row - band.first) * Screen::columns + column)];
          cell.Char.UnicodeChar = static_cast<WCHAR>(painted[static_cast<size_t>(column)].glyph);
          cell.Attributes = painted[static_cast<size_t>(column)].attribute;
        }
      }
      SMALL_RECT area{static_cast<SHORT>(windowLeft_),
                      static_cast<SHORT>(windowTop_ + band.first - 1),
                      static_cast<SHORT>(windowLeft_ + Screen::columns - 1),
                      static_cast<SHORT>(windowTop_ + band.last - 1)};
      WriteConsoleOutputW(console_->output, cells.data(),
                          COORD{static_cast<SHORT>(Screen::columns), static_cast<SHORT>(count)},
                          COORD{0, 0}, &area);
    }
    // Column 81 is the pending wrap: the cursor stays on column 80.
    int row = std::min(screen.cursorRow(), shown);
    int column = std::min(screen.cursorColumn(), Screen::columns);
    if (!bands.empty() || row != cursorRow_ || column != cursorColumn_) {
      placeCursor(row, column);
      cursorRow_ = row;
      cursorColumn_ = column;
    }
  }
  ring(bells);
}

void WinConsoleFrontEnd::finishDecoder() {
  decoder_.finish();
  decoderFed_ = false;
  takeDecoded();
}

void WinConsoleFrontEnd::takeDecoded() {
  while (std::optional<KeyInput> input = decoder_.next()) {
    if (input->kind == KeyInput::pressed)
      ready_.push_back(input->key);
    else
      ring(1);  // an invalid byte, or a character without a code page 437 code
  }
}

void WinConsoleFrontEnd::readEvents(const Screen& screen) {
  HANDLE handles[2] = {console_->input, wakeEvent};
  DWORD waited = WaitForMultipleObjects(2, handles, FALSE, decoderFed_ ? escapeDelayMs : INFINITE);
  if (waited == WAIT_TIMEOUT) {
    // Nothing followed what the decoder holds: a lone ESC is the Esc key.
    finishDecoder();
    return;
  }
  if (waited == WAIT_OBJECT_0 + 1) {
    // The control handler noted something.
    if (ctrlCPressed.exchange(false)) {
      if (decoderFed_) finishDecoder();
      ready_.push_back(ctrlCKey);
    }
    return;
  }
  if (waited != WAIT_OBJECT_0) throw InputEnded{InputEnded::Cause::terminalEnded};
  INPUT_RECORD records[64];
  DWORD count = 0;
  if (!ReadConsoleInputW(console_->input, records, 64, &count))
    throw InputEnded{InputEnded::Cause::terminalEnded};
  for (DWORD i = 0; i < count; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      show(screen);
      continue;
    }
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
    wincon::KeyMeaning meaning = wincon::meaningOf(
        {event.bKeyDown != 0, event.wVirtualKeyCode, event.wVirtualScanCode,
         static_cast<char16_t>(event.uChar.UnicodeChar), event.dwControlKeyState});
    int repeats = std::max<int>(1, event.wRepeatCount);
    switch (meaning.kind) {
      case wincon::KeyMeaning::ignored:
        break;
      case wincon::KeyMeaning::pressed:
        if (decoderFed_) finishDecoder();
        for (int n = 0; n < repeats; ++n) ready_.push_back(meaning.key);
        break;
      case wincon::KeyMeaning::breakKey:
        if (readingLine_) ready_.push_back(ctrlCKey);
        break;
      case wincon::KeyMeaning::refused:
        ring(1);
        break;
      case wincon::KeyMeaning::forDecoder:
        wincon::feedCharacter(decoder_, meaning.character);
        decoderFed_ = true;
        takeDecoded();
        break;
    }
  }
}

Key WinConsoleFrontEnd::waitKey(const Screen& screen) {
  if (ended_) throw InputEnded{InputEnded::Cause::terminalEnded};
  for (;;) {
    throwIfSignalled();
    bool small = wincon::tooSmall(windowColumns_, windowRows_);
    // Ctrl-Break is the break key while a line is read and nothing elsewhere.
    if (breakPressed.exchange(false) && readingLine_ && !small) return ctrlCKey;
    if (!ready_.empty()) {
      Key key = ready_.front();
      ready_.pop_front();
      // While the window is too small for the dialogue, Ctrl-C ends the run and what else is
      // typed goes nowhere.
      if (!small) return key;
      if (key == ctrlCKey) {
        noteSignal(SIGINT);
        throwIfSignalled();
      }
      continue;
    }
    readEvents(screen);
  }
}

void WinConsoleFrontEnd::discardTypedAhead() {
  if (ended_) return;
  FlushConsoleInputBuffer(console_->input);
  ready_.clear();
  decoder_ = KeyDecoder{KeySource::terminal};
  decoderFed_ = false;
  breakPressed = false;
  ctrlCPressed = false;
}

void WinConsoleFrontEnd::end(const Screen* lastScreen) {
  if (ended_) return;
  Console& c = *console_;
  if (lastScreen != nullptr) {
    show(*lastScreen);
    if (!wincon::tooSmall(windowColumns_, windowRows_)) {
      // What follows the program starts on the row below the last text.
      int below = wincon::lastTextRow(*lastScreen, wincon::rowsShown(windowRows_));
      DWORD done = 0;
      if (below < windowRows_) {
        placeCursor(below + 1, 1);
      } else {
        placeCursor(windowRows_, 1);
        WriteConsoleW(c.output, L"\r\n", 2, &done, nullptr);
      }
    }
  }
  ended_ = true;
  if (c.colorsSet) setColors(c.output, c.found.ColorTable, c.found.wAttributes);
  SetConsoleMode(c.input, c.inputMode);
  SetConsoleMode(c.output, c.outputMode);
  SetConsoleCursorInfo(c.output, &c.cursor);
  if (c.titleFound) SetConsoleTitleW(c.title.c_str());
}

}  // namespace zd
