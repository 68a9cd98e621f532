/*
 * Runs the connection stage on scripted keystrokes and compares both the stored numbers and the
 * text left on the screen. A StageRun supplies the console and the answers record; a test fills in
 * the driver code and model family that the stage reads, calls it once, then inspects the results.
 * The table covers defaults, bounds and the packing of the serial code, while the screen tests pin
 * the exact wording and the marked default.
 */
#include <gtest/gtest.h>

#include "interview/stages.h"
#include "testsupport/stage_fixtures.h"

namespace zd {
namespace {

using stagetest::rowsOf;
using stagetest::screenOf;
using stagetest::StageRun;

// One scripted run: the model family set beforehand, the keys for up to three questions, and the
// port number and serial code expected afterwards.
struct ConnectionCase {
  std::string family;
  std::string keys;
  int16_t port;
  int16_t serial;
};

TEST(Connection, PortAndSerialAnswers) {
  // Parallel choices end after one answer with serial code 0; items 4 and 5 need two more lines,
  // for rate and parity. The codes are sums: 227 is 224 + 3 for 9600 baud, 131 is 128 + 3 for
  // 1200, and ODD adds 8 and EVEN 24. Only the family "HP" moves the default rate to 9600, so "H7"
  // and "R3" still give 131.
  const ConnectionCase cases[] = {
      {"", "\r", 1, 0},
      {"", "0\r", 1, 0},
      {"", "6\r", 1, 0},
      {"", "2\r", 2, 0},
      {"", "3\r", 3, 0},
      {"", "-1\r", 1, 0},
      {"HP", "4\r\r\r", 1, 227},
      {"", "4\r\r\r", 1, 131},
      {"H7", "5\r\r\r", 2, 131},
      {"R3", "4\r\r\r", 1, 131},
      {"", "4\r1\r1\r", 1, 131},
      {"", "4\r2\r1\r", 1, 227},
      {"", "4\r1200\r2\r", 1, 139},
      {"", "4\r9600\r3\r", 1, 251},
      {"HP", "4\r1\r3\r", 1, 155},
      {"", "4\r\r3\r", 1, 155},
      {"", "4\r\r4\r", 1, 131},
      {"", "4\r\r0\r", 1, 131},
      {"HP", "4\r2400\r\r", 1, 227},
      {"HP", "4\r300\r\r", 1, 227},
      {"HP", "4\r3\r\r", 1, 227},
      {"HP", "4\r0\r\r", 1, 227},
      {"", "4\r2400\r2\r", 1, 139},
  };
  for (const ConnectionCase& c : cases) {
    SCOPED_TRACE("family \"" + c.family + "\", keys " + ::testing::PrintToString(c.keys));
    StageRun run(c.keys);
    // A driver code other than JL is needed here, or the stage would return before reading a key.
    run.answers.driverCode = "FX";
    run.answers.modelFamily = c.family;
    chooseConnection(run.console, run.answers);
    EXPECT_EQ(run.answers.portNumber, c.port);
    EXPECT_EQ(run.answers.serialCode, c.serial);
  }
}

TEST(Connection, JLaserSeesNoScreen) {
  // No keys are scripted because this path asks nothing; the port is still set to 1 and the serial
  // code keeps its initial 0.
  StageRun run("");
  run.answers.driverCode = "JL";
  chooseConnection(run.console, run.answers);
  EXPECT_EQ(run.answers.portNumber, 1);
  EXPECT_EQ(run.answers.serialCode, 0);
  EXPECT_TRUE(stagetest::isBlank(run.console.screen()));
}

TEST(Connection, PortScreen) {
  StageRun run("3\r");
  run.answers.driverCode = "FX";
  chooseConnection(run.console, run.answers);
  EXPECT_EQ(rowsOf(run.console.screen()), screenOf({
                                              "HOW IS YOUR PRINTER CONNECTED TO THE COMPUTER?",
                                              "",
                                              "  *1. LPT1 - Parallel Printer Port #1",
                                              "   2. LPT2 - Parallel Printer Port #2",
                                              "   3. LPT3 - Parallel Printer Port #3",
                                              "   4. COM1 - Serial Communications Port #1 (RS-232)",
                                              "   5. COM2 - Serial Communications Port #2 (RS-232)",
                                              "",
                                              "Please select by number (1-5, default=1):",
                                              "? 3",
                                          }));
}

TEST(Connection, SerialScreenMarksTheLaserJetsRate) {
  for (std::string family : {"HP", ""}) {
    // Selects COM2, leaves the rate at its default by an empty line, and picks ODD parity, so that
    // only the family can make the two codes differ.
    StageRun run("5\r\r2\r");
    run.answers.driverCode = "FX";
    run.answers.modelFamily = family;
    chooseConnection(run.console, run.answers);
    // The stage clears twice but one saved screen is expected: the first clear meets a screen that
    // is still blank.
    EXPECT_EQ(run.front.cleared.size(), 1u);  // the port screen
    EXPECT_EQ(rowsOf(run.console.screen()),
              screenOf({
                  "SERIAL COMMUNICATIONS SETUP",
                  "",
                  "If you do not know the answers to these questions, either use our defaults",
                  "or see your printer manual to find out what the printer expects to use.",
                  "",
                  "What is the BAUD rate (use '1200' for most printers, '9600' for LaserJet)",
                  family == "HP" ? "         1. 1200          *2. 9600"
                                 : "        *1. 1200           2. 9600",
                  "",
                  "Please choose by number (1 or 2, default is marked):",
                  "?",
                  "",
                  "",
                  " How is PARITY set:",
                  "",
                  "    *1. NONE      2. ODD      3. EVEN",
                  "",
                  "Please choose by number (1 - 3, default=1):",
                  "? 2",
              }));
    EXPECT_EQ(run.answers.portNumber, 2);
    // With ODD parity the sums are 224 + 8 + 3 = 235 for the LaserJet and 128 + 8 + 3 = 139
    // otherwise.
    EXPECT_EQ(run.answers.serialCode, family == "HP" ? 235 : 139);
  }
}

}  // namespace
}  // namespace zd
