/*
 * Writes real definitions files from sample answers and compares them line by line. The write
 * helper runs the two production steps in order, writeDefinitionsFile and then locateShell, and
 * splits the finished bytes into lines. Speed figures vary from run to run, so checkSpeedLines
 * tests how they relate and then replaces them with fixed text. Tests start from the same Epson
 * answers and change only what they are about; many expectations go by line index, which depends
 * on whether a colour line is present.
 */
#include <sstream>
#include <vector>

#include "output/output.h"
#include "testsupport/output_fixtures.h"
#include "testsupport/text_match.h"
#include "testsupport/typical_definitions.h"

namespace zd {
namespace {

// The answers of a run that accepts every default with an Epson FX on LPT1, a colour display
// and the file on drive C: of a hard disk.
ConfigAnswers epsonOnHardDisk() {
  // emsMegs is not set here, and its default leads to the /N option that the tests expect.
  ConfigAnswers a;
  a.driverCode = "FX";
  a.dpiH = 120;
  a.driverGroup = 1;
  a.portNumber = 1;
  a.widthTenths = "80";
  a.undoChoice = 2;
  a.mouseChoice = 1;
  a.colorLine = ".CO 14,2,2";
  a.aspectX = 15;
  a.aspectY = 9;
  a.defDrive = "C:";
  a.defPath = "C:KV.DEF";
  a.mediaKind = 2;
  return a;
}

std::vector<std::string> splitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t from = 0;
  // from always stands just past the last line end found. For "a\r\nb\r\n" it finishes at 6, the
  // size of the input; text after the last line end would leave it short and fail the check below.
  for (size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2) {
    lines.push_back(bytes.substr(from, at - from));
  }
  EXPECT_EQ(from, bytes.size()) << "the file must end with a line end";
  return lines;
}

class DefinitionsFile : public testing::OutputStage {
 protected:
  // Writes the file, finishes it with the command-processor path and returns its lines.
  std::vector<std::string> write(ConfigAnswers& answers, char hostDrive) {
    start();
    writeDefinitionsFile(console(), files(), answers);
    // Must come before the file is read: it completes the open menu line and closes the file.
    locateShell(console(), files(), answers);
    auto bytes = get(hostDrive, "KV.DEF");
    EXPECT_TRUE(bytes.has_value());
    // A missing file has already been reported above, and the empty fallback keeps the helper from
    // reading an empty optional.
    return splitLines(bytes.value_or(""));
  }
  // Checks the speed lines' form and the figures' relations, then blanks them for comparison.
  static void checkSpeedLines(std::vector<std::string>& lines, size_t frAt) {
    // A failed ASSERT leaves only this helper, so the calling test goes on with lines that were
    // not blanked.
    ASSERT_GT(lines.size(), frAt + 1);
    auto frMatch = zd::test::wholeMatch(lines[frAt], R"(\.FR (\d+) ,(\d+))");
    auto scMatch = zd::test::wholeMatch(lines[frAt + 1], R"(\.SC (\d+) )");
    ASSERT_TRUE(frMatch) << lines[frAt];
    ASSERT_TRUE(scMatch) << lines[frAt + 1];
    const std::vector<std::string>& fr = *frMatch;
    const std::vector<std::string>& sc = *scMatch;
    const int figure = std::stoi(fr[1]);
    EXPECT_LE(figure, 32767);
    // The same rounding as a single-precision division by 3, and by 10 below: a figure of 300 goes
    // with 100 and 30.
    EXPECT_EQ(std::stoi(fr[2]), roundToWhole(float(figure) / 3.0f));
    EXPECT_EQ(std::stoi(sc[1]), roundToWhole(float(figure) / 10.0f));
    // Fixed text takes the place of the figures so that the whole list can be compared with the
    // example.
    lines[frAt] = ".FR";
    lines[frAt + 1] = ".SC";
  }
};

const std::vector<std::string>& workedExample = test::typicalDefinitions;

TEST_F(DefinitionsFile, HardDiskExampleLineForLine) {
  put('C', "COMMAND.COM", "shell");
  // An older, longer file is replaced completely.
  put('C', "KV.DEF", std::string(5000, 'x'));
  ConfigAnswers answers = epsonOnHardDisk();
  auto lines = write(answers, 'C');
  // Eleven lines come before .FR when a colour line is written: indexes 0 to 10.
  checkSpeedLines(lines, 11);
  EXPECT_EQ(lines, workedExample);
  EXPECT_EQ(answers.workPages, "2");
  EXPECT_EQ(answers.noEmsOption, "/N");
}

TEST_F(DefinitionsFile, FloppyExampleDiffersInFourLines) {
  ConfigAnswers answers = epsonOnHardDisk();
  answers.defDrive = "A:";
  answers.defPath = "A:KV.DEF";
  answers.mediaKind = 1;
  auto lines = write(answers, 'A');
  checkSpeedLines(lines, 11);
  auto expected = workedExample;
  // Index 19 is the .F7 line, 33 and 34 are the .@H and .@T lines, and 38 is the shell line that
  // locateShell completes.
  expected[19] = ".F7 .BF ?";
  expected[33] = ".@H .ED FH";
  expected[34] = ".@T .ED FED";
  expected[38] = ".SM 4 F4  DOS Shell         ~RU \\COMMAND.COM";
  EXPECT_EQ(lines, expected);
}

TEST_F(DefinitionsFile, HardDiskFormsFollowTheDrive) {
  struct Case {
    const char* drive;
    char hostDrive;
    const char *f7, *h, *t;
  };
  // An empty drive puts the file on the current drive, which the test finds under C.
  const Case cases[] = {
      {"", 'C', ".F7 .BF ?\\KV\\", ".@H .ED \\FH", ".@T .ED FED"},
      {"A:", 'A', ".F7 .BF ?A:\\KV\\", ".@H .ED A:\\FH", ".@T .ED A:FED"},
  };
  for (const auto& c : cases) {
    // Resets the fixture by hand, since one test runs several cases and each needs drives without
    // the files of the last.
    TearDown();
    SetUp();
    put('C', "COMMAND.COM", "shell");
    ConfigAnswers answers = epsonOnHardDisk();
    answers.defDrive = c.drive;
    answers.defPath = std::string(c.drive) + "KV.DEF";
    auto lines = write(answers, c.hostDrive);
    ASSERT_EQ(lines.size(), 39u);
    EXPECT_EQ(lines[19], c.f7);
    EXPECT_EQ(lines[33], c.h);
    EXPECT_EQ(lines[34], c.t);
  }
}

TEST_F(DefinitionsFile, WorkPagesAndTheNoMemoryOption) {
  struct Case {
    int16_t ems, undo;
    const char* code;
    const char* idEnd;  // fields 4 to 7 of the identification line
    const char* pb;
  };
  // H4 and R4 next to H4+ and R4+ show that the whole code must match. The pair 1, 1 with FX shows
  // that the undo choice no longer counts once emsMegs is above 0.
  const Case cases[] = {
      {0, 2, "FX", "2,0,1,2/N", "2"}, {0, 1, "FX", "1,0,1,1/N", "1"}, {1, 2, "H7", "1,0,1,1", "1"},
      {2, 2, "R4+", "1,0,1,1", "1"},  {1, 2, "H4+", "1,0,1,1", "1"},  {2, 2, "JL", "1,0,0,1", "1"},
      {1, 2, "H4", "2,0,1,2", "2"},   {1, 2, "R4", "2,0,1,2", "2"},   {2, 2, "H3+", "2,0,1,2", "2"},
      {1, 1, "FX", "2,0,1,2", "2"},   {3, 2, "JL", "2,0,0,2", "2"},   {3, 1, "H7", "2,0,1,2", "2"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    ConfigAnswers answers = epsonOnHardDisk();
    answers.mediaKind = 1;
    answers.emsMegs = c.ems;
    answers.undoChoice = c.undo;
    answers.driverCode = c.code;
    // The file is still on C: because defPath was not changed; mediaKind 1 only selects the floppy
    // forms of the lines.
    auto lines = write(answers, 'C');
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], ".ID " + std::string(c.code) + ",80,11," + c.idEnd) << c.code;
    EXPECT_EQ(lines[2], ".PB " + std::string(c.pb)) << c.code;
  }
}

TEST_F(DefinitionsFile, IdentificationFieldsAndVariantLines) {
  ConfigAnswers answers = epsonOnHardDisk();
  answers.mediaKind = 1;
  answers.driverCode = "H3+";
  answers.widthTenths = "136";
  answers.serialCode = 227;
  answers.portNumber = 2;
  answers.emsMegs = 0;
  answers.undoChoice = 1;
  answers.zoomOption = "/Z5";
  answers.fontOption = "/L1";
  answers.monoOption = "/B";
  answers.aspectX = 1;
  answers.aspectY = 1;
  answers.mouseChoice = 2;
  answers.stripesAnswer = "Y";
  answers.colorLine = "";
  answers.dpiH = 180;
  auto lines = write(answers, 'C');
  // One line fewer than the usual 39 because colorLine is empty. That puts .NV at index 6 and .FR
  // at 10.
  ASSERT_EQ(lines.size(), 38u);
  EXPECT_EQ(lines[0], ".ID H3+,136,11,1,227,2,1/N/Z5/L1/B");
  EXPECT_EQ(lines[3], ".AR 1,1");
  EXPECT_EQ(lines[4], ".MO H");
  EXPECT_EQ(lines[5], ".IB ON");
  EXPECT_EQ(lines[6], ".NV OFF");
  EXPECT_EQ(lines[7], ".SS 8,4");
  checkSpeedLines(lines, 10);
}

TEST_F(DefinitionsFile, JLaserHasNoPortAndTheRecordKeepsIt) {
  ConfigAnswers answers = epsonOnHardDisk();
  answers.mediaKind = 1;
  answers.driverCode = "JL";
  answers.serialCode = 139;
  answers.portNumber = 1;
  answers.stripesAnswer = "N";
  auto lines = write(answers, 'C');
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], ".ID JL,80,11,2,0,0,2/N");
  EXPECT_EQ(lines[5], ".IB OFF");
  // The zeros are also stored in answers, so later stages see a run without a port.
  EXPECT_EQ(answers.portNumber, 0);
  EXPECT_EQ(answers.serialCode, 0);
}

TEST_F(DefinitionsFile, NothingIsShownWhileWriting) {
  start();
  console().printText("destination screen", true);
  ConfigAnswers answers = epsonOnHardDisk();
  // locateShell is left out because it shows the file name, which would disturb the check that the
  // screen stays as it was.
  writeDefinitionsFile(console(), files(), answers);
  EXPECT_EQ(row(1), "destination screen");
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(console().screen().cursorRow(), 2);
}

}  // namespace
}  // namespace zd
