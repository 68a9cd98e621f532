/*
 * Drives choosePrinter from typed keys to a finished screen and checks both what was drawn and
 * what was stored in the answers. Each StageRun gets its whole input up front as a string, with \r
 * for Enter, so that string must hold an answer for each prompt the stage shows. The checks then
 * read the console and answers of the same run: first the complete screen, then how typed numbers
 * are read, then the driver code that goes with a row.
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

// The right-hand entry starts in column 41. The resize pads a short entry but also cuts a long
// one: entry 7 takes 5 places for its number and 35 for its name, exactly 40, so one more
// character would be lost here without notice.
std::string twoColumns(std::string left, const std::string& right) {
  left.resize(40, ' ');
  return left + right;
}

TEST(PrinterScreen, ShowsTitleAndBothColumnsWithTheFirstFxRowMarked) {
  StageRun run("\r");
  choosePrinter(run.console, run.answers);
  const std::string prompt = "Please choose your printer by number (1 -  22 , default =  6 ):";
  EXPECT_EQ(
      rowsOf(run.console.screen()),
      screenOf({
          "      S K A R V E L           CONFIGURATION PROCEDURE           Ver 3.00",
          "",
          "Welcome to Dalmyre's SKARVEL!  This procedure will customize SKARVEL Version 3",
          "for your equipment.  Please select your answers by NUMBER, then press ENTER \x11\xC4\xD9",
          "",
          "SKARVEL supports these printers:",
          "",
          twoColumns("  1. C.Itoh 1570 Hi-Resolution", " 12. H-P DeskJet"),
          twoColumns("  2. C.Itoh 8510,1550 @160 dots/inch", " 13. H-P LaserJet or LaserJet Plus"),
          twoColumns("  3. C.Itoh 8510,1550 @136 dots/inch", " 14. H-P ThinkJet (192 by 96)"),
          twoColumns("  4. C.Itoh Prowriter Junior", " 15. Okidata Microline 92-193, 84-2"),
          twoColumns("  5. Epson MX-80, MX-100 with GRAFTRAX",
                     " 16. Okidata Microline Plug-n-Play"),
          twoColumns("* 6. Epson FX, JX, LX, RX", " 17. Radio Shack narrow DMP 105-200"),
          twoColumns("  7. Epson LQ Hi-Resolution (180 by 180)",
                     " 18. Radio Shack wide DMP 400-500"),
          twoColumns("  8. Gemini 10X, 15X, most other STARs",
                     " 19. Radio Shack DMP 2100,2100P Hi-Res"),
          twoColumns("  9. IBM Graphics Printer", " 20. Ricoh Laser"),
          twoColumns(" 10. IBM Proprinter", " 21. Talltree JLaser"),
          twoColumns(" 11. IBM Color Graphics Printer", " 22. Toshiba 24-pin (180 by 180) Hi-Res"),
          "",
          "Try  EPSON FX-series  if your own printer is not on this list.",
          "",
          prompt,
      }));
  EXPECT_EQ(rowText(run.console.screen(), 1).size(), 72u);
  EXPECT_EQ(rowText(run.console.screen(), 4).size(), 79u);
  // The added 1 is the blank after the colon, which the row text leaves out; a typed answer
  // therefore begins in column 65.
  EXPECT_EQ(rowText(run.console.screen(), 22).size() + 1, 64u);

  const Screen& screen = run.console.screen();
  EXPECT_EQ(screen.cell(1, 7).color, highlightColor);
  EXPECT_EQ(screen.cell(3, 1).color, normalColor);
  EXPECT_EQ(screen.cell(4, 51).color, normalColor);
  // Columns 52 to 57 hold the word NUMBER. The cells on either side are checked too, so the colour
  // may neither start early nor run on into the comma.
  for (int column = 52; column <= 57; ++column) EXPECT_EQ(screen.cell(4, column).color, 14);
  EXPECT_EQ(screen.cell(4, 58).color, normalColor);
  // The list starts on row 8, so row 13 is printer 6: the star marks the default, not a colour.
  EXPECT_EQ(screen.cell(13, 1).color, normalColor);

  EXPECT_EQ(run.answers.defaultPrinter, 6);
  EXPECT_EQ(run.answers.printerChoice, 6);
  EXPECT_EQ(run.answers.driverCode, "FX");
}

struct PromptCase {
  std::string typed;
  int16_t row;  // 0: refused, the prompt comes again (then Enter takes the default)
};

TEST(PrinterPrompt, SelectsARowOrAsksAgainWithoutAMessage) {
  // A number is taken from the start of the answer and rounded, halves to the even neighbour,
  // before the range 1 to 22 is checked. So 7.5 gives 8 and 22.5 gives 22, but 22.51 becomes 23
  // and 0.5 becomes 0, and both are refused. An empty answer takes the default, while blanks alone
  // are refused.
  const PromptCase cases[] = {
      {"", 6},        {"   ", 0},   {"0", 0},     {"23", 0},    {"-1", 0},   {"abc", 0},
      {"x5", 0},      {"7x", 7},    {"6.4", 6},   {"6.5", 6},   {"7.5", 8},  {"22.5", 22},
      {"0.5", 0},     {"0.6", 1},   {"6.5%", 6},  {"99999", 0}, {"1E30", 0}, {"-40000", 0},
      {"  12  ", 12}, {"&H10", 16}, {"22.4", 22}, {"22.51", 0},
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    // A refused answer needs a second Enter in the input to get the stage past the repeated
    // prompt.
    StageRun run(c.typed + "\r" + (c.row == 0 ? "\r" : ""));
    choosePrinter(run.console, run.answers);
    const Screen& screen = run.console.screen();
    std::string prompt = "Please choose your printer by number (1 -  22 , default =  6 ): ";
    EXPECT_EQ(rowText(screen, 22), trimRight(prompt + c.typed));
    if (c.row == 0) {
      // The new prompt stands on the very next row, which proves that no message came between.
      EXPECT_EQ(rowText(screen, 23), trimRight(prompt));
      EXPECT_EQ(run.answers.printerChoice, 6);
    } else {
      EXPECT_EQ(rowText(screen, 23), "");
      EXPECT_EQ(run.answers.printerChoice, c.row);
    }
  }
}

// Rows 4, 5 and 16 all give EP, and row 10 gives the FX of row 6, so a driver code alone does not
// tell which row was chosen.
TEST(PrinterPrompt, RowsSharingADriverCodeGiveTheSameCode) {
  const std::pair<std::string, std::string> cases[] = {{"10", "FX"}, {"4", "EP"},  {"5", "EP"},
                                                       {"16", "EP"}, {"13", "H3"}, {"21", "JL"}};
  for (const auto& [typed, code] : cases) {
    StageRun run(typed + "\r");
    choosePrinter(run.console, run.answers);
    EXPECT_EQ(run.answers.driverCode, code) << typed;
  }
}

}  // namespace
}  // namespace zd
