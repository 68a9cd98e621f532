/*
 * Checks how the screen model becomes terminal output, in two layers. The first tests call the
 * pure functions and DrawnScreen directly and compare modes, colour numbers, glyphs and runs with
 * fixed values. The later ones drive a terminal front end on a pseudo-terminal: show() writes,
 * drain() collects what was written, and then the bytes or the cells of the virtual terminal are
 * compared. The cell comparison takes its expected values from glyphOf and terminalColor, so it
 * proves something only as long as the first tests pin those two down.
 */
#include "terminal/render.h"

#include <gtest/gtest.h>

#include <random>

#include "console/frontend.h"
#include "model/cp437.h"
#include "testsupport/terminal_fixtures.h"

// An ncurses function, declared by hand since curses.h is not included here. It needs C linkage to
// be found by the linker, and takes the lines first, then the columns.
extern "C" int resizeterm(int, int);

namespace zd {
namespace {

using testing::PtyOptions;
using testing::PtyTerminal;

TEST(TerminalLook, ColoursInEachMode) {
  struct Case {
    int color;
    ColorMode mode;
    Look look;
  };
  // Colour 14 in eight colours gives pair (14 & 7) + 1 = 7, and bold because it is 8 or above. The
  // last two rows go beyond 15: only the low four bits count, so 23 is looked up as 7 and 30 as
  // 14.
  const Case cases[] = {
      {7, ColorMode::sixteen, {0, false}},   {14, ColorMode::sixteen, {15, false}},
      {0, ColorMode::sixteen, {1, false}},   {14, ColorMode::pc, {15, false}},
      {6, ColorMode::direct, {7, false}},    {14, ColorMode::eight, {7, true}},
      {6, ColorMode::eight, {7, false}},     {8, ColorMode::eight, {1, true}},
      {7, ColorMode::none, {0, false}},      {14, ColorMode::none, {0, true}},
      {0, ColorMode::none, {0, true}},       {23, ColorMode::sixteen, {0, false}},
      {30, ColorMode::sixteen, {15, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lookOf(c.color, c.mode), c.look) << c.color << " in mode " << int(c.mode);
}

TEST(TerminalLook, ColourNumbersInEachMode) {
  // Blue, green, cyan, red, magenta, brown, grey, and their bright forms.
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // #000000 #0000AA ... as the indices 16 to 255 nearest to them: brown is #AF5F00, light grey
  // the grey #A8A8A8 rather than the cube's #AFAFAF, dark grey #585858.
  const int nearest[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int color = 0; color < 16; ++color) {
    EXPECT_EQ(terminalColor(color, ColorMode::sixteen), ansi[color]) << color;
    // Eight colours fold the bright half onto the dark one: 14 becomes 6 and so ANSI 3, the number
    // of brown. Only the bold of lookOf keeps the two apart.
    EXPECT_EQ(terminalColor(color, ColorMode::eight), ansi[color & 7]) << color;
    EXPECT_EQ(terminalColor(color, ColorMode::pc), nearest[color]) << color;
    // Adding 16 leaves the low four bits as they are, so the number must not change.
    EXPECT_EQ(terminalColor(color + 16, ColorMode::pc), nearest[color]) << color;
  }
  EXPECT_EQ(terminalColor(6, ColorMode::direct), 0xAA5500);
  EXPECT_EQ(terminalColor(15, ColorMode::direct), 0xFFFFFF);
  // Numbers below 8 would be the terminal's own colours.
  EXPECT_GE(terminalColor(0, ColorMode::direct), 8);
  EXPECT_LE(terminalColor(0, ColorMode::direct), 0x030303);
}

TEST(TerminalLook, ModeOfEachTerminal) {
  struct Case {
    int colors;
    bool direct;
    Palette palette;
    bool noColor;
    ColorMode mode;
  };
  // 88 colours are too few for the indices up to 255 and fall back to sixteen. RGB numbers with
  // the terminal's palette give eight, whatever the count, and noColor wins over 256 colours.
  const Case cases[] = {
      {256, false, Palette::pc, false, ColorMode::pc},
      {256, false, Palette::terminal, false, ColorMode::sixteen},
      {88, false, Palette::pc, false, ColorMode::sixteen},
      {16, false, Palette::pc, false, ColorMode::sixteen},
      {8, false, Palette::pc, false, ColorMode::eight},
      {8, false, Palette::terminal, false, ColorMode::eight},
      {0x1000000, true, Palette::pc, false, ColorMode::direct},
      {0x1000000, true, Palette::terminal, false, ColorMode::eight},
      {256, false, Palette::pc, true, ColorMode::none},
      {2, false, Palette::pc, false, ColorMode::none},
      {0, false, Palette::pc, false, ColorMode::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(colorModeFor(c.colors, c.direct, c.palette, c.noColor), c.mode)
        << c.colors << " colours, palette " << int(c.palette);
}

TEST(TerminalLook, GlyphsInAndOutsideUtf8) {
  EXPECT_EQ(glyphOf(0, true), U' ');
  EXPECT_EQ(glyphOf('A', true), U'A');
  EXPECT_EQ(glyphOf(17, true), U'\u25C4');
  EXPECT_EQ(glyphOf(196, true), U'\u2500');
  EXPECT_EQ(glyphOf(217, true), U'\u2518');
  EXPECT_EQ(glyphOf(17, false), U'<');
  EXPECT_EQ(glyphOf(196, false), U'-');
  EXPECT_EQ(glyphOf(0, false), U' ');
  // The counter is an int: a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    char32_t ascii = glyphOf(static_cast<uint8_t>(code), false);
    EXPECT_TRUE(ascii >= 32 && ascii < 127) << code;
  }
}

TEST(DrawnScreen, DrawsOnlyWhatChanged) {
  Screen screen;
  DrawnScreen drawn;
  auto first = drawn.update(screen, 25, true);
  int cells = 0;
  for (const auto& run : first) cells += run.length;
  // A new DrawnScreen holds glyph 0 everywhere, which no wanted cell equals since code 0 is drawn
  // as a space. So even a blank model is drawn in full, 2000 cells.
  EXPECT_EQ(cells, 25 * 80);
  EXPECT_TRUE(drawn.update(screen, 25, true).empty());

  screen.placeCursor(3, 10);
  screen.putChar('x');
  auto one = drawn.update(screen, 25, true);
  // The blanks beside the x reach the row's start and end, so they stay in colour 7, equal what is
  // drawn already, and the run is one cell long.
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].row, 3);
  EXPECT_EQ(one[0].column, 10);
  EXPECT_EQ(one[0].length, 1);

  drawn.invalidate();
  cells = 0;
  for (const auto& run : drawn.update(screen, 24, true)) cells += run.length;
  // Only the rows asked for are returned; row 25 is still marked as not drawn after this.
  EXPECT_EQ(cells, 24 * 80);
}

TEST(DrawnScreen, BlanksBetweenWordsOfOneColourAreOneRun) {
  Screen screen;
  DrawnScreen drawn;
  drawn.update(screen, 25, true);
  screen.setColor(14);
  screen.putText("Printer  choice");
  screen.setColor(7);
  auto runs = drawn.update(screen, 25, true);
  ASSERT_EQ(runs.size(), 1u);
  // 7 + 2 + 6 characters. The two blanks were drawn in colour 7 before and are now wanted in 14,
  // so they differ and join the run; left in 7 they would split it in two.
  EXPECT_EQ(runs[0].length, 15);
  EXPECT_EQ(runs[0].color, 14);
}

// The cells of the virtual terminal against the model: glyph everywhere, colour where a
// character shows it, the cursor where the model has it.
void expectSame(const PtyTerminal& pty, const Screen& screen, ColorMode mode, bool utf8,
                int rowsShown, const std::string& context) {
  // A failed ASSERT returns from this helper only, not from the test that called it, so a caller
  // that goes on working must ask HasFatalFailure().
  for (int row = 1; row <= rowsShown; ++row) {
    for (int column = 1; column <= Screen::columns; ++column) {
      const Cell& model = screen.cell(row, column);
      char32_t expected = glyphOf(model.code, utf8);
      VTermScreenCell shown = pty.cell(row, column);
      ASSERT_EQ(pty.glyph(row, column), expected)
          << context << ": row " << row << ", column " << column << ", code " << int(model.code);
      // Without colours the front end sets no default colours, so there is no background number to
      // compare.
      if (mode != ColorMode::none) {
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&shown.bg)) << context;
        ASSERT_EQ(shown.bg.indexed.idx, terminalColor(0, mode))
            << context << ": background at " << row << "," << column;
      }
      // The colour of a blank is chosen by update() from its neighbours and may differ from the
      // model's, so it is not compared.
      if (expected == U' ' || expected == U'\u00A0') continue;
      int color = model.color & 15;
      switch (mode) {
        case ColorMode::direct:
          // No case below: libvterm misreads the empty colour-space field of the direct-colour
          // descriptions' ESC [38:2::R:G:Bm.
          break;
        case ColorMode::pc:
        case ColorMode::sixteen:
          ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&shown.fg));
          ASSERT_EQ(shown.fg.indexed.idx, terminalColor(color, mode))
              << context << " at " << row << "," << column;
          ASSERT_EQ(shown.attrs.bold, 0u);
          break;
        case ColorMode::eight:
          ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&shown.fg));
          ASSERT_EQ(shown.fg.indexed.idx, terminalColor(color, mode)) << context;
          // Colour 14 arrives as index 3 in bold, colour 6 as index 3 without it.
          ASSERT_EQ(shown.attrs.bold, color >= 8 ? 1u : 0u) << context;
          break;
        case ColorMode::none:
          ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&shown.fg)) << context;
          ASSERT_EQ(shown.attrs.bold, color != 7 ? 1u : 0u) << context;
          break;
      }
    }
  }
  VTermPos cursor = pty.cursor();
  // The virtual terminal counts from 0, the model from 1. A pending wrap is column 81 in the model
  // and is shown on column 80, which is 79 here.
  ASSERT_EQ(cursor.row, screen.cursorRow() - 1) << context;
  ASSERT_EQ(cursor.col, std::min(screen.cursorColumn(), 80) - 1) << context;
}

// Random screen operations: text in all colours, every code as a glyph, line ends that scroll,
// clears, cursor moves and the pending wrap.
void randomStep(Screen& screen, std::mt19937& random) {
  // The values 6 to 9 fall to the default, so four steps in ten write words; a clear comes about
  // once in 80 steps.
  switch (random() % 10) {
    case 0:
      screen.setColor(static_cast<int>(random() % 16));
      break;
    case 1:
      screen.placeCursor(static_cast<int>(random() % 24) + 1, static_cast<int>(random() % 80) + 1);
      break;
    case 2:
      screen.lineEnd();
      break;
    case 3:
      if (random() % 8 == 0) screen.clearWindow();
      break;
    case 4:
      // Up to 89 glyphs, more than a row holds, so that some of them run past column 80.
      for (int i = static_cast<int>(random() % 90); i > 0; --i)
        screen.putGlyph(static_cast<uint8_t>(random() % 256));
      break;
    case 5:
      // More line ends than the screen has rows, so the earlier text of the scrolling window is
      // gone before the new words come.
      for (int i = 0; i < 30; ++i) screen.lineEnd();
      screen.putText("after scrolling");
      break;
    default: {
      static const char* words[] = {"Printer", "  1 Epson FX", "press ENTER", "? ",
                                    "Redo from start"};
      screen.putText(words[random() % 5]);
      if (random() % 3 == 0) screen.putText("\x11\xC4\xD9");
    }
  }
}

TEST(TerminalRenderer, VirtualTerminalHoldsTheModelInEveryColourMode) {
  struct Case {
    PtyOptions options;
    ColorMode mode;
  };
  const Case cases[] = {
      {{25, 80, "xterm-256color", true, false, Palette::pc}, ColorMode::pc},
      {{25, 80, "xterm-256color", true, false, Palette::terminal}, ColorMode::sixteen},
      {{25, 80, "xterm-16color", true, false, Palette::pc}, ColorMode::sixteen},
      {{24, 100, "xterm", true, false, Palette::pc}, ColorMode::eight},
      {{30, 80, "xterm-256color", true, true, Palette::pc}, ColorMode::none},
      {{25, 80, "xterm-256color", false, false, Palette::pc}, ColorMode::pc},
  };
  for (const Case& c : cases) {
    PtyTerminal pty(c.options);
    ASSERT_EQ(pty.terminal().colorMode(), c.mode);
    ASSERT_EQ(pty.terminal().utf8(), c.options.utf8);
    // The same rule as the front end's own: row 25 is shown only when the window has room for it.
    int rowsShown = c.options.rows >= 25 ? 25 : 24;
    Screen screen;
    // NOLINTNEXTLINE(bugprone-random-generator-seed): a failure must come back on the next run
    std::mt19937 random(1234);
    // The generator starts from the same seed in each case, so the modes are put through the same
    // steps. Comparing after each step tests the partial updates, not just a full redraw.
    for (int step = 0; step < 150; ++step) {
      randomStep(screen, random);
      pty.terminal().show(screen);
      pty.drain();
      expectSame(pty, screen, c.mode, c.options.utf8, rowsShown,
                 c.options.type + " step " + std::to_string(step));
      // Stops at the first mismatch; the steps after it would only repeat the failure.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(TerminalRenderer, WritesNothingWhenNothingChangedAndLittleForOneCharacter) {
  PtyTerminal pty;
  Screen screen;
  screen.putText("Which printer? ");
  pty.terminal().show(screen);
  pty.drain();
  pty.terminal().show(screen);
  // With no runs and the cursor unmoved, show() skips the refresh, so not even a cursor move is
  // sent.
  EXPECT_EQ(pty.drain(), "");
  screen.putChar('7');
  pty.terminal().show(screen);
  std::string typed = pty.drain();
  EXPECT_LE(typed.size(), 16u) << ::testing::PrintToString(typed);
}

TEST(TerminalRenderer, RingsTheBellOnce) {
  PtyTerminal pty;
  Screen screen;
  pty.terminal().show(screen);
  pty.drain();
  screen.ringBell();
  screen.ringBell();
  pty.terminal().show(screen);
  // show() compares the model's count of bells with the count it saw last and beeps once for any
  // increase, so two rings give one bell. Nothing else changed, hence the single byte.
  EXPECT_EQ(pty.drain(), "\a");
  pty.terminal().show(screen);  // those bells have been rung
  EXPECT_EQ(pty.drain(), "");
}

TEST(TerminalRenderer, SmallWindowShowsNoticeThenTheScreenAgain) {
  PtyTerminal pty;
  Screen screen;
  screen.putText("Typed so far: abc");
  pty.terminal().show(screen);
  pty.drain();

  pty.resize(20, 60);
  // Sets LINES and COLS, from which the front end decides that the window is too small.
  resizeterm(20, 60);
  pty.terminal().resized(screen);
  pty.drain();
  std::string shown;
  for (int row = 1; row <= 20; ++row) shown += pty.rowText(row, 60) + "\n";
  // The notice is wrapped at words, and the phrase must not be broken for this search. At 60
  // columns the first row ends after "at" in column 55, since " least" would reach 61, so the
  // phrase stands whole on the second row.
  EXPECT_NE(shown.find("80 columns wide"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Typed so far"), std::string::npos);

  pty.resize(25, 80);
  resizeterm(25, 80);
  pty.terminal().resized(screen);
  pty.drain();
  // Leaving the notice must forget what was drawn; otherwise the unchanged cells would be taken as
  // still on the screen and stay empty.
  expectSame(pty, screen, ColorMode::pc, true, 25, "after the resize");
}

TEST(TerminalRenderer, EndLeavesTheScreenAndTheTerminalModes) {
  PtyTerminal pty({24, 80, "xterm-256color", true, false});
  Screen screen;
  screen.putText("The last words");
  screen.lineEnd();
  screen.putText("stay");
  pty.terminal().show(screen);
  pty.drain();
  pty.terminal().finish(screen);
  pty.drain();
  EXPECT_EQ(pty.rowText(1).substr(0, 14), "The last words");
  EXPECT_EQ(pty.rowText(2).substr(0, 4), "stay");
  // Counted from 0: the third row, right below "stay".
  EXPECT_EQ(pty.cursor().row, 2);
  EXPECT_EQ(pty.cursor().col, 0);
  // Raw mode, no echo and nonl() change these flags while the program runs, and the shell needs
  // the old ones back.
  termios before = pty.modesBefore(), after = pty.modesNow();
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
}

TEST(TerminalRenderer, EndBelowAFullWindowScrollsOneRow) {
  PtyTerminal pty({24, 80, "xterm-256color", true, false});
  Screen screen;
  for (int row = 1; row <= 24; ++row) {
    screen.placeCursor(row, 1);
    screen.putText("row " + std::to_string(row));
  }
  // No show() comes first, so the end itself has to draw the last state. Text on row 24 leaves no
  // free row below it: the window scrolls by one, "row 24" moves to row 23, and the cursor gets
  // the blank bottom row, 23 counted from 0.
  pty.terminal().finish(screen);
  pty.drain();
  EXPECT_EQ(pty.rowText(23).substr(0, 6), "row 24");
  EXPECT_EQ(pty.cursor().row, 23);
}

TEST(TerminalRenderer, TerminalTypesThatCannotRunAreWrongSettings) {
  struct Case {
    const char* type;
    const char* message;
  };
  const Case cases[] = {
      {"no-such-terminal-type",
       "zidoduva: TERM=no-such-terminal-type is not a terminal type this system knows"},
      {"dumb",
       "zidoduva: TERM=dumb is a terminal type that cannot place the cursor; the dialogue needs a "
       "full-screen terminal"},
      {"", "zidoduva: TERM is not set; it must name a terminal type this system knows"},
      // Shown as every wrong setting is: escapes would act on the terminal, a line end split
      // the message.
      {"\x1b]0;owned\x07\x1b[2J\nxterm",
       "zidoduva: TERM=?]0;owned??[2J?xterm is not a terminal type this system knows"},
  };
  for (const Case& c : cases) {
    PtyOptions options;
    options.type = c.type;
    try {
      PtyTerminal pty(options);
      // Reached only if the constructor returned, which means the type was accepted.
      ADD_FAILURE() << c.type << " started";
    } catch (const WrongSetting& wrong) {
      EXPECT_EQ(wrong.message, c.message);
    }
  }
}

}  // namespace
}  // namespace zd
