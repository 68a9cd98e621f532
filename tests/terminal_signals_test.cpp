// Signals that end a run in the real terminal, and terminals without colours: the terminal is
// left as it was, nothing half written stays, the working definitions file survives, and the
// exit status tells which signal ended the run.

#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "testsupport/text_match.h"
#include "testsupport/tmux_session.h"

namespace {

using zd::test::fileBytes;
using zd::test::TmuxSession;

// These tests drive the program inside a tmux session, waiting for each prompt before sending the
// key that answers it, so that no key reaches the wrong screen. The signal cases and the closed
// window stop a run midway and then compare drive C with this planted definitions file, which must
// survive byte for byte. The signal cases also compare the terminal modes from before and after
// the run. The runs without colours go through to the end and check the screen and the definitions
// file written.
const std::string kWorkingFile = ".ID EP,80,11,2,0,1,2/N\r\nthe working configuration\r\n";

// The two points differ in what is at stake: at the printer prompt no new definitions file has
// been started, while at the later question one is open beside the working file.
enum class Moment { typingAtThePrinterPrompt, askingForTheCommandProcessor };

struct SignalCase {
  int signal;
  Moment moment;
};

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF.
std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// GoogleTest prints the parameter of a failed case with this, for example "SIGTERM while typing".
// It is found through the namespace of SignalCase, so the two must stay together.
std::ostream& operator<<(std::ostream& out, const SignalCase& c) {
  return out << "SIG" << sigabbrev_np(c.signal)
             << (c.moment == Moment::typingAtThePrinterPrompt ? " while typing"
                                                              : " while the file is open");
}

// Test names may hold only letters, digits and underscores and must differ within the suite, so
// the signal and the moment both go in: SigtermWhileTyping, SigtermWhileTheFileIsOpen.
std::string caseName(const testing::TestParamInfo<SignalCase>& info) {
  std::string name = std::string("Sig") + lowerCase(sigabbrev_np(info.param.signal));
  return name + (info.param.moment == Moment::typingAtThePrinterPrompt ? "WhileTyping"
                                                                       : "WhileTheFileIsOpen");
}

class SignalInTheTerminal : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalInTheTerminal, RestoresTheTerminalAndKeepsTheWorkingFile) {
  if (!zd::test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  const SignalCase& param = GetParam();
  TmuxSession session;
  // No COMMAND.COM on any drive, so a hard-disk run asks where it is.
  zd::test::writeBytes(session.drive('C') / "KV.DEF", kWorkingFile);
  session.start({.environment = {}, .arguments = "DRIVE C"});
  ASSERT_TRUE(session.waitFor("default =  6 ):\n")) << session.screen();

  if (param.moment == Moment::typingAtThePrinterPrompt) {
    session.type("12");
    ASSERT_TRUE(session.waitFor("6 ): 12\n")) << session.screen();
  } else {
    // Enter takes the default printer, and the loop then accepts the default on six more screens,
    // up to the question about the command processor.
    session.keys("Enter");
    for (const char* prompt :
         {"(1-5, default=1):\n?", "(0-3, default = 0): ?", "(1 - 4, default=1): ?",
          "mouse driver (1 or 2, default=1): ?", "CIRCLE HANDLING", "(default is HARD)"}) {
      ASSERT_TRUE(session.waitFor(prompt)) << session.screen();
      session.keys("Enter");
    }
    ASSERT_TRUE(session.waitFor("Otherwise, just press ENTER \u25C4\u2500\u2518:\n"))
        << session.screen();
    // The path is left unfinished and without Enter, so the dialogue is still waiting, with the
    // new file open, when the signal arrives.
    session.type("c:\\do");
    ASSERT_TRUE(session.waitFor("\u25C4\u2500\u2518:  c:\\do\n")) << session.screen();
    // The new file is being written beside the working one, not over it.
    EXPECT_EQ(session.list('C').size(), 2u);
    EXPECT_EQ(fileBytes(session.drive('C') / "KV.DEF"), kWorkingFile);
  }

  pid_t program = session.program();
  // kill treats 0 as the caller's own process group and -1 as every process it may signal, so a
  // failed lookup must stop the test before the next line.
  ASSERT_GT(program, 0);
  ASSERT_EQ(::kill(program, param.signal), 0);
  // For example 129 for SIGHUP, 130 for SIGINT and 143 for SIGTERM.
  EXPECT_EQ(session.status(), 128 + param.signal) << session.screen();
  // Two empty strings would compare equal, so this check is what gives the next one its meaning.
  EXPECT_FALSE(session.modesBefore().empty());
  EXPECT_EQ(session.modesBefore(), session.modesAfter());
  EXPECT_EQ(session.list('C'), std::vector<std::string>{"KV.DEF"});
  EXPECT_EQ(fileBytes(session.drive('C') / "KV.DEF"), kWorkingFile);
}

// Closing the window while the definitions file is being written: the program's terminal
// hangs up, and the working file must survive with nothing left beside it.
TEST(TerminalClosed, WhileTheFileIsOpenKeepsTheWorkingFile) {
  if (!zd::test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession session;
  zd::test::writeBytes(session.drive('C') / "KV.DEF", kWorkingFile);
  // No leak check after a hang-up (see closeTerminal).
  session.start({.environment = {"ASAN_OPTIONS=detect_leaks=0"}, .arguments = "DRIVE C"});
  // All seven screens are answered with their defaults, the printer prompt included.
  for (const char* prompt : {"default =  6 ):\n", "(1-5, default=1):\n?", "(0-3, default = 0): ?",
                             "(1 - 4, default=1): ?", "mouse driver (1 or 2, default=1): ?",
                             "CIRCLE HANDLING", "(default is HARD)"}) {
    ASSERT_TRUE(session.waitFor(prompt)) << session.screen();
    session.keys("Enter");
  }
  ASSERT_TRUE(session.waitFor("Otherwise, just press ENTER \u25C4\u2500\u2518:\n"))
      << session.screen();
  // Unless the second file is there already, closing the window would prove nothing about a
  // half-written one.
  ASSERT_EQ(session.list('C').size(), 2u);
  // The process id is fetched while the terminal still exists, because it is needed after the
  // closing to tell whether the program has gone.
  pid_t program = session.program();
  ASSERT_GT(program, 0);
  session.closeTerminal();
  // The files are looked at only once the process is gone; until then it could still be clearing
  // up.
  ASSERT_TRUE(session.ended(program));
  EXPECT_EQ(session.list('C'), std::vector<std::string>{"KV.DEF"});
  EXPECT_EQ(fileBytes(session.drive('C') / "KV.DEF"), kWorkingFile);
}

// Five signals at two moments make ten cases. SIGUSR1 also ends a process by default, so it is
// held to the same rules as the usual ones.
INSTANTIATE_TEST_SUITE_P(EachSignal, SignalInTheTerminal,
                         testing::Values(SignalCase{SIGTERM, Moment::typingAtThePrinterPrompt},
                                         SignalCase{SIGTERM, Moment::askingForTheCommandProcessor},
                                         SignalCase{SIGHUP, Moment::typingAtThePrinterPrompt},
                                         SignalCase{SIGHUP, Moment::askingForTheCommandProcessor},
                                         SignalCase{SIGINT, Moment::typingAtThePrinterPrompt},
                                         SignalCase{SIGINT, Moment::askingForTheCommandProcessor},
                                         SignalCase{SIGQUIT, Moment::typingAtThePrinterPrompt},
                                         SignalCase{SIGQUIT, Moment::askingForTheCommandProcessor},
                                         SignalCase{SIGUSR1, Moment::typingAtThePrinterPrompt},
                                         SignalCase{SIGUSR1, Moment::askingForTheCommandProcessor}),
                         caseName);

// A terminal that cannot show colours: the display probe finds no graphics display, so no
// colour screen is shown, no colour line is written, and screen circles take 12,5.
class TerminalWithoutColours : public testing::TestWithParam<const char*> {};

TEST_P(TerminalWithoutColours, WholeRunAsOnAMonochromeDisplay) {
  if (!zd::test::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession session;
  // With this file on C: the run never asks for the command processor and ends after the disk
  // question; its path turns up in the ~RU line checked below.
  zd::test::writeBytes(session.drive('C') / "COMMAND.COM", "command processor\r\n");
  session.start({.environment = {}, .arguments = "DRIVE C", .terminal = GetParam()});
  for (const char* prompt : {"default =  6 ):\n", "(1-5, default=1):\n?", "(0-3, default = 0): ?",
                             "(1 - 4, default=1): ?", "mouse driver (1 or 2, default=1): ?"}) {
    ASSERT_TRUE(session.waitFor(prompt)) << session.screen();
    // Only the first prompt in the list starts with "default", so the colours are checked once, on
    // the printer screen.
    if (std::string(prompt).starts_with("default")) {
      // The highlight shows as bold, and no colour is set.
      std::string shown = session.screen(true);
      EXPECT_NE(shown.find("\x1b[1mS K A R V E L"), std::string::npos) << shown;
      // The pattern covers the codes 30 to 37, 40 to 47, 90 to 97 and 100 to 107. Code 31, red,
      // would match; code 1, bold, does not.
      EXPECT_FALSE(zd::test::containsMatch(shown, "\x1b\\[(3|4|9|10)[0-7]m")) << shown;
    }
    session.keys("Enter");
  }
  ASSERT_TRUE(session.waitFor("CIRCLE HANDLING")) << session.screen();
  // Answer 2 is typed in place of the default to choose screen circles, which lead to the .AR 12,5
  // line below.
  session.type("2");
  session.keys("Enter");
  ASSERT_TRUE(session.waitFor("(default is HARD)")) << session.screen();
  session.keys("Enter");
  ASSERT_EQ(session.status(), 0) << session.screen();
  std::string window = session.screen();
  EXPECT_NE(window.find("The SKARVEL Definitions/Defaults file is:  C:KV.DEF"), std::string::npos)
      << window;
  EXPECT_EQ(session.modesBefore(), session.modesAfter());

  std::string definitions = fileBytes(session.drive('C') / "KV.DEF");
  // The line break in front ties the match to the start of a line, here and in the .CO check.
  EXPECT_NE(definitions.find("\r\n.AR 12,5\r\n"), std::string::npos) << definitions;
  EXPECT_EQ(definitions.find("\r\n.CO"), std::string::npos) << definitions;
  // FX belongs to printer 6, the default. The 80 is the width in tenths of an inch, as a typed 8.5
  // gives 85.
  EXPECT_NE(definitions.find(".ID FX,80,11,2,0,1,2/N\r\n"), std::string::npos) << definitions;
  EXPECT_NE(definitions.find("~RU C:\\COMMAND.COM\r\n"), std::string::npos) << definitions;
}

// Hyphens are not allowed in test names, so "xterm-mono" becomes "xtermmono" and "vt100" stays as
// it is.
std::string typeName(const testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  std::erase(name, '-');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalWithoutColours, testing::Values("vt100", "xterm-mono"),
                         typeName);

}  // namespace
