/*
 * Settles expanded memory, paper width and page-height limits, in that order because each screen
 * depends on the ones before it. Expanded memory decides which width is suggested and whether the
 * page-size screens appear at all; the driver code and dpiH, set by earlier stages, supply the
 * rest. The width is kept as text in tenths of an inch, and a width typed by the user goes through
 * checkWidth, which also fills in the inches.
 */
#include <cmath>
#include <string>

#include "console/console.h"
#include "interview/stages.h"

namespace zd {
namespace {

// Limits of one graphics line in printer dots, and the width that replaces one too wide.
constexpr double fewestDots = 640;
constexpr double mostDots = 4000;
constexpr float fallbackInches = 8;
constexpr float tenthsAbove = 20;  // a typed figure above this is read as tenths of an inch

void expandedMemoryScreen(Console& console, ConfigAnswers& answers) {
  console.clearScreen();
  console.printLines({
      "EXPANDED MEMORY SUPPORT  (EMS - ABOVE BOARD, JLASER, OR EQUIVALENT)",
      "",
      "SKARVEL can use conventional memory (RAM) and EXPANDED MEMORY (EMS).",
      "It cannot use the 'Extended Memory' of an 80286 'AT' computer.",
      "",
      "How much EXPANDED MEMORY (EMS) is installed on your computer and available to",
      "SKARVEL?  Deduct RAM disks, spoolers, and anything else that uses EMS.",
      "Deduct 1 Meg for JLaser, if you're using it.",
      "",
      "     *0. no EMS available to SKARVEL",
      "      1. 1 Meg",
      "      2. 2 Meg",
      "      3. 3 Megs or more",
      "",
  });
  console.printText("Please reply with a number (0-3, default = 0): ");
  int16_t megs = console.askWhole();
  // Unlike the other menus this one clamps: a reply of 8 is stored as 3, while an empty or
  // negative one becomes 0.
  if (megs < 1) {
    megs = 0;
  } else if (megs > 3) {
    megs = 3;
  }
  answers.emsMegs = megs;

  // Asked only when there is expanded memory. Otherwise stripesAnswer stays empty, which differs
  // from "N".
  if (answers.emsMegs > 0) {
    console.printLines({
        "",
        "",
    });
    console.printText(
        "Do stripes or extra dashes appear on the SKARVEL screens (Y/N, default=N): ");
    Text reply = console.askText();
    // Only a single Y in either case counts; "yes" is stored as "N".
    answers.stripesAnswer = reply == "Y" || reply == "y" ? "Y" : "N";
  }
}

// These drivers keep the suggested 80 without a menu. They are tested only after the narrow-page
// question, so one of them at 300 dots per inch without expanded memory is still asked for a width
// there.
bool neverGetsWidthMenu(const Text& code) {
  return code == "D2" || code == "H1" || code == "H1+" || code == "H2" || code == "H2+" ||
         code == "JL";
}

void paperWidthScreen(Console& console, ConfigAnswers& answers) {
  console.clearScreen();
  console.printLines({
      "PAPER WIDTH",
      "",
  });

  // With expanded memory any printer can afford a full 8 inches; without it the high resolutions
  // are steered towards narrower pages.
  if (answers.emsMegs > 0) {
    answers.widthTenths = "80";
  } else if (answers.driverCode == "H3") {
    // Tested before the resolution, so H3 gets 5.0 inches even if its dpiH is 300, which would
    // otherwise give 4.0.
    answers.widthTenths = "50";
  } else if (answers.dpiH == 300) {
    answers.widthTenths = "40";
  } else if (answers.dpiH == 180) {
    answers.widthTenths = "57";
  } else {
    answers.widthTenths = "80";
    if (answers.driverCode == "TJ") {
      console.printText("The ThinkJet's hardware limitation is 6.6 inches per graphics line.",
                        true);
    }
  }

  // This compares text, not numbers. It works because the values possible here have two digits;
  // "136", which would sort below "80", is set only further down.
  if (compareText(answers.widthTenths, "80") < 0) {
    // The two digits are shown with a point between them, so "57" reads 5.7.
    const Text& tenths = answers.widthTenths;
    console.printLines({
        "Your high-resolution printer needs a very large amount of memory for graphics.",
        "We recommend you use a width of " + middlePart(tenths, 1, 1) + "." +
            middlePart(tenths, 2, 1) + " inches to maximize available height.",
        "Chapters 2 and 15 offer further information about this.",
        "",
    });
    answers.widthInches =
        console.askDecimal("Please press 'ENTER' to continue, or type a different width: ");
    // Pressing ENTER keeps the suggested tenths and skips the check, so widthInches holds no width
    // in that case and widthTenths is the field to rely on.
    if (answers.widthInches > 0) checkWidth(console, answers);
    console.newLine();
    return;
  }
  if (neverGetsWidthMenu(answers.driverCode)) return;

  console.printLines({
      "Wide paper needs much more memory than narrow paper, so we suggest you use the",
      "narrowest width that will meet your normal needs.  You can change this later.",
      "",
      "    *1.   8   inches (narrow, highly recommended)",
      "     2.  13.6 inches (wide, special-purpose and 640K memory or EMS only)",
      "     3.   4   inches (half-width for laser printers with limited memory)",
      "     4.   -   you want to set your own width",
      "",
  });
  console.printText("Please choose paper width (1 - 4, default=1): ");
  int16_t choice = console.askWhole();
  // Choices 2 and 3 set only the tenths and leave widthInches at 0; choice 4 goes through
  // checkWidth, which sets both.
  if (choice == 2) {
    answers.widthTenths = "136";
  } else if (choice == 3) {
    answers.widthTenths = "40";
  } else if (choice == 4) {
    console.newLine();
    console.printText("How wide should the work page be (in inches, e.g., 4, 4.5, 8.5 etc.): ");
    answers.widthInches = console.askDecimal();
    // Called even for 0, which the lower limit turns into a usable width: at 120 dots per inch,
    // 640 / 120 gives 5.33 inches, stored as 53.
    checkWidth(console, answers);
  } else {
    answers.widthTenths = "80";
  }
}

void pageSizeScreens(Console& console, ConfigAnswers& answers) {
  console.clearScreen();
  console.printLines({
      "PAGE SIZE AND NUMBER OF WORK PAGES",
      "",
  });
  console.setForeground(highlightColor);
  console.printLines({
      "There may not be enough memory on the computer for SKARVEL to create an 11-inch",
      "tall unmagnified page.  You can create and print part of a page at a time, or",
      "magnify while printing to fill out the page, or limit some other features.",
  });
  console.setForeground(normalColor);
  console.printLines({
      "",
      "To increase the page height: either re-run ZIDODUVA and set a narrow width, or",
      "restrict the use of UNDO with BLOCKS.  If you're new to SKARVEL and don't know",
      "what any of this means yet, just use the default (#2) to get started.",
      "",
      "Do you want:   1. Restricted UNDO, taller page",
      "              *2. Full use of UNDO, shorter page",
      "",
  });
  console.printText("Please choose by number (1 or 2, default=2): ");
  answers.undoChoice = console.askWhole() == 1 ? 1 : 2;

  console.clearScreen();
  console.printLines({
      "You can also make the page a little taller by accepting these limits:",
      "",
      "   1. smaller ZOOM (Page View)",
      "   2. use only NEWFONTS (see Chapter 17 before selecting this)",
      "   3. both options",
      "  *4. neither option; use shorter page",
      "",
  });
  console.printText("Please choose by number (1-4, default=4): ");
  int16_t taller = console.askWhole();
  if (taller < 1 || taller > 4) taller = 4;
  answers.tallerChoice = taller;
  // Choice 3 sets both options. Without 1 or 3 zoomOption stays empty, whereas fontOption gets a
  // value on every path through this screen.
  if (taller == 1 || taller == 3) answers.zoomOption = "/Z5";
  answers.fontOption = taller == 2 || taller == 3 ? "/L1" : "/L;";
}

}  // namespace

// Expects widthInches to hold the typed figure and dpiH to be non-zero, since it is divided by.
// Both width fields are replaced, and the call returns only after a key press.
void checkWidth(Console& console, ConfigAnswers& answers) {
  // Every value stored is a single-precision one; the products are taken exactly from it.
  float inches = answers.widthInches;
  double dpi = answers.dpiH;
  // The unit is settled before the limits are applied. At 240 dots per inch, 85 becomes 8.5 and
  // passes with 2040 dots, but 20 is still taken as inches, makes 4800 dots and falls back to 8.
  if (inches > tenthsAbove) inches = inches / 10.0f;
  // A width of 2 at 240 dots per inch is only 480 dots, so it grows to 2.67 inches, shown as 2.7
  // and stored as 26.
  if (dpi * inches < fewestDots) inches = static_cast<float>(fewestDots / dpi);
  if (dpi * inches > mostDots) inches = fallbackInches;
  answers.widthInches = inches;
  // Cut down to whole tenths, so 4.1 (held as 4.0999999) is stored as 40 though shown as 4.1.
  answers.widthTenths = std::to_string(static_cast<long>(std::floor(double{inches} * 10)));

  console.newLine();
  console.printFormatted("Width has been set at ##.# inches", inches, true);
  console.newLine();
  console.printText("Press any key to continue...");
  console.waitForKey();
}

void chooseMemoryAndWidth(Console& console, ConfigAnswers& answers) {
  expandedMemoryScreen(console, answers);
  paperWidthScreen(console, answers);
  // The default must be set here because the page-size screens, which also set it, are often
  // skipped. In that case tallerChoice, zoomOption and fontOption keep their initial values.
  answers.undoChoice = 2;
  if (answers.dpiH > 150 && answers.emsMegs == 0) pageSizeScreens(console, answers);
}

}  // namespace zd
