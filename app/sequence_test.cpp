#include "app/sequence.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "testsupport/stage_fixtures.h"
#include "testsupport/temp_dir.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using stagetest::CapturingFrontEnd;
using stagetest::rowsOf;
using stagetest::rowText;

// A run of the whole dialogue with drive C in a fresh directory of its own.
class Interview : public ::testing::Test {
 protected:
  void SetUp() override { settings.drives['C' - 'A'] = driveC.string(); }

  int run(std::string keys, Text tail, bool interactive = false) {
    front.emplace(std::move(keys), &transcript);
    front->interactiveConsole = interactive;
    console.emplace(*front, DisplayKind::vga, std::move(tail));
    Files files(settings);
    Ending ending = runInterview(*console, files);
    reason = ending.reason;
    return ending.status;
  }

  std::string definitions() const {
    std::ifstream in(driveC / "KV.DEF", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  bool screenHolds(std::string_view text) const {
    for (const std::string& row : rowsOf(console->screen())) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }

  test::TempDir temp{"interview"};
  fs::path driveC = temp.path();
  DriveMap settings;
  std::string transcript;
  std::string reason;
  std::optional<CapturingFrontEnd> front;
  std::optional<Console> console;
};

// Printer, port, memory, width, mouse, circles, floppy-or-hard, command processor.
const std::string allDefaults = "\r\r\r\r\r\r\r\r";

TEST_F(Interview, DefaultsRunThroughEveryScreenAndWriteTheFile) {
  EXPECT_EQ(run(allDefaults, "DRIVE C"), 0);
  std::vector<std::string> titles;
  for (const Screen& screen : front->cleared) titles.push_back(rowText(screen, 1));
  ASSERT_GE(titles.size(), 7u);
  EXPECT_EQ(titles[0].substr(0, 23), "      S K A R V E L    ");
  EXPECT_EQ(titles[1], "HOW IS YOUR PRINTER CONNECTED TO THE COMPUTER?");
  EXPECT_EQ(titles[2].substr(0, 23), "EXPANDED MEMORY SUPPORT");
  EXPECT_EQ(titles[3], "PAPER WIDTH");
  EXPECT_EQ(titles[4], "OPTIONAL MOUSE");
  EXPECT_EQ(titles[5], "CIRCLE HANDLING");
  EXPECT_EQ(titles[6], "Now, we will save your answers on disk, in a file called 'KV.DEF'");
  EXPECT_EQ(front->finishCount, 1);
  EXPECT_NE(definitions().find("\\COMMAND.COM"), std::string::npos);
}

TEST_F(Interview, AnUncaughtFailureShowsTheReportAndEndsWithStatusThree) {
  // Drive Q does not exist: creating Q:KV.DEF fails (no such drive).
  EXPECT_EQ(run("\r\r\r\r\r\rq\r\r", ""), 3);
  EXPECT_EQ(reason, "failure 68 (no such drive): no drive Q: is mapped (--drive Q=PATH maps it)");
  const Screen& screen = console->screen();
  int reportRow = 0;
  for (int row = 1; row <= Screen::windowRows; ++row) {
    std::string text = rowText(screen, row);
    if (text.rfind("Error ", 0) == 0 && text.find(" occurred in line ") == 8) reportRow = row;
  }
  ASSERT_NE(reportRow, 0) << transcript;
  EXPECT_NE(rowText(screen, reportRow).find(" of module ZIDODUVA at address "), std::string::npos);
  EXPECT_EQ(rowText(screen, reportRow - 1), "");
  EXPECT_EQ(rowText(screen, reportRow + 1), "");
  // Not a terminal: nothing asks for a key.
  EXPECT_FALSE(screenHolds("Hit any key to return to system"));
  EXPECT_EQ(front->finishCount, 1);
}

TEST_F(Interview, TheBreakKeyEndsWithStatusFour) {
  EXPECT_EQ(run("\x03", ""), 4);
  EXPECT_EQ(reason,
            "stopped by the break key (Ctrl-C) at \"Please choose your printer by number (1 -  22 "
            ", default =  6 ):\"; every file is as it was before the run");
  EXPECT_TRUE(screenHolds("*Break*"));
  EXPECT_EQ(front->finishCount, 1);
}

TEST_F(Interview, OnATerminalTheClosingSequenceWaitsForOneKey) {
  EXPECT_EQ(run("\x03x", "", true), 4);
  const Screen& screen = console->screen();
  int row = screen.cursorRow();
  EXPECT_EQ(rowText(screen, row - 1), "Hit any key to return to system");
  // "*Break*" stands where the line was being typed; the closing line end follows it directly.
  EXPECT_EQ(rowText(screen, row - 2),
            "Please choose your printer by number (1 -  22 , default =  6 ): *Break*");
  EXPECT_EQ(front->finishCount, 1);

  // The key never comes: the run stops the way any ended input does, finished once.
  EXPECT_THROW(run("\x03", "", true), InputEnded);
  EXPECT_EQ(front->finishCount, 1);
}

TEST_F(Interview, ABreakBeforeTheFileIsCompleteKeepsTheOldOne) {
  { std::ofstream(driveC / "KV.DEF") << "working configuration\r\n"; }
  // No command processor on drive C: the question comes, and Ctrl-C answers it.
  EXPECT_EQ(run("\r\r\r\r\r\r\r\x03", "DRIVE C"), 4);
  EXPECT_TRUE(screenHolds("*Break*"));
  EXPECT_EQ(definitions(), "working configuration\r\n");
  for (const auto& entry : fs::directory_iterator(driveC)) {
    EXPECT_EQ(entry.path().filename(), "KV.DEF");  // no unfinished file left beside it
  }
}

TEST_F(Interview, InputThatEndsEarlyPassesThroughAfterFinishing) {
  EXPECT_THROW(run("\r", ""), InputEnded);
  EXPECT_EQ(front->finishCount, 1);
}

}  // namespace
}  // namespace zd
