/*
 * Drives the memory, paper width and page size questions with scripted keystrokes, then compares
 * the screens shown and the answers stored. A MemoryRun plays its whole key script in the
 * constructor, so a test reads finished screens and answers. The questions come in a fixed order:
 * expanded memory, stripes if there is any, the width, then two page size screens for printers
 * above 150 dpi without expanded memory. A script must therefore hold one entry for each question
 * that its printer, density and memory answer bring up. The width rule is also tested alone,
 * through checkWidth.
 */
#include <gtest/gtest.h>

#include "interview/stages.h"
#include "testsupport/stage_fixtures.h"

namespace zd {
namespace {

using stagetest::rowsOf;
using stagetest::rowText;
using stagetest::screenOf;
using stagetest::StageRun;

// Runs the whole memory and width stage for a printer; keys answer every screen
// it shows.
struct MemoryRun {
  // The printer code and density are set by hand because the stage branches on both; the other
  // answers keep their initial values. The screens are gathered only after the stage returns, so
  // the last one is included.
  MemoryRun(std::string code, int16_t dpi, std::string keys) : run(std::move(keys)) {
    run.answers.driverCode = std::move(code);
    run.answers.dpiH = dpi;
    chooseMemoryAndWidth(run.console, run.answers);
    screens = run.screens();
  }
  StageRun run;
  std::vector<Screen> screens;
  const ConfigAnswers& answers() const { return run.answers; }
};

TEST(ExpandedMemory, ScreenAndStripesQuestion) {
  // The keys are 2 for two megabytes, y for the stripes question, and Enter for the width menu
  // that makes the second screen.
  MemoryRun m("FX", 120, "2\ry\r\r");
  ASSERT_EQ(m.screens.size(), 2u);
  EXPECT_EQ(rowsOf(m.screens[0]),
            screenOf({
                "EXPANDED MEMORY SUPPORT  (EMS - ABOVE BOARD, JLASER, OR EQUIVALENT)",
                "",
                "SKARVEL can use conventional memory (RAM) and EXPANDED MEMORY (EMS).",
                "It cannot use the 'Extended Memory' of an 80286 'AT' computer.",
                "",
                "How much EXPANDED MEMORY (EMS) is installed on your computer and available to",
                "SKARVEL?  Deduct RAM disks, spoolers, and anything else that uses EMS.",
                "Deduct 1 Meg for JLaser, if you're using it.",
                "",
                "     *0. no EMS available to SKARVEL",
                "      1. 1 Meg",
                "      2. 2 Meg",
                "      3. 3 Megs or more",
                "",
                "Please reply with a number (0-3, default = 0): ? 2",
                "",
                "",
                "Do stripes or extra dashes appear on the SKARVEL screens (Y/N, default=N): ? y",
            }));
  EXPECT_EQ(m.answers().emsMegs, 2);
  EXPECT_EQ(m.answers().stripesAnswer, "Y");
}

// Numbers outside 0 to 3 move to the nearer end, so -2 gives 0 and 7 gives 3, and an empty line
// gives 0.
TEST(ExpandedMemory, AnswersBecomeZeroToThree) {
  const std::pair<std::string, int16_t> megs[] = {{"\r", 0},  {"0\r", 0}, {"-2\r", 0}, {"7\r", 3},
                                                  {"2\r", 2}, {"1\r", 1}, {"3\r", 3}};
  for (const auto& [keys, expected] : megs) {
    // The stripes question appears only when some expanded memory is reported, so its Enter is
    // added only then; the last Enter answers the width menu. With no such memory the stripes
    // answer stays empty rather than N.
    MemoryRun m("FX", 120, keys + (expected > 0 ? "\r" : "") + "\r");
    EXPECT_EQ(m.answers().emsMegs, expected) << keys;
    EXPECT_EQ(m.answers().stripesAnswer, expected > 0 ? "N" : "") << keys;
  }
  // Only a lone y counts as yes, in either case and with surrounding spaces ignored; the full word
  // yes is taken as N. The stored answer is a capital letter.
  const std::pair<std::string, std::string> stripes[] = {{"y", "Y"}, {"Y", "Y"}, {"yes", "N"},
                                                         {"n", "N"}, {"", "N"},  {"  y  ", "Y"}};
  for (const auto& [typed, expected] : stripes) {
    MemoryRun m("FX", 120, "1\r" + typed + "\r\r");
    EXPECT_EQ(m.answers().stripesAnswer, expected) << typed;
  }
}

// The prompt is left out because the tests append it with the typed answer. There are eight rows
// here, so the prompt stands eight rows below the menu's first.
const std::vector<std::string> widthMenu = {
    "Wide paper needs much more memory than narrow paper, so we suggest you use the",
    "narrowest width that will meet your normal needs.  You can change this later.",
    "",
    "    *1.   8   inches (narrow, highly recommended)",
    "     2.  13.6 inches (wide, special-purpose and 640K memory or EMS only)",
    "     3.   4   inches (half-width for laser printers with limited memory)",
    "     4.   -   you want to set your own width",
    "",
};

TEST(PaperWidth, MenuScreen) {
  MemoryRun m("FX", 120, "\r2\r");
  std::vector<std::string> rows = {"PAPER WIDTH", ""};
  rows.insert(rows.end(), widthMenu.begin(), widthMenu.end());
  rows.push_back("Please choose paper width (1 - 4, default=1): ? 2");
  EXPECT_EQ(rowsOf(m.screens.back()), screenOf(rows));
  EXPECT_EQ(m.answers().widthTenths, "136");
  // A menu pick is stored as tenths text, 13.6 inches as 136, and leaves the numeric width at
  // zero.
  EXPECT_EQ(m.answers().widthInches, 0.0f);
}

TEST(PaperWidth, ThinkJetGetsItsLimitAboveTheMenu) {
  MemoryRun m("TJ", 192, "\r\r\r\r");
  std::vector<std::string> rows = {
      "PAPER WIDTH",
      "",
      "The ThinkJet's hardware limitation is 6.6 inches per graphics line.",
  };
  rows.insert(rows.end(), widthMenu.begin(), widthMenu.end());
  rows.push_back("Please choose paper width (1 - 4, default=1): ?");
  ASSERT_EQ(m.screens.size(),
            4u);  // memory, width, and the two page-size screens at 192
  EXPECT_EQ(rowsOf(m.screens[1]), screenOf(rows));
  EXPECT_EQ(m.answers().widthTenths, "80");

  // With expanded memory the limit line is dropped, so the menu moves up from row 4 to row 3. The
  // Enters finish the memory answer, the stripes question and the width.
  MemoryRun withEms("TJ", 192, "1\r\r\r");
  EXPECT_EQ(rowText(withEms.screens[1], 3), widthMenu[0]);
}

TEST(PaperWidth, RecommendationScreen) {
  // Enter reports no expanded memory, 5 replaces the recommended 5.7 inches, x is the key that
  // leaves the confirmation, and the last two Enters take the page size defaults. No width menu
  // follows a recommendation.
  MemoryRun m("LQ", 180, "\r5\rx\r\r");
  ASSERT_EQ(m.screens.size(), 4u);
  EXPECT_EQ(rowsOf(m.screens[1]),
            screenOf({
                "PAPER WIDTH",
                "",
                "Your high-resolution printer needs a very large amount of memory for graphics.",
                "We recommend you use a width of 5.7 inches to maximize available height.",
                "Chapters 2 and 15 offer further information about this.",
                "",
                "Please press 'ENTER' to continue, or type a different width: ? 5",
                "",
                "Width has been set at  5.0 inches",
                "",
                "Press any key to continue...",
            }));
  EXPECT_EQ(m.answers().widthTenths, "50");
}

// Without expanded memory a printer takes one of three paths: a recommended width, the menu, or
// the bare title with 8 inches set and nothing asked. The path depends on the code as well as the
// density: at 300 dpi H3 is offered 5.0 inches but H3+ 4.0, and at 100 dpi D4 gets the menu where
// D2 gets no question.
TEST(PaperWidth, FirstWidthAndBranchForEachPrinter) {
  struct Case {
    std::string code;
    int16_t dpi;
    std::string recommended;  // "" for no recommendation
    bool menu;
  };
  const Case cases[] = {
      {"H3", 300, "50", false}, {"H3+", 300, "40", false}, {"H4+", 300, "40", false},
      {"H7", 300, "40", false}, {"R3", 300, "40", false},  {"R3+", 300, "40", false},
      {"R4", 300, "40", false}, {"R4+", 300, "40", false}, {"JL", 300, "40", false},
      {"C5", 180, "57", false}, {"LQ", 180, "57", false},  {"TQ", 180, "57", false},
      {"TS", 180, "57", false}, {"D2", 100, "", false},    {"H1", 100, "", false},
      {"H1+", 100, "", false},  {"H2", 150, "", false},    {"H2+", 150, "", false},
      {"FX", 120, "", true},    {"D4", 100, "", true},     {"OK", 72, "", true},
      {"C3", 160, "", true},    {"H5", 100, "", true},     {"H6", 150, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The page size screens add two Enters to the script and two screens to the count. The width
    // adds an Enter only when a recommendation or menu asks for one, so D2 needs one Enter in all,
    // FX two and H7 four.
    bool pageSize = c.dpi > 150;
    // Without expanded memory: Enter keeps the recommended width and confirms
    // nothing.
    MemoryRun m(c.code, c.dpi,
                std::string("\r") + (c.recommended.empty() && !c.menu ? "" : "\r") +
                    (pageSize ? "\r\r" : ""));
    ASSERT_EQ(m.screens.size(), pageSize ? 4u : 2u);
    const Screen& width = m.screens[1];
    EXPECT_EQ(m.answers().widthTenths, c.recommended.empty() ? "80" : c.recommended);
    if (!c.recommended.empty()) {
      EXPECT_EQ(rowText(width, 7),
                "Please press 'ENTER' to continue, or type a different width: ?");
      // A typed width would be confirmed on row 9, so it must be blank after a plain Enter.
      EXPECT_EQ(rowText(width, 8), "");
      EXPECT_EQ(rowText(width, 9), "");
    } else if (c.menu) {
      EXPECT_EQ(rowText(width, 3), widthMenu[0]);
    } else {
      EXPECT_EQ(rowsOf(width), screenOf({"PAPER WIDTH"}));
    }

    // With expanded memory every printer starts at 8 inches and only the menu
    // can follow.
    bool menu = c.menu || (c.code != "D2" && c.code.substr(0, 2) != "H1" &&
                           c.code.substr(0, 2) != "H2" && c.code != "JL");
    // The first Enter ends the memory answer, the second answers the stripes question, and a third
    // is needed only for the menu. Page size screens do not follow even at 300 dpi, so the count
    // is two for every code. JL goes from a recommendation to no question, while the other
    // recommended printers get the menu.
    MemoryRun e(c.code, c.dpi, std::string("3\r\r") + (menu ? "\r" : ""));
    ASSERT_EQ(e.screens.size(), 2u);
    EXPECT_EQ(e.answers().widthTenths, "80");
    if (menu) {
      EXPECT_EQ(rowText(e.screens[1], 3), widthMenu[0]);
    } else {
      EXPECT_EQ(rowsOf(e.screens[1]), screenOf({"PAPER WIDTH"}));
    }
  }
}

// An empty line and numbers outside the menu, such as 0, 5 or -1, count as choice 1, which is 8
// inches. Choice 4 asks a further question and has its own test below.
TEST(PaperWidth, MenuAnswers) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "80"}, {"0", "80"}, {"5", "80"}, {"-1", "80"}, {"1", "80"}, {"2", "136"}, {"3", "40"}};
  for (const auto& [typed, tenths] : cases) {
    MemoryRun m("FX", 120, "\r" + typed + "\r");
    EXPECT_EQ(m.answers().widthTenths, tenths) << typed;
  }
}

// An empty line counts as zero inches and is raised to 640 dots: 640 / 120 = 5.33 inches for FX,
// stored as 53. For OK, 640 / 72 = 8.89, where the stored tenths are cut to 88 but the screen
// rounds to 8.9.
TEST(PaperWidth, OwnWidthWithAnEmptyLineTakesTheNarrowestAllowed) {
  struct Case {
    std::string code;
    int16_t dpi;
    std::string keys;
    std::string tenths;
    std::string shown;
  };
  // The H7 script starts with 1 and an extra Enter for the stripes question, because without
  // expanded memory that printer gets a recommendation instead of the menu. The x leaves the
  // confirmation.
  const Case cases[] = {
      {"FX", 120, "\r4\r\rx", "53", " 5.3"},
      {"OK", 72, "\r4\r\rx", "88", " 8.9"},
      {"H7", 300, "1\r\r4\r\rx", "21", " 2.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    MemoryRun m(c.code, c.dpi, c.keys);
    EXPECT_EQ(m.answers().widthTenths, c.tenths);
    const Screen& width = m.screens.back();
    const int first = 3;  // the menu starts on row 3
    EXPECT_EQ(rowText(width, first + 8), "Please choose paper width (1 - 4, default=1): ? 4");
    EXPECT_EQ(rowText(width, first + 9), "");
    EXPECT_EQ(rowText(width, first + 10),
              "How wide should the work page be (in inches, e.g., 4, 4.5, 8.5 etc.): ?");
    EXPECT_EQ(rowText(width, first + 11), "");
    EXPECT_EQ(rowText(width, first + 12), "Width has been set at " + c.shown + " inches");
    EXPECT_EQ(rowText(width, first + 13), "");
    EXPECT_EQ(rowText(width, first + 14), "Press any key to continue...");
  }
}

// A positive answer is checked against the dot limits and confirmed. At 300 dpi, 14 inches would
// be 4200 dots, over 4000, and becomes 8.0, while 0.5 is only 150 dots and rises to 2.1.
TEST(PaperWidth, RecommendationAnswersAt300Dpi) {
  const std::pair<std::string, std::string> cases[] = {
      {"6", "60"}, {"14", "80"}, {"25", "25"}, {"85", "85"}, {"0.5", "21"}, {"13.3", "133"}};
  for (const auto& [typed, tenths] : cases) {
    MemoryRun m("H7", 300, "\r" + typed + "\rx\r\r");
    EXPECT_EQ(m.answers().widthTenths, tenths) << typed;
    EXPECT_EQ(rowText(m.screens[1], 9).substr(0, 21), "Width has been set at") << typed;
  }
  // Zero, a negative number and an empty line keep the recommended 4.0 inches and skip the check,
  // so nothing is confirmed and the script has no key for that pause. Calling checkWidth directly
  // with -5 gives 2.1 instead.
  for (std::string typed : {"-5", "0", ""}) {
    MemoryRun m("H7", 300, "\r" + typed + "\r\r\r");
    EXPECT_EQ(m.answers().widthTenths, "40") << typed;
    EXPECT_EQ(rowText(m.screens[1], 8), "") << typed;
    EXPECT_EQ(rowText(m.screens[1], 9), "") << typed;
  }
}

TEST(WidthCheck, KeepsALineBetween640And4000Dots) {
  struct Case {
    int16_t dpi;
    float typed;
    std::string tenths;
    std::string shown;
    float stored;
  };
  // The tenths need not match the width shown: 4.1 as a float lies just below 4.1, so its tenths
  // are cut to 40 while the screen rounds to 4.1 and the number is stored unchanged.
  const Case cases[] = {
      {300, 6.0f, "60", " 6.0", 6.0f},          {300, 14.0f, "80", " 8.0", 8.0f},
      {300, 25.0f, "25", " 2.5", 2.5f},         {300, 85.0f, "85", " 8.5", 8.5f},
      {300, 0.5f, "21", " 2.1", 640.0f / 300},  {300, 4.1f, "40", " 4.1", 4.1f},
      {300, 8.5f, "85", " 8.5", 8.5f},          {180, 13.6f, "136", "13.6", 13.6f},
      {300, 13.3f, "133", "13.3", 13.3f},       {120, 20.0f, "200", "20.0", 20.0f},
      {120, 20.5f, "53", " 5.3", 640.0f / 120}, {300, 20.5f, "21", " 2.1", 640.0f / 300},
      {120, 0.0f, "53", " 5.3", 640.0f / 120},  {72, 0.0f, "88", " 8.9", 640.0f / 72},
      {300, -5.0f, "21", " 2.1", 640.0f / 300}, {120, 200.0f, "200", "20.0", 20.0f},
      {120, 60.0f, "60", " 6.0", 6.0f},         {300, 1000.0f, "80", " 8.0", 8.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.typed) + " at " + std::to_string(c.dpi));
    // The single key is for the pause after the message; checkWidth takes its input from
    // widthInches and asks no question.
    StageRun run("x");
    run.answers.dpiH = c.dpi;
    run.answers.widthInches = c.typed;
    checkWidth(run.console, run.answers);
    EXPECT_EQ(run.answers.widthTenths, c.tenths);
    // The floats are compared exactly, so the lower limit must be worked out in a way that gives
    // the same float as 640.0f / dpi.
    EXPECT_EQ(run.answers.widthInches, c.stored);
    EXPECT_EQ(rowsOf(run.console.screen()),
              screenOf({"", "Width has been set at " + c.shown + " inches", "",
                        "Press any key to continue..."}));
  }
}

TEST(PageSize, ScreensAndAnswers) {
  // The keys give no expanded memory, the default width, choice 1 for restricted undo and choice 3
  // for both taller page limits.
  MemoryRun m("C3", 160, "\r\r1\r3\r");
  ASSERT_EQ(m.screens.size(), 4u);
  EXPECT_EQ(rowsOf(m.screens[2]),
            screenOf({
                "PAGE SIZE AND NUMBER OF WORK PAGES",
                "",
                "There may not be enough memory on the computer for SKARVEL to create an 11-inch",
                "tall unmagnified page.  You can create and print part of a page at a time, or",
                "magnify while printing to fill out the page, or limit some other features.",
                "",
                "To increase the page height: either re-run ZIDODUVA and set a narrow width, or",
                "restrict the use of UNDO with BLOCKS.  If you're new to SKARVEL and don't know",
                "what any of this means yet, just use the default (#2) to get started.",
                "",
                "Do you want:   1. Restricted UNDO, taller page",
                "              *2. Full use of UNDO, shorter page",
                "",
                "Please choose by number (1 or 2, default=2): ? 1",
            }));
  // The expected rows are plain strings without colour, so the first column is checked separately:
  // the memory warning on rows 3 to 5 must be highlighted.
  for (int row = 1; row <= 14; ++row) {
    int expected = row >= 3 && row <= 5 ? highlightColor : normalColor;
    EXPECT_EQ(m.screens[2].cell(row, 1).color, expected) << row;
  }
  EXPECT_EQ(rowsOf(m.screens[3]),
            screenOf({
                "You can also make the page a little taller by accepting these limits:",
                "",
                "   1. smaller ZOOM (Page View)",
                "   2. use only NEWFONTS (see Chapter 17 before selecting this)",
                "   3. both options",
                "  *4. neither option; use shorter page",
                "",
                "Please choose by number (1-4, default=4): ? 3",
            }));
  EXPECT_EQ(m.answers().undoChoice, 1);
  EXPECT_EQ(m.answers().tallerChoice, 3);
  // Choice 3 accepts both limits, so it sets the zoom option of choice 1 and the font option of
  // choice 2 together.
  EXPECT_EQ(m.answers().zoomOption, "/Z5");
  EXPECT_EQ(m.answers().fontOption, "/L1");
}

// The limit is strict: H6 at exactly 150 dpi gets two screens, C3 at 160 gets four.
TEST(PageSize, AppearOnlyAbove150DpiWithoutExpandedMemory) {
  const std::pair<std::string, int16_t> printers[] = {{"OK", 72},  {"H5", 100}, {"FX", 120},
                                                      {"C2", 136}, {"H6", 150}, {"C3", 160},
                                                      {"LQ", 180}, {"TJ", 192}, {"H7", 300}};
  for (const auto& [code, dpi] : printers) {
    SCOPED_TRACE(code);
    bool shown = dpi > 150;
    MemoryRun m(code, dpi, std::string("\r\r") + (shown ? "\r\r" : ""));
    EXPECT_EQ(m.screens.size(), shown ? 4u : 2u);
    // Undo choice 2 is set even when its question is not shown, but the taller choice then stays 0
    // and the font option empty. A shown screen left at its default writes /L; instead.
    EXPECT_EQ(m.answers().undoChoice, 2);
    EXPECT_EQ(m.answers().tallerChoice, shown ? 4 : 0);
    EXPECT_EQ(m.answers().zoomOption, "");
    EXPECT_EQ(m.answers().fontOption, shown ? "/L;" : "");

    // One megabyte is enough to suppress both screens, even at 300 dpi.
    MemoryRun e(code, dpi, "1\r\r\r");
    EXPECT_EQ(e.screens.size(), 2u);
    EXPECT_EQ(e.answers().tallerChoice, 0);
  }
}

// Each answer falls back on its own: an undo answer other than 1 or 2 becomes 2, and a taller
// answer outside 1 to 4 becomes 4. Choice 1 sets only the zoom option, and choice 2 changes only
// the font option.
TEST(PageSize, OutOfRangeAnswersBecomeTheDefaults) {
  struct Case {
    std::string undo, taller;
    int16_t undoChoice, tallerChoice;
    std::string zoom, font;
  };
  const Case cases[] = {
      {"3", "0", 2, 4, "", "/L;"},    {"", "5", 2, 4, "", "/L;"},  {"0", "", 2, 4, "", "/L;"},
      {"1", "1", 1, 1, "/Z5", "/L;"}, {"2", "2", 2, 2, "", "/L1"}, {"-1", "4", 2, 4, "", "/L;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.undo + "/" + c.taller);
    MemoryRun m("LQ", 180, "\r\r" + c.undo + "\r" + c.taller + "\r");
    EXPECT_EQ(m.answers().undoChoice, c.undoChoice);
    EXPECT_EQ(m.answers().tallerChoice, c.tallerChoice);
    EXPECT_EQ(m.answers().zoomOption, c.zoom);
    EXPECT_EQ(m.answers().fontOption, c.font);
  }
}

}  // namespace
}  // namespace zd
