#include "console/console.h"
#include "interview/stages.h"
#include "interview/tables.h"

namespace zd {
namespace {

// The row an answer to the printer prompt selects, 0 for none. The range is checked on the value
// itself first: any number, however large, that is not a row number asks the question again.
int16_t rowFromAnswer(std::string_view line) {
  double value = valueOfText(line);
  if (!(value >= 0.5 && value <= printerCount + 0.5)) return 0;
  return roundToWhole(value);
}

void printTitle(Console& console) {
  console.clearScreen();
  console.printHighlighted(
      "      S K A R V E L           CONFIGURATION PROCEDURE           Ver 3.00", true);
  console.newLine();
  console.printText(
      "Welcome to Dalmyre's SKARVEL!  This procedure will customize SKARVEL Version 3", true);
  console.printText("for your equipment.  Please select your answers by ");
  console.printHighlighted("NUMBER");
  console.printText(", then press ENTER ");
  console.printText(enterSymbol, true);
  console.newLine();
  console.printText("SKARVEL supports these printers:", true);
}

// Two columns of eleven, visited 1, 12, 2, 13, ...; the first "FX" row met becomes the default.
void printList(Console& console, ConfigAnswers& answers) {
  constexpr int half = printerCount / 2;
  for (int line = 1; line <= half; ++line) {
    for (int column = 0; column <= 1; ++column) {
      int n = half * column + line;
      std::string_view row = PrinterCatalog[n];
      console.placeCursor(line + 7, 40 * column + 1);
      if (leftPart(row, 2) == "FX" && answers.defaultPrinter == 0) {
        answers.defaultPrinter = static_cast<int16_t>(n);
        console.printText("*");
      } else {
        console.printText(" ");
      }
      if (n < 10) console.printText(" ");
      console.printText(middlePart(textForm(static_cast<int16_t>(n)), 2));
      console.printText(". ");
      console.printText(middlePart(row, 10, 35));
    }
    console.newLine();
  }
}

}  // namespace

void choosePrinter(Console& console, ConfigAnswers& answers) {
  printTitle(console);
  printList(console, answers);
  console.newLine();
  console.printText("Try  EPSON FX-series  if your own printer is not on this list.", true);
  console.newLine();

  answers.printerChoice = 0;
  while (answers.printerChoice < 1 || answers.printerChoice > printerCount) {
    console.printText("Please choose your printer by number (1 - ");
    console.printNumber(printerCount);
    console.printText(", default = ");
    console.printNumber(answers.defaultPrinter);
    console.printText("): ");
    // Keys typed while the list was drawn, or after a refused answer, must not choose a printer.
    console.discardKeys();
    answers.printerChoice = answers.defaultPrinter;
    Text line = console.readLine();
    if (!line.empty()) answers.printerChoice = rowFromAnswer(line);
  }
  answers.driverCode = leftPart(PrinterCatalog[answers.printerChoice], 2);
}

}  // namespace zd
