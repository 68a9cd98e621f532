/*
 * Turns the screen model into values for a console without calling one. A painter calls
 * PaintedScreen::update, which passes each cell through consoleCell and compares it with its
 * stored copy, then reads the rows of the returned bands back through row(). That stored copy is
 * the state kept between calls; the other functions work from their arguments alone.
 */
#include "wincon/paint.h"

#include <algorithm>

#include "model/cp437.h"

namespace zd::wincon {

namespace {

bool isBlankCode(uint8_t code) {
  return code == 0 || code == 32 || code == 255;
}

}  // namespace

std::array<uint32_t, 16> pcColorTable() {
  // The PC's colours as 0xRRGGBB, in the order of the attribute's colour numbers.
  constexpr std::array<uint32_t, 16> rgb{0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  std::array<uint32_t, 16> table{};
  // Red and blue trade places while green stays: entry 6, 0xAA5500, becomes 0x0055AA.
  for (size_t i = 0; i < rgb.size(); ++i)
    table[i] = ((rgb[i] & 0xFF) << 16) | (rgb[i] & 0xFF00) | ((rgb[i] >> 16) & 0xFF);
  return table;
}

ConsoleCell consoleCell(Cell cell) {
  char16_t glyph = cell.code == 0 ? u' ' : static_cast<char16_t>(cp437ToUnicode(cell.code));
  return {glyph, static_cast<uint16_t>(cell.color & 0x0F)};
}

std::vector<RowBand> PaintedScreen::update(const Screen& screen, int rowsShown) {
  std::vector<RowBand> bands;
  for (int row = 1; row <= rowsShown; ++row) {
    bool changed = !valid_;
    auto& painted = cells_[row - 1];
    // The loop runs on after the first difference, because row() later hands out the whole stored
    // row.
    for (int column = 1; column <= Screen::columns; ++column) {
      ConsoleCell now = consoleCell(screen.cell(row, column));
      if (painted[column - 1] != now) {
        painted[column - 1] = now;
        changed = true;
      }
    }
    if (!changed) continue;
    if (!bands.empty() && bands.back().last == row - 1)
      bands.back().last = row;
    else
      bands.push_back({row, row});
  }
  // Set even when row 25 was left out, so going from 24 to 25 rows needs invalidate() first, or
  // row 25 is compared with an outdated copy.
  valid_ = true;
  return bands;
}

ConsoleGeometry plannedGeometry(const ConsoleGeometry& now, int largestColumns, int largestRows) {
  ConsoleGeometry plan = now;
  plan.bufferColumns = std::max(now.bufferColumns, Screen::columns);
  plan.bufferRows = std::max(now.bufferRows, Screen::rows);
  // The inner minimum limits growth and the outer maximum prevents shrinking: 60 columns with a
  // largest of 70 gives 70, while 132 stays 132.
  plan.windowColumns =
      std::max(now.windowColumns, std::min({Screen::columns, largestColumns, plan.bufferColumns}));
  plan.windowRows =
      std::max(now.windowRows, std::min({Screen::rows, largestRows, plan.bufferRows}));
  // A window grown past the buffer's edge moves back inside it.
  plan.windowLeft = std::min(now.windowLeft, plan.bufferColumns - plan.windowColumns);
  plan.windowTop = std::min(now.windowTop, plan.bufferRows - plan.windowRows);
  return plan;
}

std::vector<std::string> tooSmallNotice(int windowColumns, int windowRows) {
  std::string text = "This window is " + std::to_string(windowColumns) + " columns by " +
                     std::to_string(windowRows) + " rows. Please make it at least " +
                     std::to_string(minimumColumns) + " columns wide and " +
                     std::to_string(minimumRows) + " rows high to go on. Ctrl-C ends the program.";
  std::vector<std::string> lines;
  // Must come before the casts to size_t, which would turn a negative width into a huge one.
  if (windowColumns <= 0 || windowRows <= 0) return lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    start = end + 1;
    if (!lines.empty() &&
        lines.back().size() + 1 + word.size() <= static_cast<size_t>(windowColumns)) {
      lines.back() += ' ' + word;
      continue;
    }
    // Checked only when a word needs a new line, so the last permitted line is still filled.
    if (static_cast<int>(lines.size()) == windowRows) break;
    lines.push_back(word.substr(0, static_cast<size_t>(windowColumns)));
  }
  return lines;
}

int lastTextRow(const Screen& screen, int rowsShown) {
  int last = 0;
  for (int row = rowsShown; row >= 1 && last == 0; --row)
    for (int column = 1; column <= Screen::columns; ++column)
      if (!isBlankCode(screen.cell(row, column).code)) {
        last = row;
        break;
      }
  // A cursor on row 9 counts as 8, so what follows can start on the cursor's own row.
  return std::max(last, std::min(screen.cursorRow() - 1, rowsShown));
}

}  // namespace zd::wincon
