/*
 * Drives the mouse, display and circle stage on simulated displays of each kind and checks flags,
 * options, ratios and screen text. DisplayRun does the whole run in its constructor, so a test
 * only supplies keys and reads results. The key script has to fit the display: a mouse line comes
 * first, then one or two colour lines on CGA only, then a circle line. Saved screens are indexed
 * in that same order.
 */
#include <gtest/gtest.h>

#include "interview/stages.h"
#include "testsupport/stage_fixtures.h"

namespace zd {
namespace {

using stagetest::rowsOf;
using stagetest::rowText;
using stagetest::screenOf;
using stagetest::StageRun;

// Holds a finished run. The printer row must be set before the stage is called, since printed
// circles read it; the default, 6, has the ratio 15 to 9. The screens are collected after the
// stage returns, so the last entry is the circle screen.
struct DisplayRun {
  DisplayRun(DisplayKind display, std::string keys, int16_t printer = 6)
      : run(std::move(keys), display) {
    run.answers.printerChoice = printer;
    chooseMouseDisplayAndCircles(run.console, run.answers);
    screens = run.screens();
  }
  StageRun run;
  std::vector<Screen> screens;
  const ConfigAnswers& answers() const { return run.answers; }
};

TEST(MouseScreen, WrapsTheDriverLineByTheFitRule) {
  // Chooses the mouse, then accepts the default circles; this display brings up no colour
  // questions.
  DisplayRun d(DisplayKind::vga, "2\r\r");
  ASSERT_EQ(d.screens.size(), 2u);
  EXPECT_EQ(rowsOf(d.screens[0]),
            screenOf({
                "OPTIONAL MOUSE",
                "",
                "SKARVEL supports the Microsoft Mouse and the Mouse Systems Mouse (2 or 3",
                "buttons) through 'driver' programs that come with those mice.  You MUST start",
                "the driver (MMOUSE or MSMOUSE) before starting SKARVEL, since the driver,",
                "not SKARVEL, handles the physical connection (bus, COM1, or COM2).",
                "",
                "If the mouse moves DOWN instead of UP with SKARVEL, see 'ROTAMUS' in Chapter 2",
                "",
                "   *1. No mouse",
                "    2. Use mouse",
                "",
                "Can SKARVEL expect to find a mouse driver (1 or 2, default=1): ? 2",
            }));
  // The blank before MUST and the first letter of "start" are in the normal colour, which confines
  // the highlight to the four letters between them.
  EXPECT_EQ(d.screens[0].cell(4, 67).color, normalColor);
  for (int column = 68; column <= 71; ++column) {
    EXPECT_EQ(d.screens[0].cell(4, column).color, highlightColor);
  }
  EXPECT_EQ(d.screens[0].cell(4, 73).color, normalColor);
  EXPECT_EQ(d.answers().mouseChoice, 2);

  // Every reply here other than 2, the empty line included, must be stored as 1.
  for (std::string typed : {"0", "3", "", "1"}) {
    DisplayRun other(DisplayKind::vga, typed + "\r\r");
    EXPECT_EQ(other.answers().mouseChoice, 1) << typed;
  }
}

TEST(CircleScreen, ShowsBothChoices) {
  // A display without graphics goes straight from the mouse screen to the circle screen, so these
  // two lines answer everything.
  DisplayRun d(DisplayKind::mono, "\r2\r");
  ASSERT_EQ(d.screens.size(), 2u);
  EXPECT_EQ(rowsOf(d.screens[1]),
            screenOf({
                "CIRCLE HANDLING",
                "",
                "Printer dots are spaced differently than screen dots, so images print wider on",
                "some printers than they look on some screens.  This is especially noticeable",
                "with circles.  You can change their shapes while drawing them, but by default:",
                "",
                "Do you want printed circles or screen circles?",
                "",
                " *1. PRINTED circles. They will look tall on the screen.",
                "  2. SCREEN  circles. They will look wide when printed.",
                "",
                "Please choose by number (1 or 2, default=1): ? 2",
            }));
}

TEST(DisplayProbe, KindsFlagsAndScreenCircles) {
  struct Case {
    DisplayKind display;
    std::string colorKeys;  // answers to the colour screens (CGA only)
    int16_t ega, cga, hercules;
    std::string colorLine, monoOption;
    int16_t aspectX, aspectY;
  };
  // VGA accepts the EGA mode and so ends up with the same flag and colour line as EGA. On CGA,
  // answering 2 to the monitor question skips the colour number, which is why that row has one
  // line of keys instead of two. The plain mono display sets no flag and shares the ratio 12 to 5
  // with CGA.
  const Case cases[] = {
      {DisplayKind::vga, "", -1, 0, 0, ".CO 14,2,2", "", 4, 3},
      {DisplayKind::ega, "", -1, 0, 0, ".CO 14,2,2", "", 4, 3},
      {DisplayKind::cga, "\r\r", 0, -1, 0, ".CO 14", "", 12, 5},
      {DisplayKind::cga, "2\r", 0, -1, 0, "", "/B", 12, 5},
      {DisplayKind::hercules, "", 0, 0, -1, "", "", 30, 19},
      {DisplayKind::mono, "", 0, 0, 0, "", "", 12, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.display));
    // An empty line for the mouse comes first, then the colour answers, then 2 for screen circles
    // so that the ratio depends on the display.
    DisplayRun d(c.display, "\r" + c.colorKeys + "2\r");
    EXPECT_EQ(d.answers().hasEga, c.ega);
    EXPECT_EQ(d.answers().hasCga, c.cga);
    EXPECT_EQ(d.answers().hasHercules, c.hercules);
    EXPECT_EQ(d.answers().colorLine, c.colorLine);
    EXPECT_EQ(d.answers().monoOption, c.monoOption);
    EXPECT_EQ(d.answers().circleChoice, 2);
    EXPECT_EQ(d.answers().aspectX, c.aspectX);
    EXPECT_EQ(d.answers().aspectY, c.aspectY);
    // Only CGA puts the colour screen between the mouse and circle screens.
    EXPECT_EQ(d.screens.size(), c.display == DisplayKind::cga ? 3u : 2u);
    EXPECT_EQ(rowText(d.screens.back(), 1), "CIRCLE HANDLING");
  }
}

TEST(ColorQuestion, ScreenWithEachNumberInItsOwnColour) {
  // The four lines are: default mouse, colour monitor, colour 9, default circles.
  DisplayRun d(DisplayKind::cga, "\r\r9\r\r");
  ASSERT_EQ(d.screens.size(), 3u);
  const Screen& screen = d.screens[1];
  EXPECT_EQ(rowsOf(screen),
            screenOf({
                "COLOR MONITOR TEST",
                "",
                "Can this screen display color:",
                "",
                "   *1. yes",
                "    2. no: monochrome (one color only), composite, Compaq portable, etc.",
                "",
                "Please select by number (1 or 2, default=1), press ENTER\x11\xC4\xD9: ?",
                "",
                "",
                "Which color do you want SKARVEL to use on-screen:",
                "",
                " 0  1  2  3  4  5  6  7  8  9  10  11  12  13  14  15",
                "",
                "Please select by number (0-15, default=14), press ENTER \x11\xC4\xD9: ? 9",
            }));
  int column = 1;
  for (int n = 0; n <= 15; ++n) {
    // A number is printed with a blank on either side, so it fills three cells below 10 and four
    // from there on. That makes 10 * 3 + 6 * 4 = 54 cells, and the column count ends at 55.
    int width = n < 10 ? 3 : 4;
    for (int i = 0; i < width; ++i) EXPECT_EQ(screen.cell(13, column + i).color, n) << n;
    column += width;
  }
  EXPECT_EQ(column, 55);
  // The prompt after the list must be back in the normal colour.
  EXPECT_EQ(screen.cell(15, 1).color, normalColor);
  EXPECT_EQ(d.answers().colorChoice, 9);
  EXPECT_EQ(d.answers().colorLine, ".CO 9");
}

TEST(ColorQuestion, AnEmptyLineIsNotATypedZero) {
  // A line of blanks counts as empty and keeps 14, while " 0 " is a real zero. 16 and -1 are
  // readable numbers outside the range and turn into 14 without a second question. "abc" and
  // 99999, which does not fit 16 bits, are refused, so their scripts carry a second line.
  const std::pair<std::string, std::string> cases[] = {
      {"9\r", ".CO 9"},        {"0\r", ".CO 0"},   {"\r", ".CO 14"},   {"   \r", ".CO 14"},
      {"16\r", ".CO 14"},      {"-1\r", ".CO 14"}, {"15\r", ".CO 15"}, {"abc\r\r", ".CO 14"},
      {"99999\r3\r", ".CO 3"}, {" 0 \r", ".CO 0"},
  };
  for (const auto& [keys, line] : cases) {
    SCOPED_TRACE(::testing::PrintToString(keys));
    // The keys under test sit between the mouse and monitor answers and the one for the circles.
    DisplayRun d(DisplayKind::cga, "\r\r" + keys + "\r");
    EXPECT_EQ(d.answers().colorLine, line);
    EXPECT_EQ(d.answers().monoOption, "");
  }
  // Every monitor answer but 2 goes on to the colour question.
  for (std::string typed : {"0", "3", "1", ""}) {
    DisplayRun d(DisplayKind::cga, "\r" + typed + "\r\r\r");
    EXPECT_EQ(d.answers().colorLine, ".CO 14") << typed;
  }
}

TEST(ColorQuestion, RefusedLinesAreAskedAgain) {
  // Two lines are refused before 5 is taken. The number that is too large leaves two empty rows
  // before the notice, the text that is no number just one.
  DisplayRun d(DisplayKind::cga, "\r\rabc\r99999\r5\r\r");
  const Screen& screen = d.screens[1];
  const std::string prompt =
      "Please select by number (0-15, default=14), press ENTER \x11\xC4\xD9: ";
  EXPECT_EQ(rowText(screen, 15), prompt + "? abc");
  EXPECT_EQ(rowText(screen, 16), "");
  EXPECT_EQ(rowText(screen, 17), "Redo from start");
  EXPECT_EQ(rowText(screen, 18), "? 99999");
  EXPECT_EQ(rowText(screen, 19), "");
  EXPECT_EQ(rowText(screen, 20), "");
  EXPECT_EQ(rowText(screen, 21), "Redo from start");
  EXPECT_EQ(rowText(screen, 22), "? 5");
  EXPECT_EQ(d.answers().colorLine, ".CO 5");
}

TEST(CircleScreen, PrintedCirclesComeFromTheChosenCatalogueRow) {
  // Each entry gives a catalogue row and the horizontal and vertical figures expected from it.
  const std::tuple<int16_t, int16_t, int16_t> cases[] = {
      {6, 15, 9}, {17, 25, 18}, {14, 2, 1}, {13, 1, 1}, {2, 20, 9}, {3, 17, 9}, {10, 15, 9}};
  for (const auto& [row, x, y] : cases) {
    for (std::string typed : {"", "1", "0", "3"}) {
      // VGA would give 4 to 3 for screen circles, a ratio absent from the table, so a match proves
      // that the catalogue was used.
      DisplayRun d(DisplayKind::vga, "\r" + typed + "\r", row);
      EXPECT_EQ(d.answers().circleChoice, 1);
      EXPECT_EQ(d.answers().aspectX, x) << row;
      EXPECT_EQ(d.answers().aspectY, y) << row;
    }
  }
}

}  // namespace
}  // namespace zd
