// Whole runs of the program: the command line, wrong settings, and the ways a scripted run ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "testsupport/run_program.h"

namespace zd::test {
namespace {

// Each test builds its own ProgramRun, feeds the program scripted input and judges it from outside
// by exit status, standard output, standard error and the files left on drive C. Status 0 goes
// with help and version, 1 with a dialogue cut short, 2 with a wrong setting, and 128 plus the
// number with a signal. Screens reach standard output as snapshots closed by a form feed line, so
// a trailing "\f\n" shows that the last one was written whole. The printer screen is rebuilt by
// hand in printerScreen and compared with the start of a real transcript.
TEST(Program, HelpAndVersion) {
  ProgramRun program;
  RunResult help = program.run("", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* setting : {"ZIDODUVA_DRIVE_", "ZIDODUVA_CURRENT_DRIVE", "ZIDODUVA_DISPLAY",
                              "ZIDODUVA_RECORD", "NO_COLOR"})
    EXPECT_NE(help.out.find(setting), std::string::npos) << setting;
  RunResult shortHelp = program.run("", {"-h"});
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(shortHelp.out, help.out);

  RunResult version = program.run("", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zidoduva " ZIDODUVA_VERSION "\n");
  EXPECT_EQ(version.err, "");

  // Anything else is the dialogue's tail, "--help" among other words included.
  RunResult tail = program.run("", {"--help", "x"});
  EXPECT_EQ(tail.status, 1);
  EXPECT_NE(tail.out.find("\f\n"), std::string::npos);
}

TEST(Program, AWrongSettingStopsBeforeAnythingIsShown) {
  ProgramRun program;
  // A FIFO exists but is no directory, and opening one for reading blocks until a writer comes, so
  // a program that simply opened it could hang here.
  ASSERT_EQ(::mkfifo((program.drive('C') / "fifo").c_str(), 0600), 0);
  // The variable to set, its bad value, and the text that the error message must contain.
  struct Case {
    std::string name, value, named;
  };
  for (const Case& c :
       {Case{"ZIDODUVA_DISPLAY", "plasma", "ZIDODUVA_DISPLAY"},
        Case{"ZIDODUVA_CURRENT_DRIVE", "CD", "ZIDODUVA_CURRENT_DRIVE"},
        Case{"ZIDODUVA_DRIVE_B", (program.drive('C') / "fifo").string(), "ZIDODUVA_DRIVE_B"},
        Case{"ZIDODUVA_DRIVE_B", "/dev/null", "ZIDODUVA_DRIVE_B"},
        Case{"ZIDODUVA_RECORD", "/no/such/dir/keys", "ZIDODUVA_RECORD"}}) {
    RunOptions options;
    // This would answer the first screen, so a run that ignored the bad setting would show output
    // and fail the checks.
    options.input = "\n";
    options.environment = {{c.name, c.value}};
    RunResult result = program.run(options);
    EXPECT_EQ(result.status, 2) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    // The first newline must also be the last character, so the message is exactly one line:
    // "ab\n" has it at 2, and its size less one is 2. An empty message would pass too, because
    // npos equals 0 - 1 in size_t; the check above rules that out.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

TEST(Program, InputThatEndsEarly) {
  ProgramRun program;
  RunResult result = program.run("");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "zidoduva: the input ended before the dialogue did, at \"Please choose your printer by "
            "number (1 -  22 , default =  6 ):\"; every file is as it was before the run\n");
  // The screen the dialogue was waiting on is the last snapshot.
  EXPECT_GT(result.out.size(), 2u);
  EXPECT_EQ(result.out.substr(result.out.size() - 2), "\f\n");
  // An empty listing means that neither a definitions file nor a partly written one was left
  // behind.
  EXPECT_EQ(program.list('C'), std::vector<std::string>{});
}

TEST(Program, StandardOutputClosedEarly) {
  ProgramRun program;
  RunOptions options;
  // Plenty of answers, so that the input is not what runs out first. That ending has status 1 as
  // well, and only the error text tells the two apart.
  options.input = std::string(200, '\n');
  options.closeOutput = true;
  RunResult result = program.run(options);
  // Writing to a pipe without a reader raises SIGPIPE, which kills a process by default. Zero here
  // means the program exited by itself and could still print its message.
  EXPECT_EQ(result.signal, 0) << "killed by signal " << result.signal;
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "zidoduva: standard output closed before the dialogue ended; every file is as it was "
            "before the run\n");
}

TEST(Program, ASignalEndsTheRunInOrder) {
  ProgramRun program;
  RunOptions options;
  options.input = "\n";  // the printer screen answered; the next screen waits for more
  options.signal = SIGTERM;
  RunResult result = program.run(options);
  EXPECT_EQ(result.signal, 0);
  // The program reports the signal through an ordinary exit, which is why the signal field above
  // is 0. SIGTERM is 15, so the status is 143.
  EXPECT_EQ(result.status, 128 + SIGTERM);
  EXPECT_EQ(result.out.substr(result.out.size() - 2), "\f\n");
  EXPECT_EQ(program.list('C'), std::vector<std::string>{});
}

// The printer screen as the dialogue draws it, with "7x" typed at its prompt.
std::string printerScreen() {
  // The order is the numbering on the screen: printer n is names[n - 1], with 1 to 11 in the left
  // column and 12 to 22 in the right.
  const char* names[22] = {"C.Itoh 1570 Hi-Resolution",
                           "C.Itoh 8510,1550 @160 dots/inch",
                           "C.Itoh 8510,1550 @136 dots/inch",
                           "C.Itoh Prowriter Junior",
                           "Epson MX-80, MX-100 with GRAFTRAX",
                           "Epson FX, JX, LX, RX",
                           "Epson LQ Hi-Resolution (180 by 180)",
                           "Gemini 10X, 15X, most other STARs",
                           "IBM Graphics Printer",
                           "IBM Proprinter",
                           "IBM Color Graphics Printer",
                           "H-P DeskJet",
                           "H-P LaserJet or LaserJet Plus",
                           "H-P ThinkJet (192 by 96)",
                           "Okidata Microline 92-193, 84-2",
                           "Okidata Microline Plug-n-Play",
                           "Radio Shack narrow DMP 105-200",
                           "Radio Shack wide DMP 400-500",
                           "Radio Shack DMP 2100,2100P Hi-Res",
                           "Ricoh Laser",
                           "Talltree JLaser",
                           "Toshiba 24-pin (180 by 180) Hi-Res"};
  // Five characters come before each name: the default's star or a blank, the number right-aligned
  // in two places, a full stop and a blank. Entry 6 starts "* 6. Epson FX" and entry 12 starts "
  // 12. H-P DeskJet".
  auto entry = [&](int n) {
    return std::string(n == 6 ? "*" : " ") + (n < 10 ? " " : "") + std::to_string(n) + ". " +
           names[n - 1];
  };
  std::string screen =
      "      S K A R V E L           CONFIGURATION PROCEDURE           Ver 3.00\n"
      "\n"
      "Welcome to Dalmyre's SKARVEL!  This procedure will customize SKARVEL Version 3\n"
      "for your equipment.  Please select your answers by NUMBER, then press ENTER \u25C4\u2500\u2518\n"
      "\n"
      "SKARVEL supports these printers:\n"
      "\n";
  for (int row = 1; row <= 11; ++row) {
    std::string left = entry(row);
    // The right column starts after 40 characters. Entry 7 is 5 + 35 = 40 long and gets no padding
    // at all; a longer left entry would make the unsigned subtraction wrap round.
    screen += left + std::string(40 - left.size(), ' ') + entry(row + 11) + "\n";
  }
  screen +=
      "\n"
      "Try  EPSON FX-series  if your own printer is not on this list.\n"
      "\n"
      "Please choose your printer by number (1 -  22 , default =  6 ): 7x\n"
      "\f\n";
  return screen;
}

TEST(Program, PrinterScreenTranscriptAndRecording) {
  ProgramRun program;
  RunOptions options;
  options.input = "7x\n";
  options.environment = {{"ZIDODUVA_RECORD", (program.root() / "keys").string()}};
  RunResult result = program.run(options);
  EXPECT_EQ(result.status, 1);
  // rfind from position 0 can match only at the start, so this is a prefix test; the prompt quoted
  // after it is left open.
  EXPECT_EQ(result.err.rfind("zidoduva: the input ended before the dialogue did, at \"", 0), 0u)
      << result.err;
  ASSERT_GE(result.out.size(), printerScreen().size());
  EXPECT_EQ(result.out.substr(0, printerScreen().size()), printerScreen());
  // Row 7 has no refinement screen: the connection screen waits for its answer.
  EXPECT_EQ(lastSnapshot(result.out).rfind("HOW IS YOUR PRINTER CONNECTED", 0), 0u)
      << lastSnapshot(result.out);

  std::ifstream keys(program.root() / "keys", std::ios::binary);
  std::string recorded((std::istreambuf_iterator<char>(keys)), std::istreambuf_iterator<char>());
  // The newline that was fed in is recorded as a carriage return, the form the Enter key has in a
  // record.
  EXPECT_EQ(recorded, "7x\r");
  // The recording replays the same run.
  RunResult replay = program.run(recorded);
  EXPECT_EQ(replay.out, result.out);
}

}  // namespace
}  // namespace zd::test
