#pragma once
// The PC text screen as a model in memory: 25 rows by 80 columns of cells, a cursor, a current
// colour and the print window of rows 1 to 24. Every rule about where characters land lives
// here. The model never draws: front ends read it.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "model/failure.h"

namespace zd {

struct Cell {
  uint8_t code = 32;
  uint8_t color = 7;  // foreground 0 to 15 on black
  friend bool operator==(Cell, Cell) = default;
};

class Screen {
 public:
  static constexpr int rows = 25;
  static constexpr int columns = 80;
  static constexpr int windowRows = 24;  // printing, scrolling and clearing touch rows 1-24 only

  const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  int cursorRow() const { return row_; }
  // 1 to 81; 81 is the pending-wrap state after a character was written into column 80 (the
  // visible cursor then stays on column 80).
  int cursorColumn() const { return column_; }
  int color() const { return color_; }

  // 0 to 15 (16 to 31 blink: shown as 0 to 15); anything else fails with code 5.
  void setColor(int foreground);
  // Rows 1 to 24 become blanks in the current colour; cursor to 1,1. Tells the clear listener
  // first.
  void clearWindow();
  // All 25 rows cleared, cursor to 1,1 (a display-mode switch). Tells the clear listener first.
  void clearAll();
  // Row 1-24, column 1-80; anything else fails with code 5.
  void placeCursor(int row, int column);
  // Moves the cursor without validation, kept inside rows 1-24 and columns 1-81 (81 only as the
  // pending wrap). For the line editor, which must put the cursor back into the pending wrap.
  void moveCursor(int row, int column);
  // Prints one character: the pending wrap, the control codes, the glyph, the cursor advance.
  void putChar(uint8_t code);
  // Writes any code as its glyph (no control codes) with the pending wrap and the advance.
  void putGlyph(uint8_t code);
  void putText(std::string_view text);  // putChar for each character, no fit rule
  void lineEnd();                       // to column 1 of the next row, scrolling on row 24
  // printText's fit rule: a line end first when the item does not fit the rest of the row and
  // the cursor is not in column 1.
  void fit(int length);
  void ringBell() { ++bells_; }

  // Every bell rung so far. A front end rings the ones rung since it last looked, so showing
  // the screen never changes it.
  int bellsRung() const { return bells_; }
  // Called before the window (or the whole screen) is cleared, with the contents as they are.
  void setClearListener(std::function<void(const Screen&)> listener) {
    clearListener_ = std::move(listener);
  }

 private:
  void scrollWindow();

  std::array<std::array<Cell, columns>, rows> cells_{};
  int row_ = 1;
  int column_ = 1;  // invariant: 1 <= column_ <= 81; 81 only right after writing column 80
  int color_ = 7;
  int bells_ = 0;
  std::function<void(const Screen&)> clearListener_;
};

}  // namespace zd
