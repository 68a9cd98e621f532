/*
 * Settles the driver code, printer group and dot density once a printer has been picked. The codes
 * H3, H7 and R3 first bring up a model screen that may replace the code and, for the first two,
 * sets the density. The resulting code is then looked up in the resolution groups. A density still
 * at zero is filled in last, so a screen's choice takes precedence over the group's value.
 */
#include "console/console.h"
#include "interview/stages.h"
#include "interview/tables.h"

namespace zd {
namespace {

void laserJetScreen(Console& console, ConfigAnswers& answers) {
  answers.modelFamily = "HP";
  console.clearScreen();
  console.printLines({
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
      "Please choose by number (1-7, default=6): ",
  });
  int16_t answer = console.askWhole();
  // Any other number becomes 6, the starred line, which also keeps the position below inside the
  // code string.
  if (answer < 1 || answer > 7) answer = 6;
  // The string holds one two-character code per menu line, and positions count from 1. Answer 6
  // reads at 2 * 6 - 1 = 11 and gets H2.
  answers.driverCode = middlePart("H3H2H1H3H4H2H1", 2 * answer - 1, 2);
  // The density must be taken before the plus is added: H1+ would match neither test and get 300.
  answers.dpiH = answers.driverCode == "H1" ? 100 : answers.driverCode == "H2" ? 150 : 300;
  if (answer > 3) answers.driverCode += "+";
}

void deskJetScreen(Console& console, ConfigAnswers& answers) {
  answers.modelFamily = "H7";
  console.clearScreen();
  console.printLines({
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
      "Please choose by number (1-4, default=2): ",
  });
  int16_t answer = console.askWhole();
  if (answer < 1 || answer > 4) answer = 2;
  // Answer 2 reads at position 3 and gets H6, hence 150. Answers 3 and 4 both give H7 at 300.
  answers.driverCode = middlePart("H5H6H7H7", 2 * answer - 1, 2);
  answers.dpiH = answers.driverCode == "H5" ? 100 : answers.driverCode == "H6" ? 150 : 300;
}

void ricohScreen(Console& console, ConfigAnswers& answers) {
  answers.modelFamily = "R3";
  console.clearScreen();
  console.printLines({
      "RICOH LASER PRINTER",
      "",
      "How much memory is installed on your printer:",
      "",
      "*1. 256K    (157K available for graphics)",
      " 2. 512K    (400K available for graphics)",
      " 3. 1 Meg   (750K available for graphics)",
      " 4. 1.5 Meg or more (full page available for graphics)",
      "",
      "Please choose by number (1-4, default=1): ",
  });
  int16_t answer = console.askWhole();
  if (answer < 1 || answer > 4) answer = 1;
  // The empty first entry lets the answer, already forced into 1 to 4, serve as the index. No
  // density is set here, so refinePrinterModel supplies it.
  static constexpr std::string_view codes[] = {"", "R3", "R3+", "R4", "R4+"};
  answers.driverCode = codes[answer];
}

}  // namespace

void refinePrinterModel(Console& console, ConfigAnswers& answers) {
  answers.modelFamily = "";
  // Each test sees the code as the screen before it left it; no screen makes a later one's code.
  if (answers.driverCode == "H3") laserJetScreen(console, answers);
  if (answers.driverCode == "H7") deskJetScreen(console, answers);
  if (answers.driverCode == "R3") ricohScreen(console, answers);

  // Only the first two characters name the group: "H3+" is in the group of "H3".
  Text code = leftPart(answers.driverCode, 2);
  // Groups are numbered from 1. The bound is tested before the table is read, so a search without
  // a match stops at groupCount + 1.
  int16_t group = 1;
  while (group <= groupCount && find(ResolutionGroups[group].groupCodes, code) == 0) ++group;
  // Every code the screens can make is in a group; a code in none is a fault of the tables.
  if (group > groupCount) fail(code::badArgument, step::resolutionGroup);
  answers.driverGroup = group;

  // A density that is not zero is kept, so the caller must pass zero for a printer without a
  // density question. The four codes named here get their own value in place of the group's: C2
  // gets 136 although EP, in the same group, gets 120.
  if (answers.dpiH == 0) {
    const Text& full = answers.driverCode;
    answers.dpiH = full == "TJ"   ? 192
                   : full == "C2" ? 136
                   : full == "C3" ? 160
                   : full == "OK" ? 72
                                  : ResolutionGroups[group].groupDpi;
  }
}

}  // namespace zd
