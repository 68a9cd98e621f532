// The real program in real terminals: tmux, and GNU screen for the keys, each on a server of
// the test's own, polled until the expected text shows.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/screen_session.h"
#include "testsupport/text_match.h"
#include "testsupport/tmux_session.h"

namespace {

using zd::test::ScreenSession;
using zd::test::TerminalSession;
using zd::test::TmuxSession;

constexpr const char* prompt = "default =  6 ):";

#define SKIP_WITHOUT_TMUX() \
  if (!zd::test::haveTmux()) GTEST_SKIP() << "tmux is not installed"

TEST(TerminalRun, PrinterScreenGlyphs) {
  SKIP_WITHOUT_TMUX();
  TmuxSession run;
  run.start({});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  EXPECT_NE(run.screen().find("then press ENTER \u25C4\u2500\u2518"), std::string::npos)
      << run.screen();
}

TEST(TerminalRun, AsciiStandInsOutsideUtf8) {
  SKIP_WITHOUT_TMUX();
  TmuxSession run;
  run.start({.environment = {"LANG=C"}});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  EXPECT_NE(run.screen().find("then press ENTER <-+"), std::string::npos) << run.screen();
}

TEST(TerminalRun, NoColorShowsEmphasisBold) {
  SKIP_WITHOUT_TMUX();
  TmuxSession run;
  run.start({.environment = {"NO_COLOR=1"}});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  std::string coloured = run.screen(true);
  EXPECT_NE(coloured.find("\x1b[1mS K A R V E L"), std::string::npos) << coloured;
  EXPECT_FALSE(zd::test::containsMatch(coloured, "\x1b\\[(3|4|9|10)[0-7]m")) << coloured;
  EXPECT_FALSE(zd::test::containsMatch(coloured, "\x1b\\[[34]8;")) << coloured;
}

TEST(TerminalRun, LineEditedWithTmuxsOwnKeys) {
  SKIP_WITHOUT_TMUX();
  TmuxSession run;
  run.start({});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  run.type("x5y");
  ASSERT_TRUE(run.waitFor("6 ): x5y"));
  run.keys("Left Delete Home Delete");
  ASSERT_TRUE(run.waitFor("6 ): 5\n")) << run.screen();
  EXPECT_EQ(run.screen().find("x5"), std::string::npos);
}

TEST(TerminalRun, EscErasesTheLine) {
  SKIP_WITHOUT_TMUX();
  TmuxSession run;
  run.start({});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  run.type("123");
  ASSERT_TRUE(run.waitFor("6 ): 123"));
  run.keys("Escape");
  ASSERT_TRUE(run.waitFor("6 ):\n")) << run.screen();
  run.type("4");
  EXPECT_TRUE(run.waitFor("6 ): 4\n")) << run.screen();
}

TEST(TerminalRun, BreakKeyEndsTheRunAndRestoresTheTerminal) {
  SKIP_WITHOUT_TMUX();
  TmuxSession run;
  run.start({});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  run.type("12");
  run.keys("C-c");
  ASSERT_TRUE(run.waitFor("Hit any key to return to system")) << run.screen();
  EXPECT_NE(run.screen().find("6 ): 12*Break*"), std::string::npos) << run.screen();
  run.type("x");
  EXPECT_EQ(run.status(), 4);
  // The last screen stays in the terminal, the reason below it, and the terminal is as it was.
  std::string left = run.screenAndHistory();
  EXPECT_NE(left.find("Hit any key to return to system"), std::string::npos) << left;
  EXPECT_NE(left.find("zidoduva: stopped by the break key (Ctrl-C)"), std::string::npos) << left;
  EXPECT_NE(left.find("S K A R V E L"), std::string::npos) << left;
  EXPECT_FALSE(run.modesBefore().empty());
  EXPECT_EQ(run.modesBefore(), run.modesAfter());
}

TEST(TerminalRun, SigtermRestoresTheTerminal) {
  SKIP_WITHOUT_TMUX();
  TmuxSession run;
  run.start({});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  pid_t program = run.program();
  ASSERT_GT(program, 0);
  kill(program, SIGTERM);
  EXPECT_EQ(run.status(), 143);
  EXPECT_FALSE(run.modesBefore().empty());
  EXPECT_EQ(run.modesBefore(), run.modesAfter());
}

TEST(TerminalRun, ResizeInTheMiddleOfATypedLine) {
  SKIP_WITHOUT_TMUX();
  TmuxSession run;
  run.start({});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  run.type("12");
  ASSERT_TRUE(run.waitFor("6 ): 12"));
  std::string before = run.screen();
  run.resize(60, 20);
  ASSERT_TRUE(run.waitFor("80 columns wide")) << run.screen();
  run.resize(80, 25);
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  EXPECT_EQ(run.screen(), before);
  run.type("3");
  EXPECT_TRUE(run.waitFor("6 ): 123\n")) << run.screen();
}

// ---- Keys in every form, under every terminal type, in two terminals ----

enum class Terminal { tmux, screen };

void PrintTo(Terminal terminal, std::ostream* out) {
  *out << (terminal == Terminal::tmux ? "tmux" : "GNU screen");
}

std::unique_ptr<TerminalSession> sessionIn(Terminal terminal) {
  if (terminal == Terminal::tmux) return std::make_unique<TmuxSession>();
  return std::make_unique<ScreenSession>();
}

// GNU screen's hardcopy keeps only the low byte of a character outside ASCII, so the program
// runs there in the C locale: every glyph an ASCII stand-in, and the keys read byte by byte.
std::vector<std::string> localeIn(Terminal terminal) {
  if (terminal == Terminal::screen) return {"LANG=C"};
  return {};
}

// A text as the C locale shows it: the stand-in of each glyph outside ASCII that the tests
// expect is "?".
std::string standIns(const std::string& text) {
  std::string ascii;
  for (unsigned char c : text)
    if (c < 0x80)
      ascii += static_cast<char>(c);
    else if (c >= 0xC0)
      ascii += '?';
  return ascii;
}

bool have(Terminal terminal) {
  return terminal == Terminal::tmux ? zd::test::haveTmux() : zd::test::haveScreen();
}

// Types whose descriptions list different forms of the keys, or none (vt100 has no Home).
// Strings rather than pointers, so that a test's listed parameters read as the names.
const std::string terminalTypes[] = {"xterm-256color", "tmux-256color", "screen",
                                     "linux",          "vt220",         "vt100"};

std::string shown(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\x1b')
      text += "ESC ";
    else if (static_cast<unsigned char>(c) < 32)
      text += "^" + std::string(1, static_cast<char>(c + 64));
    else
      text += c;
  }
  return text;
}

// Bytes sent at the printer prompt after what was typed before them, then an "x"; the line
// they leave. Ctrl-K (Home) and Ctrl-U (erase the line) are the line editor's own control keys,
// so the cases do not lean on each other's sequences. Typing overwrites, except after Ins.
struct LineCase {
  std::string before;
  std::string bytes;
  std::string line;
};

const LineCase lineCases[] = {
    {"ab", "\x1b[H", "xb"},
    {"ab", "\x1bOH", "xb"},
    {"ab", "\x1b[1~", "xb"},
    {"ab", "\x1b[7~", "xb"},
    {"ab\x0b", "\x1b[F", "abx"},
    {"ab\x0b", "\x1bOF", "abx"},
    {"ab\x0b", "\x1b[4~", "abx"},
    {"ab\x0b", "\x1b[8~", "abx"},
    {"ab", "\x1b[D", "ax"},
    {"ab", "\x1bOD", "ax"},
    {"ab\x0b", "\x1b[C", "ax"},
    {"ab\x0b", "\x1bOC", "ax"},
    {"ab cd", "\x1b[1;5D", "ab xd"},
    {"ab cd", "\x1bOd", "ab xd"},
    {"ab cd\x0b", "\x1b[1;5C", "ab xd"},
    {"ab cd\x0b", "\x1bOc", "ab xd"},
    {"ab cd\x0b\x1b[1;5C", "\x1b[1;5F", "ab x"},
    {"ab cd\x0b\x1b[1;5C", "\x1b[8^", "ab x"},
    {"ab\x0b", "\x1b[2~", "xab"},
    {"abc\x0b", "\x1b[3~", "xc"},
    // Keys that do nothing on the line, taken whole: no stray character is left of them.
    {"ab", "\x1b[5~\x1b[6~\x1b[A\x1bOB", "abx"},
    {"ab", "\x1bOP\x1b[11~\x1b[[A\x1b[[E\x1b[24~", "abx"},
    {"ab", "\x1b[1;2P\x1b[1;5A\x1b[1;3D\x1b[5;5~", "abx"},
    // The application keypad.
    {"", "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy", "0123456789x"},
    {"", "\x1bOn\x1bOk\x1bOm\x1bOj\x1bOo", ".+-*/x"},
    // Ctrl-Z is a character, shown as its glyph.
    {"a", "\x1a", "a\u2192x"},
    // Bytes that terminals send besides keys: none of them is typed. Mouse reports (SGR, X10,
    // urxvt), focus reports, a cursor position report, device attributes.
    {"", "\x1b[<0;3;4M\x1b[<0;3;4m\x1b[M !!\x1b[M`00\x1b[32;3;4M", "x"},
    {"", "\x1b[I\x1b[O\x1b[12;40R\x1b[?64;1;2c", "x"},
    // Pasted text is typed, its markers not.
    {"", "\x1b[200~12\x1b[201~", "12x"},
    // SS3 with a modifier: Shift-F1 is no key, Ctrl-Left is.
    {"ab", "\x1bO2P", "abx"},
    {"ab cd", "\x1bO5D", "ab xd"},
    // An invalid byte is refused alone.
    {"1", "\xff", "1x"},
};

using KeyParam = std::tuple<Terminal, std::string>;

std::string keyParamName(const testing::TestParamInfo<KeyParam>& info) {
  std::string type = std::get<1>(info.param);
  std::erase(type, '-');
  return (std::get<0>(info.param) == Terminal::tmux ? "Tmux_" : "Screen_") + type;
}

class KeysAtTheLine : public testing::TestWithParam<KeyParam> {};

TEST_P(KeysAtTheLine, EveryFormActsAsItsKey) {
  auto [terminal, type] = GetParam();
  if (!have(terminal)) GTEST_SKIP() << "the terminal is not installed";
  auto session = sessionIn(terminal);
  session->start({.environment = localeIn(terminal), .terminal = type});
  ASSERT_TRUE(session->waitFor(std::string(prompt) + "\n")) << session->screen();
  for (const LineCase& c : lineCases) {
    session->sendBytes("\x15");
    ASSERT_TRUE(session->waitFor(std::string(prompt) + "\n")) << session->screen();
    session->sendBytes(c.before + c.bytes + "x");
    std::string line = terminal == Terminal::screen ? standIns(c.line) : c.line;
    EXPECT_TRUE(session->waitFor(std::string(prompt) + " " + line + "\n"))
        << type << ": " << shown(c.before) << " then " << shown(c.bytes) << "\n"
        << session->screen();
  }
  // Keypad Enter takes the line.
  session->sendBytes(
      "\x15"
      "3\x1bOM");
  EXPECT_TRUE(session->waitFor("HOW IS YOUR PRINTER CONNECTED")) << session->screen();
}

INSTANTIATE_TEST_SUITE_P(EachTerminal, KeysAtTheLine,
                         testing::Combine(testing::Values(Terminal::tmux, Terminal::screen),
                                          testing::ValuesIn(terminalTypes)),
                         keyParamName);

// F1 in xterm, vt220/rxvt and Linux-console form: at "Press any key" it is the key; at the
// support-disk prompt it acts as Enter (the prompt again), where a letter would name a drive.
using FunctionKeyParam = std::tuple<Terminal, std::string, std::string>;

class FunctionKeys : public testing::TestWithParam<FunctionKeyParam> {};

TEST_P(FunctionKeys, ActAsAnyKeyAndAsEnterAtTheDiskPrompt) {
  auto [terminal, type, f1] = GetParam();
  if (!have(terminal)) GTEST_SKIP() << "the terminal is not installed";
  auto session = sessionIn(terminal);
  session->drive('A');
  session->drive('B');
  session->start({.environment = localeIn(terminal), .arguments = "DRIVE A", .terminal = type});
  const std::pair<const char*, const char*> answers[] = {
      {"default =  6 ):\n", "\r"},
      {"(1-5, default=1):\n?", "\r"},
      {"(0-3, default = 0): ?", "\r"},
      {"(1 - 4, default=1): ?", "4\r"},
      {"8.5 etc.): ?", "5\r"},
      {"Press any key to continue...", f1.c_str()},
      {"mouse driver (1 or 2, default=1): ?", "\r"},
      {"choose by number (1 or 2, default=1): ?", "\r"},
      {"(default is FLOPPY)", "1\r"},
      {"or ESC to stop:", f1.c_str()},
  };
  for (const auto& [shows, typed] : answers) {
    ASSERT_TRUE(session->waitFor(shows)) << type << ", F1 as " << shown(f1) << "\n"
                                         << session->screen();
    session->sendBytes(typed);
  }
  EXPECT_TRUE(session->waitFor("or ESC to stop:", 2)) << session->screen();
  EXPECT_EQ(session->timesShown("in drive B:"), 2) << session->screen();
  session->sendBytes("\x1b");
  EXPECT_EQ(session->status(), 4) << session->screen();
  EXPECT_EQ(session->timesShown("in drive A:"), 0) << session->screen();
  EXPECT_EQ(session->modesBefore(), session->modesAfter());
}

std::string functionKeyParamName(const testing::TestParamInfo<FunctionKeyParam>& info) {
  std::string f1 = std::get<2>(info.param);
  std::string form = f1 == "\x1bOP" ? "Xterm" : f1 == "\x1b[11~" ? "Vt220" : "Linux";
  return keyParamName({{std::get<0>(info.param), std::get<1>(info.param)}, info.index}) + "_" +
         form;
}

INSTANTIATE_TEST_SUITE_P(EachTerminal, FunctionKeys,
                         testing::Combine(testing::Values(Terminal::tmux, Terminal::screen),
                                          testing::ValuesIn(terminalTypes),
                                          testing::Values("\x1bOP", "\x1b[11~", "\x1b[[A")),
                         functionKeyParamName);

// ---- Colours, read back from the escapes that tmux captures ----

// A word of a captured row and the colours it is drawn in: a 256-colour index (ANSI 30 to 37
// and 90 to 97 as 0 to 15), 0x1000000 plus the value for an RGB colour, -1 for the default.
struct ColouredWord {
  std::string text;
  int foreground;
  int background;
};

std::vector<std::vector<ColouredWord>> colouredRows(const std::string& captured) {
  std::vector<std::vector<ColouredWord>> rows(1);
  int foreground = -1, background = -1;
  bool inWord = false;
  for (size_t i = 0; i < captured.size(); ++i) {
    char c = captured[i];
    if (c == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
      size_t end = captured.find('m', i);
      std::vector<int> numbers;
      std::string parameters = captured.substr(i + 2, end - i - 2);
      for (size_t at = 0; at <= parameters.size();) {
        size_t next = parameters.find(';', at);
        if (next == std::string::npos) next = parameters.size();
        numbers.push_back(next > at ? std::stoi(parameters.substr(at, next - at)) : 0);
        at = next + 1;
      }
      for (size_t n = 0; n < numbers.size(); ++n) {
        int value = numbers[n];
        int* target = value == 38 || (value >= 30 && value <= 39) || (value >= 90 && value <= 97)
                          ? &foreground
                          : &background;
        if (value == 0) {
          foreground = background = -1;
        } else if ((value == 38 || value == 48) && n + 2 < numbers.size() && numbers[n + 1] == 5) {
          *target = numbers[n + 2];
          n += 2;
        } else if ((value == 38 || value == 48) && n + 4 < numbers.size() && numbers[n + 1] == 2) {
          *target = 0x1000000 + (numbers[n + 2] << 16) + (numbers[n + 3] << 8) + numbers[n + 4];
          n += 4;
        } else if (value == 39 || value == 49) {
          *target = -1;
        } else if ((value >= 30 && value <= 37) || (value >= 40 && value <= 47)) {
          *target = value % 10;
        } else if ((value >= 90 && value <= 97) || (value >= 100 && value <= 107)) {
          *target = value % 10 + 8;
        }
      }
      i = end;
      inWord = false;
    } else if (c == '\n') {
      rows.emplace_back();
      inWord = false;
    } else if (c == ' ') {
      inWord = false;
    } else {
      if (!inWord) rows.back().push_back({"", foreground, background});
      rows.back().back().text += c;
      inWord = true;
    }
  }
  return rows;
}

struct ColourCase {
  const char* name;
  const char* type;
  std::vector<std::string> environment;
  std::array<int, 16> colours;  // PC colours 0 to 15 as the terminal's numbers
  int black;                    // the background
};

int rgb(int value) {
  return 0x1000000 + value;
}

const ColourCase colourCases[] = {
    // The indices from 16 to 255 nearest to the PC's colours.
    {"PcPaletteOn256Colours",
     "tmux-256color",
     {},
     {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231},
     16},
    {"TerminalPaletteOn256Colours",
     "tmux-256color",
     {"ZIDODUVA_PALETTE=terminal"},
     {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15},
     0},
    {"AnsiColoursOn16Colours",
     "xterm-16color",
     {},
     {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15},
     0},
    {"PcPaletteInDirectColour",
     "xterm-direct",
     {},
     {rgb(0x010101), rgb(0x0000AA), rgb(0x00AA00), rgb(0x00AAAA), rgb(0xAA0000), rgb(0xAA00AA),
      rgb(0xAA5500), rgb(0xAAAAAA), rgb(0x555555), rgb(0x5555FF), rgb(0x55FF55), rgb(0x55FFFF),
      rgb(0xFF5555), rgb(0xFF55FF), rgb(0xFFFF55), rgb(0xFFFFFF)},
     rgb(0x010101)},
};

void PrintTo(const ColourCase& c, std::ostream* out) {
  *out << c.name;
}

class Colours : public testing::TestWithParam<ColourCase> {};

// The title in yellow, and each of the colour question's sixteen numbers in its own colour, all
// on black.
TEST_P(Colours, TitleAndTheSixteenNumbers) {
  SKIP_WITHOUT_TMUX();
  const ColourCase& c = GetParam();
  TmuxSession run;
  std::vector<std::string> environment = c.environment;
  environment.push_back("ZIDODUVA_DISPLAY=cga");  // the display that asks for a colour
  run.start({.environment = environment, .terminal = c.type});
  ASSERT_TRUE(run.waitFor(prompt)) << run.screen();
  auto rows = colouredRows(run.screen(true));
  ASSERT_FALSE(rows[0].empty());
  for (const ColouredWord& word : rows[0]) {
    if (word.text.size() != 1) break;  // S K A R V E L
    EXPECT_EQ(word.foreground, c.colours[14]) << word.text;
    EXPECT_EQ(word.background, c.black) << word.text;
  }
  EXPECT_EQ(rows[0][0].text + rows[0][6].text, "SL");

  for (const char* shows :
       {prompt, "(1-5, default=1):\n?", "(0-3, default = 0): ?", "(1 - 4, default=1): ?",
        "mouse driver (1 or 2, default=1): ?", "(1 or 2, default=1), press ENTER"}) {
    ASSERT_TRUE(run.waitFor(shows)) << run.screen();
    run.sendBytes("\r");
  }
  ASSERT_TRUE(run.waitFor("(0-15, default=14)")) << run.screen();
  std::string captured = run.screen(true);
  for (const auto& row : colouredRows(captured)) {
    if (row.size() != 16 || row[0].text != "0") continue;
    for (int color = 0; color < 16; ++color) {
      EXPECT_EQ(row[color].text, std::to_string(color));
      EXPECT_EQ(row[color].foreground, c.colours[color]) << "colour " << color;
      EXPECT_EQ(row[color].background, c.black) << "colour " << color;
    }
    return;
  }
  ADD_FAILURE() << "no row of sixteen numbers in\n" << captured;
}

std::string colourCaseName(const testing::TestParamInfo<ColourCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EachPalette, Colours, testing::ValuesIn(colourCases), colourCaseName);

// A palette the program does not know is a wrong setting, reported before anything shows.
TEST(TerminalRun, UnknownPaletteIsAWrongSetting) {
  SKIP_WITHOUT_TMUX();
  TmuxSession run;
  run.start({.environment = {"ZIDODUVA_PALETTE=vga"}});
  EXPECT_EQ(run.status(), 2);
  EXPECT_TRUE(run.waitFor("ZIDODUVA_PALETTE must be pc or terminal")) << run.screen();
  EXPECT_EQ(run.screen().find("S K A R V E L"), std::string::npos) << run.screen();
}

}  // namespace

namespace {

// A burst of typing with one invalid byte in it: the byte is refused, and the Enter after it
// takes the answer.
TEST(TerminalBytes, EnterAfterAnInvalidByteInABurstCounts) {
  for (Terminal terminal : {Terminal::tmux, Terminal::screen}) {
    if (!have(terminal)) continue;
    for (const char* type : {"xterm-256color", "screen", "linux"}) {
      auto session = sessionIn(terminal);
      session->start({.environment = localeIn(terminal), .terminal = type});
      ASSERT_TRUE(session->waitFor(std::string(prompt) + "\n")) << session->screen();
      session->sendBytes("3\xc3\r");
      EXPECT_TRUE(session->waitFor("HOW IS YOUR PRINTER CONNECTED")) << type << "\n"
                                                                     << session->screen();
    }
  }
}

// ESCDELAY is the user's: a sequence split by a slow link holds together within it, and a lone
// ESC is Esc after the default's 25 ms. The gap is the thing tested, so it is slept.
TEST(TerminalBytes, EscDelayFromTheEnvironmentJoinsASplitSequence) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    std::vector<std::string> environment;
    std::string line;
  };
  const Case cases[] = {
      {{"ESCDELAY=1000"}, "ax"},  // the Left key
      {{}, "[Dx"},                // Esc erased the line, the rest was typed
  };
  for (const Case& c : cases) {
    TmuxSession run;
    run.start({.environment = c.environment});
    ASSERT_TRUE(run.waitFor(std::string(prompt) + "\n")) << run.screen();
    run.type("ab");
    ASSERT_TRUE(run.waitFor("6 ): ab\n")) << run.screen();
    run.sendBytes("\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.sendBytes("[Dx");
    EXPECT_TRUE(run.waitFor(std::string(prompt) + " " + c.line + "\n")) << run.screen();
  }
}

// COLUMNS and LINES left in the environment describe some other window.
TEST(TerminalBytes, TheWindowSizeIsTheTerminalsOwn) {
  SKIP_WITHOUT_TMUX();
  TmuxSession large;
  large.start({.environment = {"COLUMNS=60", "LINES=20"}});
  EXPECT_TRUE(large.waitFor(std::string(prompt) + "\n")) << large.screen();
  EXPECT_EQ(large.screen().find("columns wide"), std::string::npos) << large.screen();

  TmuxSession small;
  small.start({.environment = {"COLUMNS=80", "LINES=25"}, .columns = 60, .rows = 20});
  EXPECT_TRUE(small.waitFor("60 columns by 20 rows")) << small.screen();
}

// The notice leaves the user no other way out: Ctrl-C ends the run as SIGINT does.
TEST(TerminalBytes, CtrlCAtTheTooSmallNoticeEndsTheRunAsAnInterrupt) {
  SKIP_WITHOUT_TMUX();
  TmuxSession run;
  zd::test::writeBytes(run.drive('C') / "KV.DEF", "the working configuration\r\n");
  run.start({.arguments = "DRIVE C", .columns = 60, .rows = 20});
  ASSERT_TRUE(run.waitFor("Ctrl-C")) << run.screen();
  run.type("7\r");  // goes nowhere while the notice shows
  run.keys("C-c");
  EXPECT_EQ(run.status(), 130) << run.screen();
  EXPECT_EQ(run.modesBefore(), run.modesAfter());
  EXPECT_EQ(zd::test::fileBytes(run.drive('C') / "KV.DEF"), "the working configuration\r\n");
  EXPECT_EQ(run.list('C'), std::vector<std::string>{"KV.DEF"});
}

// A TERM value is quoted as every wrong setting is: its escapes would act on the terminal.
TEST(TerminalBytes, ATermFullOfEscapesIsShownHarmlessly) {
  SKIP_WITHOUT_TMUX();
  TmuxSession run;
  run.start({.terminal = "\x1b[2J\x1b]0;owned\x07\x1b[31mred"});
  EXPECT_EQ(run.status(), 2) << run.screen();
  EXPECT_TRUE(run.waitFor("TERM=?[2J?]0;owned??[31mred is not a terminal type")) << run.screen();
}

// The bytes of a whole run: every private mode switched on is switched off again (cursor shown
// and autowrap are the terminal's normal state and stay on).
TEST(TerminalBytes, EveryPrivateModeSwitchedOnIsSwitchedOff) {
  SKIP_WITHOUT_TMUX();
  if (!zd::test::haveCommand("script")) GTEST_SKIP() << "script is not installed";
  for (const char* type : {"xterm-256color", "tmux-256color", "linux"}) {
    TmuxSession run;
    std::filesystem::path log = run.directory() / "bytes.log";
    run.start({.arguments = "DRIVE C", .terminal = type, .byteLog = log});
    const char* prompts[] = {"default =  6 ):",
                             "(1-5, default=1):",
                             "(0-3, default = 0): ?",
                             "(1 - 4, default=1): ?",
                             "(1 or 2, default=1): ?",
                             "choose by number (1 or 2, default=1): ?",
                             "(1 or 2): ?",
                             "just press ENTER"};
    for (const char* shows : prompts) {
      ASSERT_TRUE(run.waitFor(shows)) << type << "\n" << run.screen();
      run.keys("Enter");
    }
    ASSERT_EQ(run.status(), 0) << run.screen();
    std::string bytes = zd::test::fileBytes(log);
    std::map<std::string, char> last;  // each mode's last switch, 'h' or 'l'
    for (const auto& mode : zd::test::everyMatch(bytes, "\x1b\\[\\?([0-9;]+)([hl])")) {
      std::stringstream numbers(mode[1]);
      for (std::string number; std::getline(numbers, number, ';');) last[number] = mode[2][0];
    }
    EXPECT_FALSE(last.empty()) << type;
    for (const auto& [number, state] : last) {
      if (number == "25" || number == "7") continue;
      EXPECT_EQ(state, 'l') << type << ": mode " << number;
    }
    EXPECT_EQ(last.count("1034"), 0u) << type << ": meta mode";
  }
}

}  // namespace
