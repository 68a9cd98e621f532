/*
 * Tests how the command processor's path is chosen: the conversion of a typed answer on its own,
 * then the whole search with its question and closing screen. In the search tests
 * writeDefinitionsFile has to run before locateShell, which appends the path to file 1 and closes
 * it. The results are read back from the written file, the answers and the screen.
 */
#include "output/output.h"
#include "testsupport/output_fixtures.h"

namespace zd {
namespace {

TEST(ShellPathFromAnswer, TypedAnswers) {
  // A letter alone gets its colon and one closing backslash is dropped, so "d", "d:" and "D:\"
  // give the same path. "c:\command" already holds the word COMMAND and is returned in capitals
  // with nothing added, while "1" is no drive letter and gets no colon.
  const std::pair<const char*, const char*> cases[] = {
      {"", "\\COMMAND.COM"},
      {"c:\\dos", "C:\\DOS\\COMMAND.COM"},
      {"c:\\dos\\", "C:\\DOS\\COMMAND.COM"},
      {"d", "D:\\COMMAND.COM"},
      {"d:", "D:\\COMMAND.COM"},
      {"D:\\", "D:\\COMMAND.COM"},
      {"  e:\\tools  ", "E:\\TOOLS\\COMMAND.COM"},
      {"c:\\bin\\command.com", "C:\\BIN\\COMMAND.COM"},
      {"c:\\command", "C:\\COMMAND"},
      // Answers that name no place count as Enter alone.
      {"   ", "\\COMMAND.COM"},
      {"\\", "\\COMMAND.COM"},
      {" : ", "\\COMMAND.COM"},
      // A directory without a drive stays a directory of the current drive.
      {"\\dos", "\\DOS\\COMMAND.COM"},
      {"\\dos\\", "\\DOS\\COMMAND.COM"},
      {"1", "1\\COMMAND.COM"},
  };
  for (auto [typed, path] : cases) EXPECT_EQ(shellPathFromAnswer(typed), path) << typed;
}

// The drive heads the first two candidates, and media kind 1 switches the search off. The
// definitions file stays on C: whatever drive is passed, so the tests look for it there.
ConfigAnswers installation(const char* drive, int16_t mediaKind) {
  ConfigAnswers a;
  a.driverCode = "FX";
  a.widthTenths = "80";
  a.aspectX = 15;
  a.aspectY = 9;
  a.defDrive = drive;
  a.defPath = "C:KV.DEF";
  a.mediaKind = mediaKind;
  return a;
}

class LocateShell : public testing::OutputStage {
 protected:
  // The last line of the definitions file after the search.
  std::string lastLine(ConfigAnswers& answers, std::string script = "") {
    start(std::move(script));
    writeDefinitionsFile(console(), files(), answers);
    locateShell(console(), files(), answers);
    const std::string bytes = get('C', "KV.DEF").value_or("");
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // Starting the search at size - 3 passes over the closing line end and finds the one before
    // it. In "ab\r\ncd\r\n", 8 bytes long, it finds 2, so the line starts at 4 and is 8 - 2 - 4 =
    // 2 bytes long: "cd".
    const size_t from = bytes.rfind("\r\n", bytes.size() - 3) + 2;
    return bytes.substr(from, bytes.size() - 2 - from);
  }
};

TEST_F(LocateShell, CandidatesAcrossDrives) {
  struct Case {
    const char* drive;
    int16_t mediaKind;
    std::vector<std::pair<char, const char*>> present;
    const char* path;
  };
  // The order tried is the given drive's root, its DOS directory, then the same two on C:. With
  // D:\DOS\COMMAND.COM and C:\COMMAND.COM both present, the second candidate therefore wins over
  // the third.
  const Case cases[] = {
      {"C:", 2, {{'C', "COMMAND.COM"}, {'C', "DOS/COMMAND.COM"}}, "C:\\COMMAND.COM"},
      {"C:", 2, {{'C', "command.com"}}, "C:\\COMMAND.COM"},
      {"D:", 2, {{'C', "DOS/COMMAND.COM"}}, "C:\\DOS\\COMMAND.COM"},
      {"D:", 2, {{'D', "DOS/COMMAND.COM"}, {'C', "COMMAND.COM"}}, "D:\\DOS\\COMMAND.COM"},
      {"", 2, {{'C', "COMMAND.COM"}}, "\\COMMAND.COM"},
      // A directory of that name is no command processor.
      {"C:", 2, {{'C', "COMMAND.COM/x"}, {'C', "DOS/COMMAND.COM"}}, "C:\\DOS\\COMMAND.COM"},
      // Unknown drive and drive without a disk fail silently.
      {"F:", 2, {{'C', "DOS/COMMAND.COM"}}, "C:\\DOS\\COMMAND.COM"},
      {"E:", 2, {{'C', "COMMAND.COM"}}, "C:\\COMMAND.COM"},
      // A floppy installation tests nothing.
      {"C:", 1, {{'C', "DOS/COMMAND.COM"}}, "\\COMMAND.COM"},
  };
  for (const auto& c : cases) {
    // A fresh stage for each case, so that files put for one are not found by the next.
    TearDown();
    SetUp();
    settings_.drives['E' - 'A'] = "";
    for (auto [drive, name] : c.present) put(drive, name, "shell");
    ConfigAnswers answers = installation(c.drive, c.mediaKind);
    // locateShell writes just the path; the text before it is a line that writeDefinitionsFile
    // left unfinished.
    EXPECT_EQ(lastLine(answers), std::string(".SM 4 F4  DOS Shell         ~RU ") + c.path)
        << c.drive << " " << c.path;
    EXPECT_EQ(answers.shellPath, c.path);
    // No question: the file-name screen follows at once.
    EXPECT_EQ(transcript_, "");
  }
}

TEST_F(LocateShell, AsksBelowTheDestinationScreenWhenNothingIsFound) {
  ConfigAnswers answers = installation("D:", 2);
  // A directory cannot be opened as a file, so the search fails. The answer "d" then leads to this
  // same name and is still accepted, because a typed path is not tried.
  put('D', "COMMAND.COM/readme", "a directory, not the file");
  start("d\r");
  console().printText("Destination screen", true);
  writeDefinitionsFile(console(), files(), answers);
  locateShell(console(), files(), answers);
  EXPECT_EQ(answers.shellProbe, "d");
  EXPECT_EQ(answers.shellPath, "D:\\COMMAND.COM");
  const std::string bytes = get('C', "KV.DEF").value_or("");
  EXPECT_NE(bytes.find("~RU D:\\COMMAND.COM\r\n"), std::string::npos);
  // The question as it stood before the screen was cleared.
  EXPECT_EQ(
      transcript_,
      "Destination screen\n"
      "\n"
      "If you know where 'COMMAND.COM' is stored, please type its drive and path \u25C4\u2500\u2518\n"
      "Otherwise, just press ENTER \u25C4\u2500\u2518:  d\n"
      "\f\n");
}

TEST_F(LocateShell, ShowsTheFileNameHighlighted) {
  put('C', "COMMAND.COM", "shell");
  ConfigAnswers answers = installation("C:", 2);
  lastLine(answers);
  const std::string label = "The SKARVEL Definitions/Defaults file is:  ";
  EXPECT_EQ(row(1), label + "C:KV.DEF");
  EXPECT_EQ(colorAt(1, 1), normalColor);
  EXPECT_EQ(colorAt(1, int(label.size())), normalColor);
  // The file name has 8 characters, so its highlight covers the 8 columns after the label.
  EXPECT_EQ(colorAt(1, int(label.size()) + 1), highlightColor);
  EXPECT_EQ(colorAt(1, int(label.size()) + 8), highlightColor);
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(console().screen().cursorRow(), 3);
  EXPECT_EQ(console().screen().cursorColumn(), 1);
  EXPECT_EQ(console().screen().color(), normalColor);
}

}  // namespace
}  // namespace zd
