/*
 * Runs the support file transfer on emulated drives with scripted keys and checks the names, the
 * copied contents and the screen. The files that putAll lays down carry their name and drive
 * letter as contents, which shows where a copy came from. Loops over several cases rebuild the
 * stage on each pass, so that neither files nor screen rows carry over.
 */
#include "output/output.h"
#include "testsupport/output_fixtures.h"

namespace zd {
namespace {

// The Enter symbol in code page 437 bytes, as the screen rows hold it.
const std::string enter = "\x11\xC4\xD9";

// Media kind 1 is what makes the transfer do its work; any other value returns at once.
ConfigAnswers floppy(const char* drive, int16_t group) {
  ConfigAnswers a;
  a.driverGroup = group;
  a.defDrive = drive;
  a.defPath = std::string(drive) + "KV.DEF";
  a.mediaKind = 1;
  return a;
}

const std::vector<std::string> groupOne{"KVPR01AB.OVR", "KVPR11AB.OVR", "KVPR16AB.OVR"};

class SupportFiles : public testing::OutputStage {
 protected:
  void putAll(char drive, const std::vector<std::string>& names) {
    for (const auto& name : names) put(drive, name, "overlay " + name + std::string(1, drive));
  }
  std::string promptFor(const std::string& drive) const {
    return "Please put the 'SKARVEL PRINTER SUPPORT' disk in drive " + drive + " and press ENTER " +
           enter;
  }
  std::string questionFor(const std::string& drive) const {
    return "If you cannot use " + drive +
           ", press the LETTER of a drive you can use, or ESC to stop:";
  }
};

TEST_F(SupportFiles, NamesFromTheGroupRows) {
  // Groups count from 1, so row 0 is a filler. Group 2 shares its two names with group 1, which
  // has a third.
  const std::vector<std::vector<std::string>> names{
      {},
      groupOne,
      {"KVPR01AB.OVR", "KVPR11AB.OVR"},
      {"KVPR02AB.OVR", "KVPR12AB.OVR"},
      {"KVPR03AB.OVR", "KVPR13AB.OVR"},
      {"KVPR04AB.OVR", "KVPR14AB.OVR"},
      {"KVPR05AB.OVR", "KVPR15AB.OVR"},
      {"KVPR50AB.OVR", "KVPR71AB.OVR"},
      {"KVPR08AB.OVR", "KVPR18AB.OVR"},
  };
  for (int16_t group = 1; group <= 8; ++group) {
    TearDown();
    SetUp();
    putAll('A', names[group]);
    ConfigAnswers answers = floppy("A:", group);
    start();
    transferSupportFiles(console(), files(), answers);
    // A wrong count ends the test here, before the names are compared. The names in the answers
    // are indexed from 1, hence k + 1 below.
    ASSERT_EQ(answers.supportFileCount, int16_t(names[group].size())) << group;
    for (size_t k = 0; k < names[group].size(); ++k) {
      EXPECT_EQ(answers.supportFiles[k + 1], names[group][k]) << group;
    }
    // All present on the target: nothing shown, nothing asked.
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(2), "");
    EXPECT_FALSE(get('B', names[group][0]));
  }
}

TEST_F(SupportFiles, HardDiskInstallationTestsNothing) {
  ConfigAnswers answers = floppy("C:", 1);
  answers.mediaKind = 2;
  // The files are ready on A:, which would be the default source for C:, so a copy appearing on C:
  // would mean that the media kind was ignored.
  putAll('A', groupOne);
  start();
  transferSupportFiles(console(), files(), answers);
  EXPECT_FALSE(get('C', groupOne[0]));
  EXPECT_EQ(row(2), "");
}

TEST_F(SupportFiles, DefaultSourceDependsOnTheTarget) {
  struct Case {
    const char* target;
    char targetHost, sourceHost;
  };
  // An empty target is the current drive, C: on this stage, and takes A: as its source like any
  // target other than A:.
  const Case cases[] = {{"A:", 'A', 'B'}, {"B:", 'B', 'A'}, {"C:", 'C', 'A'}, {"", 'C', 'A'}};
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    putAll(c.sourceHost, groupOne);
    // Only some of them on the target yet: every one is copied again.
    put(c.targetHost, groupOne[0], "old");
    ConfigAnswers answers = floppy(c.target, 1);
    start();
    transferSupportFiles(console(), files(), answers);
    EXPECT_EQ(answers.supportDrive, std::string(1, c.sourceHost) + ":");
    for (const auto& name : groupOne) {
      // The contents end in the source's drive letter, so equality proves a copy, also for the
      // file that held "old".
      EXPECT_EQ(get(c.targetHost, name), get(c.sourceHost, name)) << c.target << name;
    }
    EXPECT_EQ(row(2), "") << c.target;
  }
}

TEST_F(SupportFiles, GroupTwoCopiesOnlyItsTwoFiles) {
  // The third file is on the source too, so its absence from B: afterwards shows that the count of
  // 2 was kept.
  putAll('A', groupOne);
  ConfigAnswers answers = floppy("B:", 2);
  start();
  transferSupportFiles(console(), files(), answers);
  EXPECT_TRUE(get('B', "KVPR01AB.OVR"));
  EXPECT_TRUE(get('B', "KVPR11AB.OVR"));
  EXPECT_FALSE(get('B', "KVPR16AB.OVR"));
}

TEST_F(SupportFiles, LongerFileOnTheTargetIsReplacedCompletely) {
  put('B', "KVPR01AB.OVR", std::string(9000, 's'));
  put('B', "KVPR11AB.OVR", std::string(10000, 't'));
  // KVPR11AB.OVR is missing from A:, and that is what starts the copying. The file put here is
  // 3000 bytes longer than its source, so a copy that did not shorten it would leave old bytes at
  // the end.
  put('A', "KVPR01AB.OVR", std::string(12000, 'o'));
  ConfigAnswers answers = floppy("A:", 2);
  start();
  transferSupportFiles(console(), files(), answers);
  EXPECT_EQ(get('A', "KVPR01AB.OVR"), std::string(9000, 's'));
  EXPECT_EQ(get('A', "KVPR11AB.OVR"), std::string(10000, 't'));
}

TEST_F(SupportFiles, LetterTriesThatDriveOtherKeysGoBackToTheDefault) {
  putAll('E', groupOne);
  ConfigAnswers answers = floppy("A:", 1);
  // d, Enter, F1, a digit, a blank, Up, then e.
  start("d\r\x1bOP1 \x1b[Ae");
  transferSupportFiles(console(), files(), answers);
  // Each pair is the drive a prompt names and the letter echoed after it. d moves the prompt to
  // D:, Enter there goes back to B:, and the next four keys each ask for B: again. e then finds
  // the files on E:, so no eighth prompt follows.
  const std::pair<const char*, const char*> passes[] = {
      {"B:", "D"}, {"D:", ""}, {"B:", ""}, {"B:", ""}, {"B:", ""}, {"B:", ""}, {"B:", "E"}};
  int r = 1;
  for (auto [drive, echo] : passes) {
    EXPECT_EQ(row(r++), "");
    EXPECT_EQ(row(r++), promptFor(drive));
    EXPECT_EQ(row(r++), questionFor(drive) + echo);
  }
  EXPECT_EQ(row(r), "");
  EXPECT_EQ(answers.supportDrive, "E:");
  for (const auto& name : groupOne) EXPECT_EQ(get('A', name), get('E', name));
  // The highlighted words of the prompt.
  EXPECT_EQ(colorAt(2, 15), normalColor);
  // "Please put the " fills columns 1 to 15 and the quoted disk name, 25 characters, columns 16 to
  // 40. Another 15 characters follow, which puts the drive in columns 56 and 57.
  EXPECT_EQ(colorAt(2, 16), highlightColor);
  EXPECT_EQ(colorAt(2, 40), highlightColor);
  EXPECT_EQ(colorAt(2, 41), normalColor);
  EXPECT_EQ(colorAt(2, 56), highlightColor);
  EXPECT_EQ(colorAt(2, 57), highlightColor);
  EXPECT_EQ(colorAt(2, 58), normalColor);
  EXPECT_EQ(colorAt(3, 19), normalColor);  // the drive named again is not highlighted
  // find counts from 0 and screen columns from 1.
  const int esc = int(questionFor("B:").find("ESC")) + 1;
  EXPECT_EQ(colorAt(3, esc - 1), normalColor);
  EXPECT_EQ(colorAt(3, esc), highlightColor);
  EXPECT_EQ(colorAt(3, esc + 2), highlightColor);
  EXPECT_EQ(colorAt(3, esc + 3), normalColor);
}

TEST_F(SupportFiles, EscListsTheNamesAndEndsTheProgram) {
  ConfigAnswers answers = floppy("A:", 1);
  start("\x1b");
  // The end of the program arrives here as an exception. No atStop is passed, so this also covers
  // the stop without a callback.
  EXPECT_THROW(transferSupportFiles(console(), files(), answers), ProgramEnd);
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), promptFor("B:"));
  EXPECT_EQ(row(3), questionFor("B:"));
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(row(5), "Before using your printer with SKARVEL, these files must be copied from the");
  EXPECT_EQ(row(6), "SKARVEL PRINTER SUPPORT disk to the SKARVEL WORKING disk:");
  EXPECT_EQ(row(7), "");
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(row(8 + k), std::string(24, ' ') + groupOne[k]);
    EXPECT_EQ(colorAt(8 + k, 25), highlightColor);
  }
  EXPECT_EQ(row(11), "");
  EXPECT_EQ(row(12), "");
  // The last name leaves the cursor on row 11, and one more new line takes it to row 12.
  EXPECT_EQ(console().screen().cursorRow(), 12);
  EXPECT_EQ(console().screen().color(), normalColor);
  EXPECT_FALSE(get('A', groupOne[0]));
}

}  // namespace
}  // namespace zd
