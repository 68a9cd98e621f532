#include "terminal/terminal_render.h"

#include "model/cp437.h"

namespace zd {

namespace {

bool isBlank(char32_t glyph) {
  return glyph == U' ' || glyph == U'\u00A0';
}

}  // namespace

int cursesColor(int pcColor) {
  // The PC palette orders blue, green and red the other way round from the ANSI one.
  static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return ansi[pcColor & 7] + (pcColor & 8);
}

Look lookOf(int pcColor, ColorMode mode) {
  pcColor &= 15;
  if (pcColor == 7) return {};  // the terminal's colour pair 0 is the normal colour
  switch (mode) {
    case ColorMode::full:
      return {pcColor + 1, false};
    case ColorMode::eight:
      return {(pcColor & 7) + 1, pcColor >= 8};
    case ColorMode::none:
      break;
  }
  return {0, pcColor != 7};
}

char32_t glyphOf(uint8_t code, bool utf8) {
  if (code == 0 || code == 32) return U' ';
  if (code > 32 && code < 127) return code;
  return utf8 ? cp437ToUnicode(code) : static_cast<char32_t>(cp437AsciiStandIn(code));
}

void DrawnScreen::invalidate() {
  for (auto& row : cells_) row.fill(DrawnCell{});
}

std::vector<DrawRun> DrawnScreen::update(const Screen& screen, int rowsShown, bool utf8) {
  std::vector<DrawRun> runs;
  for (int row = 1; row <= rowsShown && row <= Screen::rows; ++row) {
    std::array<DrawnCell, Screen::columns> wanted;
    for (int column = 1; column <= Screen::columns; ++column) {
      const Cell& cell = screen.cell(row, column);
      wanted[column - 1] = {glyphOf(cell.code, utf8), static_cast<uint8_t>(cell.color & 15)};
    }
    // Blanks take the colour of the characters around them when both sides agree.
    int previous = -1;  // colour of the last character before the blanks, -1 at the row start
    for (int column = 0; column < Screen::columns;) {
      if (!isBlank(wanted[column].glyph)) {
        previous = wanted[column].color;
        ++column;
        continue;
      }
      int end = column;
      while (end < Screen::columns && isBlank(wanted[end].glyph)) ++end;
      bool between = previous >= 0 && end < Screen::columns && wanted[end].color == previous;
      for (int c = column; c < end; ++c) wanted[c].color = between ? previous : 7;
      column = end;
    }
    auto& drawn = cells_[row - 1];
    for (int column = 0; column < Screen::columns;) {
      if (drawn[column] == wanted[column]) {
        ++column;
        continue;
      }
      DrawRun run{row, column + 1, 0, wanted[column].color, {}};
      while (column < Screen::columns && drawn[column] != wanted[column] &&
             wanted[column].color == run.color) {
        run.glyphs.push_back(wanted[column].glyph);
        drawn[column] = wanted[column];
        ++column;
      }
      run.length = static_cast<int>(run.glyphs.size());
      runs.push_back(std::move(run));
    }
  }
  return runs;
}

}  // namespace zd
