// The line editor fed any stream of keys: the line never longer than 255 characters, the editing
// position inside it, the screen cursor inside the print window.
#include "model/line_editor.h"

#include <cstdint>
#include <cstdlib>

#include "model/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zd::Screen screen;
  if (size >= 2) screen.placeCursor(1 + data[0] % 24, 1 + data[1] % 80);
  zd::LineEditor editor(screen);
  for (size_t i = 2; i + 1 < size; i += 2) {
    // Odd first bytes are extended keys, so both kinds come up often.
    zd::Key key = (data[i] & 1) ? zd::extendedKey(data[i + 1]) : zd::charKey(data[i + 1]);
    if (key == zd::Key{}) continue;
    auto outcome = editor.feed(key);
    int length = static_cast<int>(editor.line().size());
    if (length > zd::LineEditor::maxLength) std::abort();
    if (editor.position() < 0 || editor.position() > length) std::abort();
    if (screen.cursorRow() < 1 || screen.cursorRow() > zd::Screen::windowRows) std::abort();
    if (screen.cursorColumn() < 1 || screen.cursorColumn() > 81) std::abort();
    if (outcome != zd::LineEditor::Outcome::editing) break;
  }
  return 0;
}
