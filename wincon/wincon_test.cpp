#include "wincon/wincon.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace zd {
namespace {

// Keys cannot be read from a pipe or a file as console events: the dialogue needs a console.
// (The front end on a real console is tested in a terminal by testsupport/windows.)
TEST(WinConsoleFrontEnd, RefusesStandardStreamsThatAreNoConsole) {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
      GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
    GTEST_SKIP() << "run with a console: it is not the test's to take over";
  try {
    WinConsoleFrontEnd frontEnd;
    FAIL() << "a front end started without a console";
  } catch (const WrongSetting& wrong) {
    EXPECT_NE(wrong.message.find("console"), std::string::npos) << wrong.message;
  }
}

}  // namespace
}  // namespace zd
