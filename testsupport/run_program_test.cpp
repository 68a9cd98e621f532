#include "testsupport/run_program.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

namespace zd::test {
namespace {

// The test process grows far beyond what the program takes before it measures the program: a
// child forked from it would carry the grown size over its exec into the program's figure. Every
// way a run ends is measured, and each still ends as it would unmeasured.
TEST(ProgramRunPeak, IsTheProgramsOwnHoweverLargeTheTestHasGrown) {
  constexpr long grownKiB = 64 * 1024;
  std::vector<char> ballast(static_cast<size_t>(grownKiB) * 1024);
  for (size_t at = 0; at < ballast.size(); at += 4096) ballast[at] = 1;
  rusage self{};
  ASSERT_EQ(::getrusage(RUSAGE_SELF, &self), 0);
  ASSERT_GE(self.ru_maxrss, grownKiB);

  struct Case {
    const char* name;
    std::string input;
    int signal;
    int status;
    int endSignal;
  };
  // The screens' defaults lead to the command-processor question, where the program waits.
  const std::string defaults = "\r\r\r\r\r\r\r";
  const std::vector<Case> cases{
      {"completed", defaults + "\r\r", 0, 0, 0},
      {"the input ends before the dialogue", "", 0, 1, 0},
      {"a signal the program catches", defaults, SIGTERM, 128 + SIGTERM, 0},
      {"killed", defaults, SIGKILL, -1, SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun program;
    RunOptions options;
    options.arguments = {"DRIVE", "C"};
    options.input = c.input;
    options.signal = c.signal;
    options.signalAfter = "CIRCLE HANDLING";  // flushed when the question waits
    options.measurePeak = true;
    RunResult result = program.run(options);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.signal, c.endSignal);
    EXPECT_GT(result.maxResidentKiB, 0);
    // A forked copy of the test holds at least the ballast; the program, even sanitized, far less.
    EXPECT_LT(result.maxResidentKiB, grownKiB);
  }
  EXPECT_EQ(ballast[4096], 1);
}

// The kill at the deadline reaches the program itself, not only the helper that measures it,
// which would leave the program running on its own.
TEST(ProgramRunPeak, TheDeadlineEndsTheMeasuredProgram) {
  ProgramRun program;
  RunOptions options;
  options.arguments = {"DRIVE", "C"};
  options.input = "\r\r\r\r\r\r\r";
  options.signal = SIGCONT;  // keeps standard input open, so the command-processor question waits
  options.signalAfter = "CIRCLE HANDLING";
  options.measurePeak = true;
  options.timeoutSeconds = 1;
  RunResult result;
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    result = program.run(options);
  }
  ASSERT_EQ(failures.size(), 1);
  EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("did not end within"),
            std::string::npos);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_GT(result.maxResidentKiB, 0);
}

}  // namespace
}  // namespace zd::test
