/*
 * Checks parseOptions through its results: the tail, the action, the drive slots, the
 * configuration name and the messages of refused arguments. Most tests run a table of argument
 * lists through one loop, and the local helper wrong turns the thrown WrongSetting into its
 * message so that it can be compared as text. No file or drive is needed, as the paths are
 * compared as plain strings.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

// Gives "" when the arguments are accepted, which is how a case can state that nothing is wrong.
// An exception of another type is not caught and fails the test.
std::string wrong(const std::vector<std::string>& arguments) {
  try {
    parseOptions(arguments);
  } catch (const WrongSetting& error) {
    return error.message;
  }
  return "";
}

TEST(Options, TailIsWhatFollowsTheOptionsJoinedBySingleBlanks) {
  struct Case {
    std::vector<std::string> arguments;
    std::string tail;
  };
  // The cases come in groups: plain tails, whose inner blanks are kept; options before a tail;
  // "--", of which the first is dropped and a second kept; words that end the options early; and
  // empty words, which still get their joining blank, so "DRIVE", "" and "B" have two blanks
  // between them.
  for (const Case& c : std::vector<Case>{
           {{}, ""},
           {{"DRIVE", "C"}, "DRIVE C"},
           {{"  drive b  "}, "  drive b  "},
           {{"--drive", "A=/x", "DRIVE", "A"}, "DRIVE A"},
           {{"--drive=A=/x", "DRIVE", "A"}, "DRIVE A"},
           {{"--drive", "A=/x", "--"}, ""},
           {{"--", "--drive", "A=/x"}, "--drive A=/x"},
           {{"--", "--"}, "--"},
           {{"--", "--help"}, "--help"},
           // The tail's first word ends the options; what looks like one after it is tail.
           {{"DRIVE", "--drive", "A=/x"}, "DRIVE --drive A=/x"},
           {{"-x", "--drive", "A=/x"}, "-x --drive A=/x"},
           {{"", "B"}, " B"},
           {{"DRIVE", "", "B"}, "DRIVE  B"},
       }) {
    Options options = parseOptions(c.arguments);
    // The arguments are printed with a failure because all cases share this one line.
    EXPECT_EQ(options.tail, c.tail) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(options.action, ProgramAction::run);
  }
}

TEST(Options, HelpAndVersion) {
  EXPECT_EQ(parseOptions({"--help"}).action, ProgramAction::help);
  EXPECT_EQ(parseOptions({"-h"}).action, ProgramAction::help);
  // None of these is a lone "-h": two have another word beside it, one has "--" before it, and
  // "-H" differs in case.
  for (const std::vector<std::string>& tail :
       std::vector<std::vector<std::string>>{{"-h", "x"}, {"DRIVE", "-h"}, {"--", "-h"}, {"-H"}}) {
    Options options = parseOptions(tail);
    EXPECT_EQ(options.action, ProgramAction::run) << ::testing::PrintToString(tail);
    // The expected tail follows from the case: "--" is dropped and leaves "-h", a single word
    // stands for itself, and two words are joined by a blank.
    EXPECT_EQ(options.tail, tail[0] == "--"    ? "-h"
                            : tail.size() == 1 ? tail[0]
                                               : tail[0] + " " + tail[1]);
  }
  EXPECT_EQ(parseOptions({"--version"}).action, ProgramAction::version);
  // The unknown "--bogus" raises no error here, since --version has already ended the options and
  // the words after it are not examined.
  Options tail = parseOptions({"--drive", "A=/x", "--version", "--bogus"});
  EXPECT_EQ(tail.action, ProgramAction::run);  // not alone: the tail's first word
  EXPECT_EQ(tail.tail, "--version --bogus");
  EXPECT_EQ(parseOptions({"DRIVE", "--help"}).action, ProgramAction::run);
}

TEST(Options, DrivesAndConfiguration) {
  // Mixes both spellings in one call and covers a lower-case letter, a path with a blank, an empty
  // path, a second '=' and a partition suffix, which the parser leaves in the path.
  Options options = parseOptions({"--drive", "a=/floppy.img", "--drive=C=/home/u/dos dir",
                                  "--drive", "D=", "--drive", "E=/x=y", "--drive", "F=disk.img@2",
                                  "--dosbox-conf", "dosbox.conf", "DRIVE", "A"});
  EXPECT_EQ(options.drives['A' - 'A'], "/floppy.img");
  // A drive not mentioned must stay nullopt, distinct from the "" that "D=" gives below.
  EXPECT_EQ(options.drives['B' - 'A'], std::nullopt);
  EXPECT_EQ(options.drives['C' - 'A'], "/home/u/dos dir");
  EXPECT_EQ(options.drives['D' - 'A'], "");  // a drive with no disk
  EXPECT_EQ(options.drives['E' - 'A'], "/x=y");
  EXPECT_EQ(options.drives['F' - 'A'], "disk.img@2");
  EXPECT_EQ(options.dosboxConf, "dosbox.conf");
  EXPECT_EQ(options.tail, "DRIVE A");

  // "A" and "a" must reach the same slot, and the two spellings of --dosbox-conf the same field;
  // otherwise the later value would not replace the earlier one.
  Options later = parseOptions({"--drive", "A=/one", "--drive", "a=/two",
                                "--dosbox-conf=first.conf", "--dosbox-conf", "second.conf"});
  EXPECT_EQ(later.drives[0], "/two");
  EXPECT_EQ(later.dosboxConf, "second.conf");
  EXPECT_EQ(parseOptions({}).dosboxConf, std::nullopt);
}

TEST(Options, WrongOptionsAreOneLineNamingTheOptionAndWhatItAccepts) {
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{
           {{"--drive", "A"}, "--drive \"A\" must be L=PATH"},
           {{"--drive", "/x"}, "--drive \"/x\" must be L=PATH"},
           {{"--drive", "1=/x"}, "--drive \"1=/x\" must start with one drive letter, A to Z"},
           {{"--drive", "AB=/x"}, "one drive letter"},
           {{"--drive", "A:=/x"}, "one drive letter"},
           {{"--drive", "=/x"}, "one drive letter"},
           {{"--drive=A"}, "--drive \"A\" must be L=PATH"},
           {{"--drive"}, "--drive needs a value: L=PATH"},
           {{"--dosbox-conf"}, "--dosbox-conf needs a value"},
           {{"--dosbox-conf", ""}, "--dosbox-conf needs a file name"},
           {{"--dosbox-conf="}, "--dosbox-conf needs a file name"},
           {{"--drives", "A=/x"}, "unknown option \"--drives\"; the options are --drive L=PATH"},
           {{"--help", "me"}, ""},  // the tail "--help me": nothing wrong
           {{"--helpme"}, "unknown option \"--helpme\""},
       }) {
    std::string message = wrong(c.arguments);
    // Searching for an empty text succeeds in any string, so a case that expects no error needs
    // its own comparison with "".
    if (c.says.empty()) {
      EXPECT_EQ(message, "");
      continue;
    }
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    EXPECT_EQ(message.rfind("zidoduva: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

TEST(Options, AWrongValueIsShownCutAndPrintable) {
  // The value is 5005 characters long and has no '=', so it is refused by the message that quotes
  // it; the limit of 400 shows that the quote was cut.
  std::string message = wrong({"--drive", "Q" + std::string(5000, 'x') + "\x1b[2J"});
  EXPECT_LT(message.size(), 400u) << message;
  // The leading "Q" uses up one of the characters shown, which leaves shownValueLimit - 1 of the
  // x's before the dots and the closing quote.
  EXPECT_NE(message.find(std::string(shownValueLimit - 1, 'x') + "...\""), std::string::npos);
  EXPECT_EQ(wrong({"--drive", "A\n\x1b"}).find_first_of("\n\x1b"), std::string::npos);
}

}  // namespace
}  // namespace zd
