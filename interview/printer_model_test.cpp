/*
 * Checks how a catalogue row and a menu answer turn into a driver code, group, density and model
 * family. One table runs refinePrinterModel for rows 1 to 22, with valid, empty and out-of-range
 * answers for the rows that ask. The other tests compare the three model screens text for text,
 * and confirm that a printer without such a screen leaves the display alone. The runs start from
 * the state a chosen printer leaves: its row number and the two-character code from the catalogue.
 */
#include <gtest/gtest.h>

#include "interview/stages.h"
#include "interview/tables.h"
#include "testsupport/stage_fixtures.h"

namespace zd {
namespace {

using stagetest::rowsOf;
using stagetest::screenOf;
using stagetest::StageRun;

// The row and the typed answer are the input; the remaining fields are the results expected. On a
// row with a screen, an empty answer means Enter alone.
struct ModelCase {
  int16_t row;
  std::string typed;  // the answer to the model screen, when the row has one
  std::string code;
  int16_t group;
  int16_t dpi;
  std::string family;
};

// Rows can share a code, as 4, 5 and 16 do with EP, and then agree on group and density. Printers
// in one group can still differ in density: in group 3, OK gets 72 and D2 gets 100. The group
// ignores a plus, so H3+ is in group 5 like H3.
TEST(ModelRefinement, GivesCodeGroupAndDensityForEveryPrinterAndAnswer) {
  const ModelCase cases[] = {
      {1, "", "C5", 4, 180, ""},       {2, "", "C3", 2, 160, ""},
      {3, "", "C2", 2, 136, ""},       {4, "", "EP", 2, 120, ""},
      {5, "", "EP", 2, 120, ""},       {16, "", "EP", 2, 120, ""},
      {6, "", "FX", 1, 120, ""},       {10, "", "FX", 1, 120, ""},
      {7, "", "LQ", 4, 180, ""},       {8, "", "GM", 2, 120, ""},
      {9, "", "IB", 2, 120, ""},       {11, "", "IC", 2, 120, ""},
      {12, "1", "H5", 5, 100, "H7"},   {12, "2", "H6", 5, 150, "H7"},
      {12, "3", "H7", 5, 300, "H7"},   {12, "4", "H7", 5, 300, "H7"},
      {12, "", "H6", 5, 150, "H7"},    {12, "9", "H6", 5, 150, "H7"},
      {13, "1", "H3", 5, 300, "HP"},   {13, "2", "H2", 5, 150, "HP"},
      {13, "3", "H1", 5, 100, "HP"},   {13, "4", "H3+", 5, 300, "HP"},
      {13, "5", "H4+", 5, 300, "HP"},  {13, "6", "H2+", 5, 150, "HP"},
      {13, "7", "H1+", 5, 100, "HP"},  {13, "", "H2+", 5, 150, "HP"},
      {13, "0", "H2+", 5, 150, "HP"},  {13, "8", "H2+", 5, 150, "HP"},
      {13, "-3", "H2+", 5, 150, "HP"}, {14, "", "TJ", 5, 192, ""},
      {15, "", "OK", 3, 72, ""},       {17, "", "D2", 3, 100, ""},
      {18, "", "D4", 3, 100, ""},      {19, "", "TQ", 4, 180, ""},
      {20, "1", "R3", 7, 300, "R3"},   {20, "2", "R3+", 7, 300, "R3"},
      {20, "3", "R4", 7, 300, "R3"},   {20, "4", "R4+", 7, 300, "R3"},
      {20, "0", "R3", 7, 300, "R3"},   {20, "5", "R3", 7, 300, "R3"},
      {20, "", "R3", 7, 300, "R3"},    {21, "", "JL", 8, 300, ""},
      {22, "", "TS", 6, 180, ""},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " answer \"" + c.typed + "\"");
    // Only the DeskJet, LaserJet and Ricoh rows ask a question. The others get an empty script, so
    // a screen shown by mistake would find no answer.
    bool hasScreen = c.row == 12 || c.row == 13 || c.row == 20;
    StageRun run(hasScreen ? c.typed + "\r" : "");
    // The density is left at its initial value, so the one compared below comes from a model
    // screen or from the step that fills in a zero.
    run.answers.printerChoice = c.row;
    run.answers.driverCode = leftPart(PrinterCatalog[c.row], 2);
    refinePrinterModel(run.console, run.answers);
    EXPECT_EQ(run.answers.driverCode, c.code);
    EXPECT_EQ(run.answers.driverGroup, c.group);
    EXPECT_EQ(run.answers.dpiH, c.dpi);
    EXPECT_EQ(run.answers.modelFamily, c.family);
  }
}

// Sets by hand the two fields that the printer prompt would store for this row, so the screen
// tests need no keys for that prompt.
ConfigAnswers forRow(int16_t row) {
  ConfigAnswers answers;
  answers.printerChoice = row;
  answers.driverCode = leftPart(PrinterCatalog[row], 2);
  return answers;
}

TEST(ModelRefinement, LaserJetScreen) {
  StageRun run("4\r");
  run.answers = forRow(13);
  refinePrinterModel(run.console, run.answers);
  // The prompt is the last line of a printed block and ends its row, so the question mark and the
  // typed 4 land on the row below. The expected prompt has no trailing space although the code
  // prints one.
  EXPECT_EQ(rowsOf(run.console.screen()),
            screenOf({
                "H-P LASERJET",
                "",
                "If your computer has 2 Megs of EXPANDED MEMORY (EMS, not the Extended Memory of",
                "an AT) and your laser printer has at least 1.5 Megabytes of its own memory,",
                "you can choose #5 below.  Otherwise, choose what best matches your printer.",
                "",
                "Please select your LaserJet model and preferred dot density:",
                "",
                " 1. LaserJet  @300 -  5 square inches/page",
                " 2. LaserJet  @150 - 28 sq. in. (1/3 page)",
                " 3. LaserJet  @100 - 47 sq. in. (1/2 page)",
                " 4. LaserJet+ @300 - 20 sq. in. (1/4 page)",
                " 5. LaserJet+ @300 - full page see requirements above",
                "*6. LaserJet+ @150 - full page  (8 by 10)",
                " 7. LaserJet+ @100 - full page  (8 by 10)",
                "",
                "Please choose by number (1-7, default=6):",
                "? 4",
            }));
}

TEST(ModelRefinement, DeskJetScreen) {
  // Enter alone takes choice 2, but the default is not echoed, so the last row holds just the
  // question mark.
  StageRun run("\r");
  run.answers = forRow(12);
  refinePrinterModel(run.console, run.answers);
  EXPECT_EQ(rowsOf(run.console.screen()),
            screenOf({
                "H-P DESKJET",
                "",
                "If your computer has 2 Megabytes of EXPANDED MEMORY (EMS, not the Extended",
                "Memory of an AT), you can create a full page at 300 dots per inch (high",
                "resolution).  Otherwise, pick  what best fits your requirements.",
                "",
                " 1. full page at low     resolution - 100 dots/inch",
                "*2. full page at medium  resolution - 150 dots/inch",
                " 3. quarter page at high resolution - 300 dots/inch",
                " 4. full page at    high resolution",
                "",
                "Please choose by number (1-4, default=2):",
                "?",
            }));
}

TEST(ModelRefinement, RicohScreen) {
  // A typed answer lets the echo after the question mark be checked too; the code it gives, R3+,
  // is covered by the table above.
  StageRun run("2\r");
  run.answers = forRow(20);
  refinePrinterModel(run.console, run.answers);
  EXPECT_EQ(rowsOf(run.console.screen()),
            screenOf({
                "RICOH LASER PRINTER",
                "",
                "How much memory is installed on your printer:",
                "",
                "*1. 256K    (157K available for graphics)",
                " 2. 512K    (400K available for graphics)",
                " 3. 1 Meg   (750K available for graphics)",
                " 4. 1.5 Meg or more (full page available for graphics)",
                "",
                "Please choose by number (1-4, default=1):",
                "? 2",
            }));
}

TEST(ModelRefinement, PrintersWithoutAModelScreenShowNothing) {
  StageRun run("");  // any question would end the script
  run.answers = forRow(6);
  refinePrinterModel(run.console, run.answers);
  // A blank screen could also be the result of clearing it, so the record of cleared screens must
  // be empty as well.
  EXPECT_TRUE(run.front.cleared.empty());
  EXPECT_TRUE(stagetest::isBlank(run.console.screen()));
}

}  // namespace
}  // namespace zd
