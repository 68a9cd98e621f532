#include "model/screen.h"

#include <algorithm>

#include "model/failure.h"

namespace zd {

void Screen::setColor(int foreground) {
  if (foreground < 0 || foreground > 31) fail(code::badArgument, step::colour);
  // The blinking colours 16 to 31 have no blink here; they keep their foreground.
  color_ = foreground & 15;
}

void Screen::clearWindow() {
  if (clearListener_) clearListener_(*this);
  for (int row = 0; row < windowRows; ++row) cells_[row].fill(Cell{32, uint8_t(color_)});
  moveCursor(1, 1);
}

void Screen::clearAll() {
  if (clearListener_) clearListener_(*this);
  for (auto& row : cells_) row.fill(Cell{32, uint8_t(color_)});
  moveCursor(1, 1);
}

void Screen::placeCursor(int row, int column) {
  if (row < 1 || row > windowRows || column < 1 || column > columns)
    fail(code::badArgument, step::cursor);
  moveCursor(row, column);
}

// Every cursor change goes through here, so the cursor can never leave the print window or pass
// the pending-wrap column.
void Screen::moveCursor(int row, int column) {
  row_ = std::clamp(row, 1, windowRows);
  column_ = std::clamp(column, 1, columns + 1);
}

void Screen::putGlyph(uint8_t code) {
  if (column_ > columns) lineEnd();
  cells_[row_ - 1][column_ - 1] = Cell{code, uint8_t(color_)};
  moveCursor(row_, column_ + 1);
}

void Screen::putChar(uint8_t code) {
  // The visible cursor of the pending wrap stands on column 80; cursor moves start from there.
  int column = std::min(column_, columns);
  switch (code) {
    case 7:
      ringBell();
      return;
    case 9:
      do putGlyph(32);
      while ((column_ - 1) % 8 != 0);
      return;
    case 10:
    case 13:
      lineEnd();
      return;
    case 11:
      moveCursor(1, 1);
      return;
    case 12:
      clearWindow();
      return;
    case 28:
      moveCursor(row_, std::min(column + 1, columns));
      return;
    case 29:
      moveCursor(row_, column - 1);
      return;
    case 30:
      moveCursor(row_ - 1, column);
      return;
    case 31:
      moveCursor(row_ + 1, column);
      return;
    case 127:
      putGlyph(32);
      return;
    default:
      putGlyph(code);
  }
}

void Screen::putText(std::string_view text) {
  for (char c : text) putChar(uint8_t(c));
}

void Screen::lineEnd() {
  if (row_ == windowRows) {
    scrollWindow();
    moveCursor(windowRows, 1);
  } else {
    moveCursor(row_ + 1, 1);
  }
}

void Screen::fit(int length) {
  if (length > columns + 1 - column_ && column_ != 1) lineEnd();
}

void Screen::scrollWindow() {
  std::copy(cells_.begin() + 1, cells_.begin() + windowRows, cells_.begin());
  cells_[windowRows - 1].fill(Cell{32, uint8_t(color_)});
}

}  // namespace zd
