/*
 * Asks about the mouse, finds out which display is fitted, and settles colour and circle shape
 * from that. The probe leaves at most one display flag set, and the later steps depend on it: it
 * decides whether the colour questions are asked and which ratio screen circles get. The probe
 * must therefore run before both. Printed circles use the catalogue row of the printer instead, so
 * printerChoice has to be set before this stage begins.
 */
#include "console/console.h"
#include "interview/stages.h"
#include "interview/tables.h"

namespace zd {
namespace {

constexpr int egaMode = 9;
constexpr int cgaMode = 2;
constexpr int herculesMode = 3;
constexpr int textMode = 0;
constexpr int16_t yes = -1;

void mouseScreen(Console& console, ConfigAnswers& answers) {
  console.clearScreen();
  console.printLines({
      "OPTIONAL MOUSE",
      "",
      "SKARVEL supports the Microsoft Mouse and the Mouse Systems Mouse (2 or 3",
  });
  console.printText("buttons) through 'driver' programs that come with those mice.  You ");
  console.printHighlighted("MUST");
  console.printText(" start");
  // Too long for the three columns left: the fit rule starts it on the next row.
  console.printLines({
      "the driver (MMOUSE or MSMOUSE) before starting SKARVEL, since the driver,",
      "not SKARVEL, handles the physical connection (bus, COM1, or COM2).",
      "",
      "If the mouse moves DOWN instead of UP with SKARVEL, see 'ROTAMUS' in Chapter 2",
      "",
      "   *1. No mouse",
      "    2. Use mouse",
      "",
  });
  console.printText("Can SKARVEL expect to find a mouse driver (1 or 2, default=1): ");
  // Anything but 2 is stored as 1, so later readers meet just these two values.
  answers.mouseChoice = console.askWhole() == 2 ? 2 : 1;
}

// Which display is there is learnt from the graphics modes it refuses; the first accepted mode
// ends the probe. Only the mode switches run under the trap.
void probeDisplay(Console& console, ConfigAnswers& answers) {
  // The flag is set after the mode switch, so a refused mode skips that line and leaves the flag
  // at 0. The result tells whether the switch went through and so whether the next mode is tried.
  bool found = armTrap([&] {
    console.setDisplayMode(egaMode, step::probeEgaMode);
    answers.hasEga = yes;
  });
  if (!found) {
    found = armTrap([&] {
      console.setDisplayMode(cgaMode, step::probeCgaMode);
      answers.hasCga = yes;
    });
  }
  if (!found) {
    // The result is not kept, as there is no further mode to try. If this one is refused too, all
    // three flags stay 0, which stands for a text-only display.
    armTrap([&] {
      console.setDisplayMode(herculesMode, step::probeHerculesMode);
      answers.hasHercules = yes;
    });
  }
  console.setDisplayMode(textMode, step::backToTextMode);
}

// Prints without clearing first: it relies on the mode switches just before it to leave an empty
// screen.
void colorScreens(Console& console, ConfigAnswers& answers) {
  console.printLines({
      "COLOR MONITOR TEST",
      "",
      "Can this screen display color: ",
      "",
      "   *1. yes",
      "    2. no: monochrome (one color only), composite, Compaq portable, etc.",
      "",
  });
  console.printText("Please select by number (1 or 2, default=1), press ENTER");
  console.printText(enterSymbol);
  console.printText(": ");
  if (console.askWhole() == 2) {
    // Leaves colorLine empty and colorChoice at 0; the option alone records a monochrome screen.
    answers.monoOption = "/B";
    return;
  }

  console.printLines({
      "",
      "",
      "Which color do you want SKARVEL to use on-screen: ",
      "",
  });
  for (int16_t color = 0; color <= 15; ++color) {
    console.setForeground(color);
    console.printNumber(color);
  }
  // Without this the prompt below would appear in colour 15, the last one of the loop.
  console.setForeground(normalColor);
  console.newLine();
  console.newLine();
  console.printText("Please select by number (0-15, default=14), press ENTER ");
  console.printText(enterSymbol);
  console.printText(": ");
  answers.colorChoice = 14;
  // An empty line keeps 14, so it must be told from a typed 0.
  Converted typed = console.askValue("", ValueKind::whole);
  if (!typed.blank) answers.colorChoice = typed.whole;
  if (answers.colorChoice < 0 || answers.colorChoice > 15) answers.colorChoice = 14;
  // textForm puts a blank before a number that is not negative, so 14 gives ".CO 14"; the range
  // check above guarantees that blank.
  answers.colorLine = ".CO" + textForm(answers.colorChoice);
}

void circleScreen(Console& console, ConfigAnswers& answers) {
  console.clearScreen();
  console.printLines({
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
  });
  console.printText("Please choose by number (1 or 2, default=1): ");
  answers.circleChoice = console.askWhole() == 2 ? 2 : 1;

  // Screen circles take their ratio from the display flags. The last branch serves CGA as well as
  // a display that refused all three modes.
  if (answers.circleChoice == 2) {
    if (answers.hasEga) {
      answers.aspectX = 4;
      answers.aspectY = 3;
    } else if (answers.hasHercules) {
      answers.aspectX = 30;
      answers.aspectY = 19;
    } else {
      answers.aspectX = 12;
      answers.aspectY = 5;
    }
  } else {
    // The catalogue row chosen counts, whatever model was picked after it.
    std::string_view row = PrinterCatalog[answers.printerChoice];
    // Two-character fields at positions 4 and 7 of the row hold the ratio; row 6, for example,
    // yields 15 and 9.
    answers.aspectX = roundToWhole(valueOfText(middlePart(row, 4, 2)));
    answers.aspectY = roundToWhole(valueOfText(middlePart(row, 7, 2)));
  }
}

}  // namespace

void chooseMouseDisplayAndCircles(Console& console, ConfigAnswers& answers) {
  mouseScreen(console, answers);
  probeDisplay(console, answers);
  // An EGA display gets a fixed colour line without a question. With Hercules or no graphics,
  // colorLine stays empty.
  if (answers.hasEga) {
    answers.colorLine = ".CO 14,2,2";
  } else if (answers.hasCga) {
    colorScreens(console, answers);
  }
  circleScreen(console, answers);
}

}  // namespace zd
