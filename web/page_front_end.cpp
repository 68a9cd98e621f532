#include "web/page_front_end.h"

#include <emscripten.h>

#include "model/cp437.h"

// Calls into the page (web/page.js), which keeps the widget and the queue of key events.
// clang-format off
EM_JS(void, zdPageDraw, (const char* frame, const char* text, int bells), {
  Module.zdDraw(UTF8ToString(frame), UTF8ToString(text), bells);
});
// One key event's bytes into buffer; -1 when none is waiting.
EM_JS(int, zdPageTakeKey, (uint8_t* buffer, int capacity), {
  return Module.zdTakeKey(HEAPU8.subarray(buffer, buffer + capacity));
});
EM_JS(void, zdPageDropKeys, (), { Module.zdDropKeys(); });
// clang-format on

namespace zd {

namespace {

// The widget's colour index of each PC colour: the PC numbers blue 1 and red 4 the other way
// round from the terminal's colour order.
constexpr int widgetColor[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Often enough to follow the dialogue between keys, rarely enough that printing a screen
// character by character does not redraw it each time.
constexpr double redrawInterval = 50;
constexpr unsigned keyPollMilliseconds = 10;

}  // namespace

std::string pageFrame(const Screen& screen) {
  std::string out;
  out.reserve(Screen::rows * (Screen::columns * 2 + 16));
  out += "\x1b[0m";
  for (int row = 1; row <= Screen::rows; ++row) {
    out += "\x1b[" + std::to_string(row) + ";1H";
    int color = -1;
    for (int column = 1; column <= Screen::columns; ++column) {
      const Cell& cell = screen.cell(row, column);
      if (cell.color != color) {
        color = cell.color;
        int index = widgetColor[color & 15];
        out += "\x1b[" + std::to_string(index < 8 ? 30 + index : 90 + index - 8) + "m";
      }
      if (cell.code >= 32 && cell.code < 127)
        out += static_cast<char>(cell.code);
      else
        appendUtf8(out, cell.code);
    }
  }
  int column = screen.cursorColumn() > Screen::columns ? Screen::columns : screen.cursorColumn();
  out += "\x1b[0m\x1b[" + std::to_string(screen.cursorRow()) + ";" + std::to_string(column) + "H";
  return out;
}

std::string pageText(const Screen& screen) {
  std::string text;
  for (int row = 1; row <= Screen::rows; ++row) {
    if (row > 1) text += '\n';
    for (int column = 1; column <= Screen::columns; ++column) {
      uint8_t code = screen.cell(row, column).code;
      if (code >= 32 && code < 127)
        text += static_cast<char>(code);
      else
        appendUtf8(text, code);
    }
  }
  return text;
}

void PageFrontEnd::draw(const Screen& screen) {
  zdPageDraw(pageFrame(screen).c_str(), pageText(screen).c_str(), screen.bellsRung() - bellsShown_);
  bellsShown_ = screen.bellsRung();
  lastDrawn_ = emscripten_get_now();
}

void PageFrontEnd::show(const Screen& screen) {
  if (emscripten_get_now() - lastDrawn_ >= redrawInterval) draw(screen);
}

Key PageFrontEnd::waitKey(const Screen& screen) {
  draw(screen);
  for (;;) {
    if (std::optional<KeyInput> input = decoder_.next()) {
      if (input->kind == KeyInput::pressed) return input->key;
      continue;  // a character the code page lacks: no key
    }
    uint8_t bytes[64];
    int count = zdPageTakeKey(bytes, sizeof bytes);
    if (count < 0) {
      emscripten_sleep(keyPollMilliseconds);
      continue;
    }
    for (int i = 0; i < count; ++i) decoder_.feed(bytes[i]);
    // A key event is whole: what it left pending (a lone ESC) is complete now, as the escape
    // delay makes it complete on a terminal.
    decoder_.finish();
  }
}

void PageFrontEnd::discardTypedAhead() {
  zdPageDropKeys();
  decoder_.dropDecoded();
}

void PageFrontEnd::finish(const Screen& screen) {
  draw(screen);
}

}  // namespace zd
