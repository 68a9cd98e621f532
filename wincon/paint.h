#pragma once
// The pure part of showing the screen model in a Win32 console: the PC colour table, the
// attribute and character of each cell, which rows changed since they were last painted, the
// size the console is asked for and the notice for a console too small. No console calls here.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/screen.h"

namespace zd::wincon {

// The smallest console the dialogue runs in: row 25 is left out below 25 rows.
inline constexpr int minimumColumns = Screen::columns;
inline constexpr int minimumRows = Screen::windowRows;

// The console's 16-entry colour table holding the PC's colours, as COLORREF values
// (0x00BBGGRR): entry 6 is the PC's brown, not a dark yellow.
std::array<uint32_t, 16> pcColorTable();

// A cell as the console holds it (CHAR_INFO).
struct ConsoleCell {
  char16_t glyph = u' ';
  uint16_t attribute = 7;
  friend bool operator==(ConsoleCell, ConsoleCell) = default;
};

// The cell's PC attribute byte (its colour on black), which the console reads bit for bit the
// same way once its colour table holds the PC's colours; the code's glyph as its Unicode
// character, code 0 as a blank.
ConsoleCell consoleCell(Cell cell);

// Neighbouring rows, first to last (1 to 25), to be written in one call.
struct RowBand {
  int first;
  int last;
  friend bool operator==(RowBand, RowBand) = default;
};

// What the console shows, as this program painted it.
class PaintedScreen {
 public:
  // Everything is painted anew on the next update (a resize, a notice shown over the screen).
  void invalidate() { valid_ = false; }
  // The bands of rows 1 to rowsShown that differ from the model; they count as painted after.
  std::vector<RowBand> update(const Screen& screen, int rowsShown);
  const std::array<ConsoleCell, Screen::columns>& row(int row) const { return cells_[row - 1]; }

 private:
  std::array<std::array<ConsoleCell, Screen::columns>, Screen::rows> cells_{};
  bool valid_ = false;
};

// A console's buffer and window, in character cells.
struct ConsoleGeometry {
  int bufferColumns = 0;
  int bufferRows = 0;
  int windowLeft = 0;  // the window's top-left cell within the buffer, from 0
  int windowTop = 0;
  int windowColumns = 0;
  int windowRows = 0;
};

// What to ask of a console so that it shows 80 x 25, as far as largestColumns x largestRows (the
// largest window the display allows) lets it: the buffer grown, never shrunk, and the window
// grown within it. Equal to now when nothing needs asking.
ConsoleGeometry plannedGeometry(const ConsoleGeometry& now, int largestColumns, int largestRows);

// Rows the dialogue is shown in on a window of this many rows: 25, or 24 on a window of 24.
inline int rowsShown(int windowRows) {
  return windowRows > Screen::windowRows ? Screen::rows : Screen::windowRows;
}
inline bool tooSmall(int windowColumns, int windowRows) {
  return windowColumns < minimumColumns || windowRows < minimumRows;
}

// The notice shown while the window is too small, word-wrapped to its columns; the words that do
// not fit its rows are left out.
std::vector<std::string> tooSmallNotice(int windowColumns, int windowRows);

// The row (0 to rowsShown) below which the last screen's text ends, so that what follows the
// program starts under it: the last row holding a glyph, or the cursor's row when that is lower.
int lastTextRow(const Screen& screen, int rowsShown);

}  // namespace zd::wincon
