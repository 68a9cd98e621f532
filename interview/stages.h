#pragma once
// The question stages of the interview, in the order the sequence calls them.

#include "console/console.h"
#include "interview/answers.h"

namespace zd {

// Title and printer screen: printerChoice, driverCode, defaultPrinter.
void choosePrinter(Console& console, ConfigAnswers& answers);
// Model screens for "H3", "H7" and "R3"; then driverGroup and dpiH for every printer.
void refinePrinterModel(Console& console, ConfigAnswers& answers);
// Port screen and serial screen (skipped for "JL"): portNumber, serialCode.
void chooseConnection(Console& console, ConfigAnswers& answers);
// Expanded memory, screen stripes, paper width, page-size screens.
void chooseMemoryAndWidth(Console& console, ConfigAnswers& answers);
// The width check of a typed width: widthInches, widthTenths, confirmation and key wait.
void checkWidth(Console& console, ConfigAnswers& answers);
// Mouse screen, display probe, colour-monitor test and colour question, circle screen.
void chooseMouseDisplayAndCircles(Console& console, ConfigAnswers& answers);
// Destination screen: defDrive, defPath, mediaKind.
void chooseDestination(Console& console, ConfigAnswers& answers);

// The drive named by a "DRIVE x" tail, or "" when the tail does not name one.
Text driveFromTail(std::string_view tail);

}  // namespace zd
