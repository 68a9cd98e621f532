#pragma once
// The pure part of drawing the screen model in a terminal: which glyph and which colour each
// cell is drawn with, and which cells differ from what was drawn last. No terminal I/O here.

#include <array>
#include <cstdint>
#include <vector>

#include "model/screen.h"

namespace zd {

// Which colours a terminal of 256 colours or more draws the PC colours with
// (ZIDODUVA_PALETTE).
enum class Palette {
  pc,        // the PC's own colours
  terminal,  // the terminal's first 16 colours, as its theme has them
};

// How the terminal shows the 16 PC colours.
enum class ColorMode {
  pc,       // 256 colours: the indices from 16 to 255 nearest to the PC's own colours
  direct,   // colours given as RGB values: the PC's own colours themselves
  sixteen,  // 16 colours, or more with the terminal's palette: the ANSI colours 0 to 15
  eight,    // 8 colours (or RGB values with the terminal's palette): 8 to 15 as 0 to 7 in bold
  none,     // no colour (NO_COLOR or a terminal without colours): colours other than 7 in bold
};

// The mode for a terminal with this many colours (fewer than 8: none); direct tells that its
// colour numbers are RGB values.
ColorMode colorModeFor(int colors, bool direct, Palette palette, bool noColor);

// The RGB value of a PC colour (0 to 15): 0xAA5500 for brown, ...
uint32_t pcRgb(int pcColor);
// The index from 16 to 255 of the standard 256-colour palette nearest, by RGB distance, to an
// RGB value. The same in every 256-colour terminal, whatever its theme.
int nearestIndex(uint32_t rgb);
// The terminal colour number a PC colour (0 to 15) is drawn with in a mode with colours. The
// background of the whole screen is colour 0's number.
int terminalColor(int pcColor, ColorMode mode);

// The look a colour is drawn with: the colour pair (color + 1 with 16 colours or more,
// (color & 7) + 1 in eight colours; 0 for the normal colour 7 and without colours) and whether
// it is bold.
struct Look {
  int pair = 0;
  bool bold = false;
  friend bool operator==(Look, Look) = default;
};
Look lookOf(int pcColor, ColorMode mode);

// The character a code is shown as: its Unicode glyph, or its ASCII stand-in outside a UTF-8
// locale. Code 0 shows as a blank.
char32_t glyphOf(uint8_t code, bool utf8);

// One cell as drawn.
struct DrawnCell {
  char32_t glyph = 0;  // 0: not known to be drawn
  uint8_t color = 0;   // the PC colour drawn with
  friend bool operator==(DrawnCell, DrawnCell) = default;
};

// A run of neighbouring cells on one row that need drawing, all in one colour.
struct DrawRun {
  int row;     // 1 to 25
  int column;  // 1 to 80
  int length;
  uint8_t color;
  std::vector<char32_t> glyphs;
};

// What the terminal shows, as this program drew it.
class DrawnScreen {
 public:
  // Everything is drawn anew on the next update (a resize, a cleared terminal).
  void invalidate();
  // The runs that bring rows 1 to rowsShown up to the model, which then count as drawn.
  // A blank between two characters of one colour is drawn in that colour, so that a run of
  // words costs one change of attributes; any other blank is drawn in colour 7, the colour of
  // the terminal's cleared cells.
  std::vector<DrawRun> update(const Screen& screen, int rowsShown, bool utf8);

 private:
  std::array<std::array<DrawnCell, Screen::columns>, Screen::rows> cells_{};
};

}  // namespace zd
