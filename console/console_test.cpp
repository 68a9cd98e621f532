/*
 * Drives a Console with a scripted front end in place of a terminal, then checks the screen model,
 * the returned values and what the front end was asked to do. Each test queues keys first, because
 * a wait on an empty queue throws InputEnded instead of blocking. Expected rows spell out where
 * the cursor must land, so they pin the fit rule, the blank rows of a repeated question and the
 * clearing by mode switches. The last test reads a record file back while it is still open.
 */
#include "console/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/screen_rows.h"
#include "testsupport/temp_dir.h"

namespace zd {

namespace {

using screentest::padded;
using screentest::row;

// Keys from a queue; counts what the console asks of it.
class FakeFrontEnd final : public FrontEnd {
 public:
  std::deque<Key> keys;
  int clears = 0;
  int discards = 0;
  // Each wait uses up the show before it, so two waits after a single show count as one fault
  // here.
  int waitsWithoutShow = 0;
  std::vector<std::string> clearedRow1;
  bool lineRead = false;
  std::vector<bool> readingAtWait;  // lineRead at each key wait

  // A newline in the text stands for the Enter key; charKey(10) is a different key, which a line
  // read does not record.
  void type(std::string_view text) {
    for (char c : text) keys.push_back(c == '\n' ? enterKey : charKey(uint8_t(c)));
  }

  void show(const Screen&) override { shown_ = true; }
  Key waitKey(const Screen&) override {
    if (!shown_) ++waitsWithoutShow;
    shown_ = false;
    readingAtWait.push_back(lineRead);
    if (keys.empty()) throw InputEnded{InputEnded::Cause::scriptEnded};
    Key key = keys.front();
    keys.pop_front();
    return key;
  }
  // The queue stays as it is, so keys queued behind a discard can still be read by the test.
  void discardTypedAhead() override { ++discards; }
  void readingLine(bool reading) override { lineRead = reading; }
  // Row 1 is copied now because the window is cleared right after this call.
  void beforeClear(const Screen& screen) override {
    ++clears;
    clearedRow1.push_back(row(screen, 1));
  }
  void finish(const Screen&) override {}
  bool interactive() const override { return false; }

 private:
  bool shown_ = false;
};

// The member order matters: console takes a reference to frontEnd, and screen refers into console.
struct ConsoleTest : ::testing::Test {
  FakeFrontEnd frontEnd;
  Console console{frontEnd, DisplayKind::vga, ""};
  Screen& screen = console.screen();

  // These rows come without trailing blanks, while row() gives the full width and is compared with
  // padded().
  std::vector<std::string> rows(int n) { return screentest::rowsOf(screen, n); }
};

TEST_F(ConsoleTest, NumbersAndTextFollowTheFitRule) {
  console.placeCursor(1, 42);
  console.printNumber(int16_t(22));
  // " 22 " takes four columns, 42 to 45.
  EXPECT_EQ(screen.cursorColumn(), 46);
  console.printText(", default = ");
  EXPECT_EQ(row(screen, 1), padded(std::string(41, ' ') + " 22 , default = "));

  // " 1234 " needs six columns and only 78 to 80 are left, so the whole number moves to row 4.
  console.placeCursor(3, 78);
  console.printNumber(int16_t(1234));
  EXPECT_EQ(row(screen, 3), padded(""));
  EXPECT_EQ(row(screen, 4), padded(" 1234 "));

  console.placeCursor(6, 30);
  console.printText(std::string(60, 'x'));
  EXPECT_EQ(row(screen, 6), padded(""));
  EXPECT_EQ(row(screen, 7), padded(std::string(60, 'x')));

  // 51 characters from column 30 end exactly at column 80, so they stay on the row.
  console.placeCursor(9, 30);
  console.printText(std::string(51, 'y'), true);
  EXPECT_EQ(row(screen, 9), std::string(29, ' ') + std::string(51, 'y'));
  EXPECT_EQ(screen.cursorRow(), 10);  // the flag's line end from the pending wrap

  console.printNumber(8.5f, true);
  console.newLine();
  console.printText("z");
  EXPECT_EQ(row(screen, 10), padded(" 8.5 "));
  EXPECT_EQ(row(screen, 11), padded(""));
  EXPECT_EQ(row(screen, 12), padded("z"));
}

TEST_F(ConsoleTest, PrintFormattedHasNoFitRule) {
  const std::string format = "Width has been set at ##.# inches";
  console.printFormatted(format, 13.6f, true);
  console.printFormatted(format, 8.5f, true);
  console.printFormatted(format, 4.0f, true);
  // The text has 33 characters: 11 fill columns 70 to 80 and the other 22 run on into row 6, where
  // printText would have moved the whole text.
  console.placeCursor(5, 70);
  console.printFormatted(format, 4.0f);
  EXPECT_EQ(rows(6), (std::vector<std::string>{
                         "Width has been set at 13.6 inches",
                         "Width has been set at  8.5 inches",
                         "Width has been set at  4.0 inches",
                         "",
                         std::string(69, ' ') + "Width has b",
                         "een set at  4.0 inches",
                     }));
}

TEST_F(ConsoleTest, TabToColumn) {
  console.placeCursor(1, 30);
  console.tabToColumn(25);
  EXPECT_EQ(screen.cursorRow(), 2);
  EXPECT_EQ(screen.cursorColumn(), 25);
  console.printText("x");
  EXPECT_EQ(row(screen, 2), padded(std::string(24, ' ') + "x"));

  console.tabToColumn(26);  // already there
  EXPECT_EQ(screen.cursorRow(), 2);
  console.tabToColumn(105);  // column 25 again: a new row first
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorColumn(), 25);
  // Column 0 counts as 1, which lies left of the cursor, so a new row starts.
  console.tabToColumn(0);
  EXPECT_EQ(screen.cursorRow(), 4);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(ConsoleTest, AskWholeConvertsTypedLines) {
  struct Case {
    std::string typed;
    int16_t value;
  };
  // Halves round to the even neighbour (2.5 to 2, 3.5 to 4), blanks between digits are dropped, an
  // empty line is 0, and &H1F is 16 + 15 = 31.
  const Case cases[] = {{"", 0},      {"  7  ", 7}, {"2.6", 3}, {"2.5", 2},
                        {"-2.5", -2}, {"1 2", 12},  {"3.5", 4}, {"&H1F", 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    frontEnd.type(c.typed + "\n");
    EXPECT_EQ(console.askWhole(), c.value);
  }
  EXPECT_TRUE(frontEnd.keys.empty());
  EXPECT_EQ(frontEnd.waitsWithoutShow, 0);
}

TEST_F(ConsoleTest, RedoFromStartAfterUnreadableLine) {
  console.printText("Your choice", true);
  frontEnd.type("7,8\n5\n");
  EXPECT_EQ(console.askWhole(), 5);
  // The comma makes the line unreadable as one number. Row 3 is the blank row before the message,
  // and the question mark is printed again for the second try.
  EXPECT_EQ(rows(6),
            (std::vector<std::string>{"Your choice", "? 7,8", "", "Redo from start", "? 5", ""}));
  EXPECT_EQ(screen.cursorRow(), 6);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(ConsoleTest, RedoFromStartAfterOutOfRangeLine) {
  frontEnd.type("99999\n-3\n");
  EXPECT_EQ(console.askValue("Size", ValueKind::whole).whole, -3);
  // 99999 is above 32767, the largest int16_t, so two blank rows come before the message instead
  // of one.
  EXPECT_EQ(rows(6),
            (std::vector<std::string>{"Size? 99999", "", "", "Redo from start", "Size? -3", ""}));
}

TEST_F(ConsoleTest, AskText) {
  // Outer blanks are dropped and quotes protect a comma. The bare a,b is refused, so the third
  // question uses up two typed lines.
  frontEnd.type("  b  \n\"a,b\"\na,b\nc\n");
  EXPECT_EQ(console.askText(), "b");
  EXPECT_EQ(console.askText(), "a,b");
  EXPECT_EQ(console.askText(), "c");
  EXPECT_EQ(rows(7), (std::vector<std::string>{"?   b", "? \"a,b\"", "? a,b", "", "Redo from start",
                                               "? c", ""}));
}

TEST_F(ConsoleTest, AskDecimal) {
  frontEnd.type("8.5\n");
  // 8.5 is exact in binary, so plain equality is enough.
  EXPECT_EQ(console.askDecimal(), 8.5f);
}

TEST_F(ConsoleTest, ReadLineKeepsTheLineAsTyped) {
  frontEnd.type("  c:\\dos\\command.com  \n\n");
  EXPECT_EQ(console.readLine(), "  c:\\dos\\command.com  ");
  EXPECT_EQ(screen.cursorRow(), 2);
  EXPECT_EQ(console.readLine(), "");
  // The trailing blanks are missing here because of how rows() reads the screen; the returned line
  // above still has them.
  EXPECT_EQ(rows(3), (std::vector<std::string>{"  c:\\dos\\command.com", "", ""}));
  EXPECT_EQ(screen.cursorRow(), 3);
}

TEST_F(ConsoleTest, NextKey) {
  frontEnd.keys.push_back(extendedKey(scan::left));
  frontEnd.keys.push_back(ctrlCKey);
  frontEnd.keys.push_back(enterKey);
  Text key = console.nextKey();
  ASSERT_EQ(key.size(), 2u);
  EXPECT_EQ(key[0], '\0');
  EXPECT_EQ(key[1], char(75));
  EXPECT_EQ(console.nextKey(), "\x03");  // outside a line read Ctrl-C is a key
  EXPECT_EQ(console.nextKey(), "\r");
  // The three queued keys are used up, so the fourth wait finds the queue empty.
  EXPECT_THROW(console.nextKey(), InputEnded);
}

TEST_F(ConsoleTest, BreakDuringALineRead) {
  console.printText("Drive");
  // The z after Ctrl-C must not reach the line: the break ends the read at once, and no line end
  // follows "*Break*".
  frontEnd.keys = {charKey('a'), charKey('b'), ctrlCKey, charKey('z')};
  EXPECT_THROW(console.askText(), BreakKey);
  EXPECT_EQ(row(screen, 1), padded("Drive? ab*Break*"));
  EXPECT_EQ(frontEnd.discards, 1);
}

// A front end whose break key is not Ctrl-C is told when a line is read, and when that ends by
// any way.
TEST_F(ConsoleTest, FrontEndIsToldWhileALineIsRead) {
  frontEnd.keys = {charKey('4'), charKey('2'), enterKey, charKey('k'), charKey('z'), ctrlCKey};
  EXPECT_EQ(console.askWhole(), 42);
  console.waitForKey();
  EXPECT_THROW(console.readLine(), BreakKey);
  EXPECT_FALSE(frontEnd.lineRead);
  // Three waits for 4, 2 and Enter, one single-key wait outside a line, then two for z and Ctrl-C.
  EXPECT_EQ(frontEnd.readingAtWait, (std::vector<bool>{true, true, true, false, true, true}));
  // Here the queue runs dry in mid-line, so the read ends by an exception from waitKey itself and
  // the notice must still be withdrawn.
  frontEnd.keys = {charKey('q')};
  EXPECT_THROW(console.readLine(), InputEnded);
  EXPECT_FALSE(frontEnd.lineRead);
}

TEST_F(ConsoleTest, RefusedModeLeavesTheScreenAsItWas) {
  Console mono(frontEnd, DisplayKind::mono, "");
  mono.printText("keep me");
  try {
    mono.setDisplayMode(9);
    FAIL() << "mode 9 accepted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, code::badArgument);
  }
  // Mode 0 is the mode already set, so this call is accepted without clearing anything.
  mono.setDisplayMode(0);
  EXPECT_EQ(row(mono.screen(), 1), padded("keep me"));
  EXPECT_EQ(mono.screen().cursorColumn(), 8);
  EXPECT_EQ(frontEnd.clears, 0);
}

TEST_F(ConsoleTest, AcceptedModeSwitchClearsTheWholeScreen) {
  console.printText("probe");
  console.setDisplayMode(9);
  EXPECT_EQ(frontEnd.clears, 1);
  // The front end saw the text, which proves that it is told before the contents are lost.
  EXPECT_EQ(frontEnd.clearedRow1.back(), padded("probe"));
  console.setDisplayMode(9);  // no switch
  EXPECT_EQ(frontEnd.clears, 1);
  console.printText("x");
  console.setDisplayMode(0);
  EXPECT_EQ(frontEnd.clears, 2);
  EXPECT_EQ(row(screen, 1), padded(""));
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  console.clearScreen();
  EXPECT_EQ(frontEnd.clears, 3);
}

TEST(ConsoleModes, AcceptedModesByDisplayKind) {
  struct Case {
    DisplayKind kind;
    bool mode9, mode2, mode3;
  };
  const Case cases[] = {{DisplayKind::vga, true, true, false},
                        {DisplayKind::ega, true, true, false},
                        {DisplayKind::cga, false, true, false},
                        {DisplayKind::hercules, false, false, true},
                        {DisplayKind::mono, false, false, false}};
  for (const Case& c : cases) {
    FakeFrontEnd frontEnd;
    Console console(frontEnd, c.kind, "");
    // armTrap is true when the call did not fail. Going back to mode 0 lets each mode be tried
    // from the same start.
    auto accepted = [&](int mode) {
      bool ok = armTrap([&] { console.setDisplayMode(mode); });
      if (ok) console.setDisplayMode(0);
      return ok;
    };
    EXPECT_EQ(accepted(9), c.mode9);
    EXPECT_EQ(accepted(2), c.mode2);
    EXPECT_EQ(accepted(3), c.mode3);
    // Mode 1 is refused and mode 0 accepted whatever the display kind.
    EXPECT_FALSE(accepted(1));
    EXPECT_TRUE(accepted(0));
  }
}

TEST_F(ConsoleTest, ColourAndCursorArgumentsOutsideTheirDomainFail) {
  // A false result means that the call failed; the steps after it show that the console still
  // prints in a newly set colour.
  EXPECT_FALSE(armTrap([&] { console.setForeground(32); }));
  EXPECT_FALSE(armTrap([&] { console.placeCursor(25, 1); }));
  console.setForeground(highlightColor);
  console.printText("t");
  EXPECT_EQ(screen.cell(1, 1), (Cell{'t', 14}));
}

TEST_F(ConsoleTest, EndProgram) {
  EXPECT_THROW(console.endProgram(), ProgramEnd);
}

TEST(ConsoleQueries, CommandTail) {
  struct Case {
    std::string typed, tail;
  };
  // The tail ends at the first CR or NUL, blanks are dropped at the front alone, and bytes outside
  // a-z such as \xE9 stay unchanged. The length 3 keeps the NUL inside the string.
  const Case cases[] = {{"", ""},
                        {"DRIVE C", "DRIVE C"},
                        {"  drive b  ", "DRIVE B  "},
                        {"a\rb", "A"},
                        {std::string("x\0y", 3), "X"},
                        {"   ", ""},
                        {"\xE9t\xE9", "\xE9T\xE9"}};
  for (const Case& c : cases) {
    FakeFrontEnd frontEnd;
    Console console(frontEnd, DisplayKind::vga, c.typed);
    EXPECT_EQ(console.commandTail(), c.tail);
  }
}

TEST_F(ConsoleTest, RecordsTheKeysActedOn) {
  test::TempDir temp("record");
  std::filesystem::path path = temp / "keys";
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  console.recordKeysTo(&file);
  // Character 10 is ignored by the line read, so it is missing from both the value 12 and the
  // record.
  frontEnd.keys = {charKey('1'), charKey(10), charKey('2'), enterKey, extendedKey(scan::left),
                   charKey('q'), charKey('w')};
  EXPECT_EQ(console.askWhole(), 12);
  console.nextKey();
  console.discardKeys();  // the fake keeps its keys, and nothing is recorded for the call
  console.waitForKeyUnrecorded();
  console.waitForKey();
  // Flushed at once: readable before the file is closed.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  // "12" and Enter come from the question, ESC [ D is the left arrow from nextKey, q is skipped by
  // the unrecorded wait, and w comes from waitForKey.
  EXPECT_EQ(content.str(), "12\r\x1B[Dw");
  file.close();
}

}  // namespace
}  // namespace zd
