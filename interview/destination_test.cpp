/*
 * Checks how the target drive is found, either in the command tail or by asking, and how it steers
 * the file path and the floppy or hard disk default. The parser is tested alone first; the later
 * tests run the whole stage on scripted keys. A tail that names a drive removes one question, so
 * those runs need one line of keys where the others need two. Screen contents are compared as well
 * as answers, because the layout depends on column 80 and on refused input.
 */
#include <gtest/gtest.h>

#include "interview/stages.h"
#include "testsupport/stage_fixtures.h"

namespace zd {
namespace {

using stagetest::rowsOf;
using stagetest::rowText;
using stagetest::screenOf;
using stagetest::StageRun;

TEST(DriveFromTail, OnlyDriveBlankLetterNamesADrive) {
  // The tail is trimmed and put in upper case before it is matched, so case and outer blanks do
  // not matter, but exactly one blank must stand before the letter. "DRIVE " fails because
  // trimming takes its blank away. "[" and "@" are the direct neighbours of Z and A in ASCII, and
  // \xE4 lies above Z, so they test both ends of the range.
  const std::pair<std::string, std::string> cases[] = {
      {"DRIVE B", "B"}, {"drive c", "C"}, {"  DRIVE C  ", "C"}, {"DRIVE C:\\WORK", "C"},
      {"DRIVE  C", ""}, {"DRIVEC", ""},   {"DRIVE 1", ""},      {"DRIVE", ""},
      {"DISK C", ""},   {"", ""},         {"DRIVE ", ""},       {"dRiVe z", "Z"},
      {"DRIVE [", ""},  {"DRIVE @", ""},  {"XDRIVE C", ""},     {"DRIVE \xE4", ""},
  };
  for (const auto& [tail, drive] : cases) {
    EXPECT_EQ(driveFromTail(tail), drive) << "tail \"" << tail << "\"";
  }
}

TEST(Destination, DrivePromptScreen) {
  // Types the drive letter, then accepts the marked disk kind with an empty line.
  StageRun run("b\r\r");
  chooseDestination(run.console, run.answers);
  const Screen& screen = run.console.screen();
  EXPECT_EQ(rowsOf(screen),
            screenOf({
                "Now, we will save your answers on disk, in a file called 'KV.DEF'",
                "If you want this file on the current DEFAULT DRIVE, just press ENTER \x11\xC4\xD9",
                "",
                "Otherwise, type just the LETTER (no path or colon) of the drive you want to use,",
                "and press ENTER \x11\xC4\xD9.  If in doubt, just press ENTER \x11\xC4\xD9 : ? b",
                "",
                "",
                "Are you installing to a FLOPPY or a HARD drive:",
                "",
                "    *1. Floppy       2. Hard     (default is FLOPPY)",
                "",
                "Please select by number (1 or 2): ?",
            }));
  EXPECT_EQ(screen.cursorRow(), 14);  // an empty line follows the answer
  // Columns 26 to 32 hold the word LETTER and its trailing blank, which is printed highlighted
  // too; the cells on either side show that the colour starts and stops there.
  EXPECT_EQ(screen.cell(4, 25).color, normalColor);
  for (int column = 26; column <= 32; ++column) {
    EXPECT_EQ(screen.cell(4, column).color, highlightColor);
  }
  EXPECT_EQ(screen.cell(4, 33).color, normalColor);
  EXPECT_EQ(run.answers.defDrive, "B:");
  EXPECT_EQ(run.answers.defPath, "B:KV.DEF");
  // B: counts as a floppy drive, so the empty second answer leaves 1.
  EXPECT_EQ(run.answers.mediaKind, 1);
}

TEST(Destination, TailWithADriveSkipsThePrompt) {
  struct Case {
    std::string tail;
    std::string drive;
    std::string menu;
    int16_t media;
  };
  const Case cases[] = {
      {"DRIVE B", "B:", "    *1. Floppy       2. Hard     (default is FLOPPY)", 1},
      {"drive c", "C:", "     1. Floppy      *2. Hard     (default is HARD)", 2},
      {"  DRIVE C  ", "C:", "     1. Floppy      *2. Hard     (default is HARD)", 2},
      {"DRIVE C:\\WORK", "C:", "     1. Floppy      *2. Hard     (default is HARD)", 2},
      {"DRIVE A", "A:", "    *1. Floppy       2. Hard     (default is FLOPPY)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    // A single ENTER is enough: it answers the disk question, the only one left once the tail has
    // named a drive.
    StageRun run("\r", DisplayKind::vga, c.tail);
    chooseDestination(run.console, run.answers);
    EXPECT_EQ(rowsOf(run.console.screen()),
              screenOf({
                  "Now, we will save your answers on disk, in a file called 'KV.DEF'",
                  "",
                  "",
                  "Are you installing to a FLOPPY or a HARD drive:",
                  "",
                  c.menu,
                  "",
                  "Please select by number (1 or 2): ?",
              }));
    EXPECT_EQ(run.answers.defDrive, c.drive);
    EXPECT_EQ(run.answers.defPath, c.drive + "KV.DEF");
    EXPECT_EQ(run.answers.mediaKind, c.media);
  }
}

TEST(Destination, TailsNamingNoDriveAskForOne) {
  for (std::string tail : {"DRIVE  C", "DRIVEC", "DRIVE 1", "DRIVE", "DISK C", ""}) {
    // The first ENTER answers the drive prompt that the useless tail brings back, the second the
    // disk question.
    StageRun run("\r\r", DisplayKind::vga, tail);
    chooseDestination(run.console, run.answers);
    EXPECT_EQ(rowText(run.console.screen(), 2).substr(0, 11), "If you want") << tail;
    EXPECT_EQ(run.answers.defDrive, "") << tail;
    EXPECT_EQ(run.answers.defPath, "KV.DEF") << tail;
    // Without a letter the drive is neither A: nor B:, so the hard disk is the default.
    EXPECT_EQ(run.answers.mediaKind, 2) << tail;
  }
}

TEST(Destination, TypedDrives) {
  struct Case {
    std::string keys;
    std::string drive;
    int16_t media;
  };
  // Only the first character of the reply counts and it is not checked for being a letter, hence
  // "1:". An unquoted comma makes the line be refused and asked again, so "a,b" is followed by a
  // second reply; quotes let the comma through. Leading blanks are dropped before the first
  // character is taken.
  const Case cases[] = {
      {"b\r", "B:", 1},      {"c:\\kv\r", "C:", 2}, {"\r", "", 2},          {"1\r", "1:", 2},
      {"a,b\rc\r", "C:", 2}, {"  a  \r", "A:", 1},  {"\"a,b\"\r", "A:", 1}, {"z\r", "Z:", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    // The added ENTER accepts the default disk kind, which therefore follows from the typed drive
    // alone.
    StageRun run(c.keys + "\r");
    chooseDestination(run.console, run.answers);
    EXPECT_EQ(run.answers.defDrive, c.drive);
    EXPECT_EQ(run.answers.defPath, c.drive + "KV.DEF");
    EXPECT_EQ(run.answers.mediaKind, c.media);
  }
  // A refused line leaves an empty row and a notice, and the new reply begins on its own row
  // without the prompt text.
  StageRun refused("a,b\rc\r\r");
  chooseDestination(refused.console, refused.answers);
  EXPECT_EQ(rowText(refused.console.screen(), 6), "");
  EXPECT_EQ(rowText(refused.console.screen(), 7), "Redo from start");
  EXPECT_EQ(rowText(refused.console.screen(), 8), "? c");
}

TEST(Destination, FloppyOrHardAnswers) {
  struct Case {
    std::string tail;
    std::string typed;
    int16_t media;
  };
  // Only 1 and 2 override the default. 0, 3, -1 and an empty line keep what the drive implies: 1
  // for A, 2 for C.
  const Case cases[] = {
      {"DRIVE A", "0", 1}, {"DRIVE A", "3", 1}, {"DRIVE A", "", 1},   {"DRIVE A", "2", 2},
      {"DRIVE C", "0", 2}, {"DRIVE C", "3", 2}, {"DRIVE C", "", 2},   {"DRIVE C", "1", 1},
      {"DRIVE B", "1", 1}, {"DRIVE D", "2", 2}, {"DRIVE A", "-1", 1},
  };
  for (const Case& c : cases) {
    StageRun run(c.typed + "\r", DisplayKind::vga, c.tail);
    chooseDestination(run.console, run.answers);
    EXPECT_EQ(run.answers.mediaKind, c.media) << c.tail << " / " << c.typed;
  }
}

}  // namespace
}  // namespace zd
