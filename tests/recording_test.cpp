// A run typed by hand in the real terminal with ZIDODUVA_RECORD set, then replayed unattended
// from the recorded file in fresh copies of the same drives: the same keys, the same files, the
// same last screen. This is how one configuration typed once is repeated on many machines.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testsupport/fat_image.h"
#include "testsupport/run_program.h"
#include "testsupport/tmux_session.h"
#include "testsupport/typical_definitions.h"

namespace {

using zd::test::fileBytes;
using zd::test::ProgramRun;
using zd::test::rowsOf;
using zd::test::TmuxSession;
using zd::test::withoutSpeedFigures;

// Support files of the three an Epson FX needs, each with bytes a text copy would change.
const std::map<std::string, std::string> kSupportFiles = {
    {"KVPR01AB.OVR", std::string("MZ\r\n\x1a\0\xff", 7)},
    {"KVPR11AB.OVR", std::string(3000, '\x80')},
    {"KVPR16AB.OVR", "\n"},
};

// The window's rows 1 to 24 against a transcript's snapshot: each row alike, trailing blanks
// aside; rows the snapshot leaves out must be empty in the window.
void expectSameScreen(const std::string& window, const std::string& snapshot) {
  std::vector<std::string> shown = rowsOf(window);
  std::vector<std::string> replayed = rowsOf(snapshot);
  ASSERT_FALSE(replayed.empty());
  EXPECT_EQ(replayed.back(), "\f");
  replayed.pop_back();
  shown.resize(24);
  replayed.resize(24);
  for (size_t row = 0; row < 24; ++row)
    EXPECT_EQ(shown[row], replayed[row]) << "row " << row + 1 << "\nwindow:\n"
                                         << window << "\nreplay:\n"
                                         << snapshot;
}

TEST(Recording, RunTypedInTheTerminalReplaysToTheSameFilesAndScreen) {
  if (!zd::test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession typed;
  // Target A:, no support disk in B: yet, the support files on D:.
  typed.drive('A');
  typed.drive('B');
  for (const auto& [name, bytes] : kSupportFiles)
    zd::test::writeBytes(typed.drive('D') / name, bytes);
  std::filesystem::path record = typed.directory() / "answers.keys";
  typed.start({.environment = {"ZIDODUVA_RECORD=" + zd::test::shellQuoted(record.string())},
               .arguments = "DRIVE A"});

  // The printer: every editor move, each waited for on the screen (an Esc with the next key
  // right behind it would be read as an Alt combination).
  ASSERT_TRUE(typed.waitFor("default =  6 ):\n")) << typed.screen();
  typed.type("31");
  ASSERT_TRUE(typed.waitFor("6 ): 31\n")) << typed.screen();
  typed.keys("Left Delete");
  ASSERT_TRUE(typed.waitFor("6 ): 3\n")) << typed.screen();
  typed.keys("BSpace");
  ASSERT_TRUE(typed.waitFor("6 ):\n")) << typed.screen();
  typed.type("x\u00e9");  // recorded as UTF-8, read back as code page 437 code 130
  ASSERT_TRUE(typed.waitFor("6 ): x\u00e9\n")) << typed.screen();
  typed.keys("Escape");
  ASSERT_TRUE(typed.waitFor("6 ):\n")) << typed.screen();
  typed.type("6");
  ASSERT_TRUE(typed.waitFor("6 ): 6\n")) << typed.screen();
  typed.keys("Home IC");
  typed.type("0");
  ASSERT_TRUE(typed.waitFor("6 ): 06\n")) << typed.screen();
  // Ctrl-J is no key of the line editor and must not be recorded.
  typed.keys("C-j End Enter");

  ASSERT_TRUE(typed.waitFor("(1-5, default=1):\n?")) << typed.screen();
  typed.keys("Enter");
  ASSERT_TRUE(typed.waitFor("(0-3, default = 0): ?")) << typed.screen();
  typed.keys("Enter");
  // The own width, typed with an insertion, and its confirmation answered by F1.
  ASSERT_TRUE(typed.waitFor("(1 - 4, default=1): ?")) << typed.screen();
  typed.type("4");
  typed.keys("Enter");
  ASSERT_TRUE(typed.waitFor("8.5 etc.): ?")) << typed.screen();
  typed.type("85");
  typed.keys("Left IC");
  typed.type(".");
  ASSERT_TRUE(typed.waitFor("8.5 etc.): ? 8.5\n")) << typed.screen();
  typed.keys("Enter");
  ASSERT_TRUE(typed.waitFor("Press any key to continue...")) << typed.screen();
  EXPECT_NE(typed.screen().find("Width has been set at  8.5 inches"), std::string::npos)
      << typed.screen();
  typed.keys("F1");
  ASSERT_TRUE(typed.waitFor("mouse driver (1 or 2, default=1): ?")) << typed.screen();
  typed.keys("Enter");
  ASSERT_TRUE(typed.waitFor("CIRCLE HANDLING")) << typed.screen();
  typed.type("2");
  typed.keys("Enter");
  ASSERT_TRUE(typed.waitFor("(default is FLOPPY)")) << typed.screen();
  typed.keys("Enter");
  // The disk prompt: F2 asks again for B:, the letter d finds the files on D:.
  ASSERT_TRUE(typed.waitFor("ESC to stop:")) << typed.screen();
  typed.keys("F2");
  ASSERT_TRUE(typed.waitFor("ESC to stop:", 2)) << typed.screen();
  typed.type("d");
  ASSERT_EQ(typed.status(), 0) << typed.screen();
  std::string window = typed.screen();
  EXPECT_NE(window.find("'KV3/c')"), std::string::npos) << window;

  // Every key acted on, in the scripted encoding; no Ctrl-J.
  std::string keys = fileBytes(record);
  EXPECT_EQ(keys, std::string("31\x1b[D\x1b[3~\bx\xc3\xa9\x1b\0"
                              "6\x1b[H\x1b[2~0\x1b[F\r",
                              28) +
                      "\r\r4\r85\x1b[D\x1b[2~.\r\x1bOP\r2\r\r\x1bOQd");

  ProgramRun replay;
  replay.drive('A');
  replay.drive('B');
  for (const auto& [name, bytes] : kSupportFiles) replay.writeFile('D', name, bytes);
  zd::test::RunResult run = replay.run(keys, {"DRIVE", "A"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  std::vector<std::string> written = typed.list('A');
  EXPECT_EQ(written,
            (std::vector<std::string>{"KV.DEF", "KVPR01AB.OVR", "KVPR11AB.OVR", "KVPR16AB.OVR"}));
  EXPECT_EQ(replay.list('A'), written);
  for (const auto& name : written) {
    std::string original = fileBytes(typed.drive('A') / name);
    std::string again = replay.readFile('A', name);
    if (name == "KV.DEF") {
      EXPECT_NE(original.find(".ID FX,85,"), std::string::npos) << original;
      EXPECT_NE(original.find(".AR 4,3\r\n"), std::string::npos) << original;
      original = withoutSpeedFigures(original);
      again = withoutSpeedFigures(again);
    } else {
      EXPECT_EQ(original, kSupportFiles.at(name)) << name;
    }
    EXPECT_EQ(original, again) << name;
  }
  EXPECT_EQ(replay.list('B'), typed.list('B'));
  EXPECT_EQ(replay.list('C'), typed.list('C'));
  expectSameScreen(window, zd::test::lastSnapshot(run.out));
}

// The README's recipe as written: the keys recorded in a run onto a pair of floppy images, with
// the drives mapped, then repeated unattended onto two other disks.
TEST(Recording, TheReadmeRecipeRecordsWithTheDrivesAndRepeatsOntoOthers) {
  if (std::string missing = zd::test::missingFatTools({"mformat", "mcopy", "mtype"});
      !missing.empty())
    GTEST_SKIP() << "not installed: " << missing;
  ProgramRun recorded;
  std::vector<std::pair<std::string, std::filesystem::path>> support;
  for (const auto& [name, bytes] : kSupportFiles) {
    recorded.writeFile('C', "files/" + name, bytes);
    support.emplace_back(name, recorded.drive('C') / "files" / name);
  }
  const std::filesystem::path programImage = recorded.drive('C') / "kv3-program.img";
  zd::test::makeFloppyImage(programImage, {});
  zd::test::makeFloppyImage(recorded.drive('C') / "kv3-support.img", support);
  zd::test::RunOptions record;
  record.arguments = {"--drive", "A=kv3-program.img", "--drive", "B=kv3-support.img", "DRIVE", "A"};
  record.environment = {{"ZIDODUVA_RECORD", "answers.keys"}};
  record.input = "\r\r\r\r\r\r\r";
  zd::test::RunResult first = recorded.run(record);
  ASSERT_EQ(first.status, 0) << first.err << first.out;
  EXPECT_EQ(first.err, "");
  const std::string keys = recorded.readFile('C', "answers.keys");
  EXPECT_EQ(keys, record.input);

  ProgramRun replay;
  for (const auto& [name, bytes] : kSupportFiles) replay.writeFile('B', name, bytes);
  zd::test::RunOptions again;
  again.arguments = {"--drive", "A=" + replay.drive('A').string(),
                     "--drive", "B=" + replay.drive('B').string(),
                     "DRIVE",   "A"};
  again.input = keys;
  zd::test::RunResult second = replay.run(again);
  ASSERT_EQ(second.status, 0) << second.err << second.out;
  std::optional<std::string> original =
      zd::test::mtype(zd::test::mtoolsImage(programImage), "KV.DEF");
  ASSERT_TRUE(original);
  EXPECT_EQ(withoutSpeedFigures(replay.readFile('A', "KV.DEF")), withoutSpeedFigures(*original));
  for (const auto& [name, bytes] : kSupportFiles) EXPECT_EQ(replay.readFile('A', name), bytes);
}

// A run broken off with Ctrl-C: the break key is recorded, the key that answers "Hit any key to
// return to system" is not, and the replay ends the same way.
TEST(Recording, BreakIsRecordedButNotTheClosingKey) {
  if (!zd::test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession typed;
  zd::test::writeBytes(typed.drive('C') / "KV.DEF", "the working configuration\r\n");
  std::filesystem::path record = typed.directory() / "answers.keys";
  typed.start({.environment = {"ZIDODUVA_RECORD=" + zd::test::shellQuoted(record.string())},
               .arguments = ""});
  ASSERT_TRUE(typed.waitFor("default =  6 ):\n")) << typed.screen();
  typed.type("12");
  ASSERT_TRUE(typed.waitFor("6 ): 12\n")) << typed.screen();
  typed.keys("C-c");
  ASSERT_TRUE(typed.waitFor("Hit any key to return to system")) << typed.screen();
  // The last screen as the dialogue left it, before the line on standard error follows it.
  std::string window = typed.screen();
  typed.keys("F5");
  ASSERT_EQ(typed.status(), 4) << typed.screen();
  std::string keys = fileBytes(record);
  EXPECT_EQ(keys, "12\x03");

  ProgramRun replay;
  replay.writeFile('C', "KV.DEF", "the working configuration\r\n");
  zd::test::RunResult run = replay.run(keys);
  EXPECT_EQ(run.status, 4) << run.err;
  // The terminal's closing line is the one row the transcript does not show.
  size_t closing = window.find("Hit any key to return to system");
  ASSERT_NE(closing, std::string::npos);
  window.erase(closing, std::string("Hit any key to return to system").size());
  expectSameScreen(window, zd::test::lastSnapshot(run.out));
  EXPECT_EQ(typed.list('C'), std::vector<std::string>{"KV.DEF"});
  EXPECT_EQ(replay.list('C'), std::vector<std::string>{"KV.DEF"});
}

// What a terminal really sends, keys in application mode and reports besides them, typed in
// tmux with a key record: the record (each key in its one form) and the very bytes sent, fed to
// the unattended program, both come to the same KV.DEF as the terminal run.
TEST(Recording, TerminalBytesAndTheirRecordReplayAlike) {
  if (!zd::test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::pair<const char*, std::string> answers[] = {
      // Left and Del as the keypad sends them, an SGR mouse click, Shift-F1 in SS3 form.
      {"default =  6 ):\n", "31\x1bOD\x1b[3~\x1b[<0;3;4M\x1b[<0;3;4m\x1bO2P\r"},
      {"(1-5, default=1):\n?", "\x1bOM"},  // keypad Enter
      {"(0-3, default = 0): ?", "\x1b[I\r"},
      {"(1 - 4, default=1): ?", "4\r"},
      // 8.5 on the application keypad, an X10 mouse report between its keys.
      {"8.5 etc.): ?", "\x1bOx\x1b[M !!\x1bOn\x1bOu\r"},
      {"Press any key to continue...", "\x1b[[A"},  // F1, Linux console
      {"mouse driver (1 or 2, default=1): ?", "\r"},
      {"choose by number (1 or 2, default=1): ?", "2\x1b[200~\x1b[201~\r"},
      {"(1 or 2): ?", "\r"},
      {"just press ENTER", "\r"},
  };
  TmuxSession typed;
  std::filesystem::path record = typed.directory() / "answers.keys";
  typed.start({.environment = {"ZIDODUVA_RECORD=" + zd::test::shellQuoted(record.string())},
               .arguments = "DRIVE C"});
  std::string sent;
  for (const auto& [shows, bytes] : answers) {
    ASSERT_TRUE(typed.waitFor(shows)) << typed.screen();
    typed.sendBytes(bytes);
    sent += bytes;
  }
  ASSERT_EQ(typed.status(), 0) << typed.screen();
  std::string keys = fileBytes(record);
  EXPECT_EQ(keys, "31\x1b[D\x1b[3~\r\r\r4\r8.5\r\x1bOP\r2\r\r\r");
  std::string original = fileBytes(typed.drive('C') / "KV.DEF");
  EXPECT_NE(original.find(".AR 4,3\r\n"), std::string::npos) << original;

  for (const std::string& script : {keys, sent}) {
    ProgramRun replay;
    zd::test::RunResult run = replay.run(script, {"DRIVE", "C"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(withoutSpeedFigures(replay.readFile('C', "KV.DEF")), withoutSpeedFigures(original));
  }
}

}  // namespace
