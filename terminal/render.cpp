#include "terminal/render.h"

#include <array>
#include <limits>

#include "model/cp437.h"

namespace zd {

namespace {

bool isBlank(char32_t glyph) {
  return glyph == U' ' || glyph == U'\u00A0';
}

}  // namespace

ColorMode colorModeFor(int colors, bool direct, Palette palette, bool noColor) {
  if (noColor || colors < 8) return ColorMode::none;
  if (direct) {
    // Such descriptions reach only the first 8 of the terminal's own colours by number.
    return palette == Palette::pc ? ColorMode::direct : ColorMode::eight;
  }
  if (colors >= 256 && palette == Palette::pc) return ColorMode::pc;
  return colors >= 16 ? ColorMode::sixteen : ColorMode::eight;
}

uint32_t pcRgb(int pcColor) {
  static constexpr std::array<uint32_t, 16> palette = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  };
  return palette[pcColor & 15];
}

int nearestIndex(uint32_t rgb) {
  // Indices 16 to 231 are a 6 x 6 x 6 cube of these levels, 232 to 255 a grey ramp; 0 to 15
  // are left out, since themes change them.
  static constexpr std::array<int, 6> levels = {0, 95, 135, 175, 215, 255};
  auto rgbOf = [](int index) -> std::array<int, 3> {
    if (index >= 232) {
      int grey = 8 + 10 * (index - 232);
      return {grey, grey, grey};
    }
    int cube = index - 16;
    return {levels[cube / 36], levels[cube / 6 % 6], levels[cube % 6]};
  };
  std::array<int, 3> wanted = {static_cast<int>(rgb >> 16 & 0xFF),
                               static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF)};
  int best = 16;
  int bestDistance = std::numeric_limits<int>::max();
  for (int index = 16; index <= 255; ++index) {
    std::array<int, 3> shown = rgbOf(index);
    int distance = 0;
    for (int i = 0; i < 3; ++i) distance += (shown[i] - wanted[i]) * (shown[i] - wanted[i]);
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

int terminalColor(int pcColor, ColorMode mode) {
  pcColor &= 15;
  switch (mode) {
    case ColorMode::pc:
      return nearestIndex(pcRgb(pcColor));
    case ColorMode::direct:
      // Numbers below 8 name the terminal's own first colours, black among them, so the PC's
      // black is drawn as #010101.
      return pcColor == 0 ? 0x010101 : static_cast<int>(pcRgb(pcColor));
    case ColorMode::eight:
      pcColor &= 7;
      break;
    case ColorMode::sixteen:
    case ColorMode::none:
      break;
  }
  // The PC palette orders blue, green and red the other way round from the ANSI one.
  static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return ansi[pcColor & 7] + (pcColor & 8);
}

Look lookOf(int pcColor, ColorMode mode) {
  pcColor &= 15;
  if (pcColor == 7) return {};  // the terminal's colour pair 0 is the normal colour
  switch (mode) {
    case ColorMode::pc:
    case ColorMode::direct:
    case ColorMode::sixteen:
      return {pcColor + 1, false};
    case ColorMode::eight:
      return {(pcColor & 7) + 1, pcColor >= 8};
    case ColorMode::none:
      break;
  }
  return {0, true};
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
