/*
 * Asks which port the printer hangs on and, for the two serial choices, how that port is set. The
 * entry point looks at the driver code first, since JL ends the stage before a screen appears, and
 * goes on to the serial screen only for menu items 4 and 5. Results go into the shared answers
 * record as a port number and one packed serial code. A number outside a menu takes that menu's
 * default instead of being asked again.
 */
#include "console/console.h"
#include "interview/stages.h"
#include "interview/tables.h"

namespace zd {
namespace {

// Rate, parity, stop and data bits occupy separate bits of one number, so they can simply be
// added: 1200 baud without parity is 128 + 0 + 0 + 3 = 131.
constexpr int16_t baud1200 = 128;
constexpr int16_t baud9600 = 224;
constexpr int16_t oneStopBit = 0;
constexpr int16_t eightDataBits = 3;

void serialScreen(Console& console, ConfigAnswers& answers) {
  console.clearScreen();
  // The LaserJet's own serial default is 9600 baud; every other printer's is 1200.
  bool laserJet = answers.modelFamily == "HP";
  console.printLines({
      "SERIAL COMMUNICATIONS SETUP",
      "",
      "If you do not know the answers to these questions, either use our defaults",
      "or see your printer manual to find out what the printer expects to use.",
      "",
      "What is the BAUD rate (use '1200' for most printers, '9600' for LaserJet)",
      laserJet ? "         1. 1200          *2. 9600" : "        *1. 1200           2. 9600",
      "",
      "Please choose by number (1 or 2, default is marked): ",
  });
  int16_t baud = laserJet ? baud9600 : baud1200;
  int16_t answer = console.askWhole();
  // The rate may be typed as its menu number or as the figure itself. Other input, 2400 for
  // instance, keeps the rate marked for this printer.
  if (answer == 2 || answer == 9600) {
    baud = baud9600;
  } else if (answer == 1 || answer == 1200) {
    baud = baud1200;
  }

  console.printLines({
      "",
      "",
      " How is PARITY set:",
      "",
      "    *1. NONE      2. ODD      3. EVEN",
      "",
      "Please choose by number (1 - 3, default=1): ",
  });
  int16_t parity = console.askWhole();
  if (parity < 1 || parity > 3) parity = 1;
  // Parity is within 1 to 3 by now, so the lookup stays on the menu's rows. EVEN at 1200 baud
  // gives 24 + 128 + 0 + 3 = 155.
  answers.serialCode = static_cast<int16_t>(parityBits[parity] + baud + oneStopBit + eightDataBits);
}

}  // namespace

void chooseConnection(Console& console, ConfigAnswers& answers) {
  answers.portNumber = 1;
  if (answers.driverCode == "JL") return;  // the JLaser sits on its own card, not on a port

  console.clearScreen();
  console.printLines({
      "HOW IS YOUR PRINTER CONNECTED TO THE COMPUTER?",
      "",
      "  *1. LPT1 - Parallel Printer Port #1",
      "   2. LPT2 - Parallel Printer Port #2",
      "   3. LPT3 - Parallel Printer Port #3",
      "   4. COM1 - Serial Communications Port #1 (RS-232)",
      "   5. COM2 - Serial Communications Port #2 (RS-232)",
      "",
      "Please select by number (1-5, default=1): ",
  });
  int16_t port = console.askWhole();
  if (port < 1 || port > 5) port = 1;
  answers.portNumber = port;
  answers.serialCode = 0;
  if (port >= 4) {
    // COM ports count from 1 again, so items 4 and 5 become 1 and 2. COM1 then shares number 1
    // with LPT1, and a non-zero serialCode is what tells them apart.
    answers.portNumber = static_cast<int16_t>(port - 3);
    serialScreen(console, answers);
  }
}

}  // namespace zd
