#include "console/console.h"
#include "interview/stages.h"

namespace zd {

Text driveFromTail(std::string_view tail) {
  Text word = upperCase(trim(tail));
  // "DRIVE " and a letter; whatever follows the letter ("C:\WORK") is not looked at.
  Text letter = middlePart(word, 7, 1);
  if (leftPart(word, 6) != "DRIVE " || letter.empty() || letter == " ") return "";
  if (compareText(letter, "A") < 0 || compareText(letter, "Z") > 0) return "";
  return letter;
}

void chooseDestination(Console& console, ConfigAnswers& answers) {
  answers.defDrive = driveFromTail(console.commandTail());

  console.clearScreen();
  console.printText("Now, we will save your answers on disk, in a file called 'KV.DEF'", true);
  if (answers.defDrive.empty()) {
    console.printText("If you want this file on the current DEFAULT DRIVE, just press ENTER ");
    console.printText(enterSymbol, true);
    console.newLine();
    console.printText("Otherwise, type just the ");
    console.printHighlighted("LETTER ");
    // Ends in column 80: the deferred wrap leaves no empty row after it.
    console.printText("(no path or colon) of the drive you want to use,", true);
    console.printText("and press ENTER ");
    console.printText(enterSymbol);
    console.printText(".  If in doubt, just press ENTER ");
    console.printText(enterSymbol);
    console.printText(" : ");
    // The first character is taken as it is: a drive that cannot be used fails when the file
    // is created, where that failure is reported.
    answers.defDrive = upperCase(leftPart(console.askText(), 1));
  }

  if (!answers.defDrive.empty()) answers.defDrive += ":";
  answers.defPath = answers.defDrive + "KV.DEF";

  console.newLine();
  console.newLine();
  console.printText("Are you installing to a FLOPPY or a HARD drive:", true);
  console.newLine();
  bool floppy = answers.defDrive == "A:" || answers.defDrive == "B:";
  answers.mediaKind = floppy ? 1 : 2;
  console.printText(floppy ? "    *1. Floppy       2. Hard     (default is FLOPPY)"
                           : "     1. Floppy      *2. Hard     (default is HARD)",
                    true);
  console.newLine();
  int16_t answer = console.askWhole("Please select by number (1 or 2): ");
  if (answer == 1 || answer == 2) answers.mediaKind = answer;
  console.newLine();
}

}  // namespace zd
