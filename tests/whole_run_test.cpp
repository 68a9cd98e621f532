// Whole unattended runs of the built program: the answers go in on standard input, and every
// screen of the transcript, every row of it, and the files left on the drives are compared with
// what the dialogue must produce.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/run_program.h"
#include "testsupport/text_match.h"
#include "testsupport/typical_definitions.h"

namespace {

using zd::test::ProgramRun;
using zd::test::RunOptions;
using zd::test::RunResult;

// One run in env's drives, with the arguments, the display kind, and keys on standard input.
RunResult runWith(ProgramRun& env, const std::vector<std::string>& arguments,
                  const std::string& display, const std::string& keys) {
  // The display kind reaches the program only through ZIDODUVA_DISPLAY, and the keys go in as one
  // block, with "\r" for each Enter. The timeout check does not stop the test, so a run that hangs
  // still shows in the comparisons how far it got.
  RunOptions options;
  options.arguments = arguments;
  options.environment = {{"ZIDODUVA_DISPLAY", display}};
  options.input = keys;
  RunResult result = env.run(options);
  EXPECT_FALSE(result.timedOut);
  return result;
}

// A set drops the listing order, so a test compares exactly which files a drive holds. Comparing
// the whole set also catches a leftover temporary file, which looking for the expected names alone
// would miss.
std::set<std::string> names(ProgramRun& env, char drive) {
  std::vector<std::string> listed = env.list(drive);
  return {listed.begin(), listed.end()};
}

// ---------------------------------------------------------------------------------------------
// The screens, as the transcript shows them: one snapshot per cleared screen and one at the end.
// Each literal below is one screen; the leading line break of a literal is not part of it.

std::string screen(const std::string& rows) {
  // Only one line break is taken off the front, so a literal that begins with blank rows keeps
  // them. The form feed and line break added at the end mark the end of a snapshot: screen("PAPER
  // WIDTH\n") gives "PAPER WIDTH\n\f\n".
  std::string text = rows;
  if (!text.empty() && text.front() == '\n') text.erase(0, 1);
  return text + "\f\n";
}

// The answer is the text shown right after the prompt, with its leading blank: " 21" for printer
// 21, "" for a bare Enter. The line break is added here because the raw literal has to stop at the
// colon for the answer to follow on the same row.
std::string titleScreen(const std::string& answer) {
  return screen(std::string(R"(
      S K A R V E L           CONFIGURATION PROCEDURE           Ver 3.00

Welcome to Dalmyre's SKARVEL!  This procedure will customize SKARVEL Version 3
for your equipment.  Please select your answers by NUMBER, then press ENTER ◄─┘

SKARVEL supports these printers:

  1. C.Itoh 1570 Hi-Resolution           12. H-P DeskJet
  2. C.Itoh 8510,1550 @160 dots/inch     13. H-P LaserJet or LaserJet Plus
  3. C.Itoh 8510,1550 @136 dots/inch     14. H-P ThinkJet (192 by 96)
  4. C.Itoh Prowriter Junior             15. Okidata Microline 92-193, 84-2
  5. Epson MX-80, MX-100 with GRAFTRAX   16. Okidata Microline Plug-n-Play
* 6. Epson FX, JX, LX, RX                17. Radio Shack narrow DMP 105-200
  7. Epson LQ Hi-Resolution (180 by 180) 18. Radio Shack wide DMP 400-500
  8. Gemini 10X, 15X, most other STARs   19. Radio Shack DMP 2100,2100P Hi-Res
  9. IBM Graphics Printer                20. Ricoh Laser
 10. IBM Proprinter                      21. Talltree JLaser
 11. IBM Color Graphics Printer          22. Toshiba 24-pin (180 by 180) Hi-Res

Try  EPSON FX-series  if your own printer is not on this list.

Please choose your printer by number (1 -  22 , default =  6 ):)") +
                answer + "\n");
}

// Here the answer stands after the question mark on a row of its own: " 4" when the first serial
// port is chosen, "" for the default.
std::string portScreen(const std::string& answer) {
  return screen(std::string(R"(
HOW IS YOUR PRINTER CONNECTED TO THE COMPUTER?

  *1. LPT1 - Parallel Printer Port #1
   2. LPT2 - Parallel Printer Port #2
   3. LPT3 - Parallel Printer Port #3
   4. COM1 - Serial Communications Port #1 (RS-232)
   5. COM2 - Serial Communications Port #2 (RS-232)

Please select by number (1-5, default=1):
?)") + answer + "\n");
}

// This is a constant and not a function because the runs that reach this question answer it with a
// bare Enter, which leaves nothing after the question mark.
const std::string kEmsScreen = screen(R"(
EXPANDED MEMORY SUPPORT  (EMS - ABOVE BOARD, JLASER, OR EQUIVALENT)

SKARVEL can use conventional memory (RAM) and EXPANDED MEMORY (EMS).
It cannot use the 'Extended Memory' of an 80286 'AT' computer.

How much EXPANDED MEMORY (EMS) is installed on your computer and available to
SKARVEL?  Deduct RAM disks, spoolers, and anything else that uses EMS.
Deduct 1 Meg for JLaser, if you're using it.

     *0. no EMS available to SKARVEL
      1. 1 Meg
      2. 2 Meg
      3. 3 Megs or more

Please reply with a number (0-3, default = 0): ?
)");

const std::string kWidthMenuScreen = screen(R"(
PAPER WIDTH

Wide paper needs much more memory than narrow paper, so we suggest you use the
narrowest width that will meet your normal needs.  You can change this later.

    *1.   8   inches (narrow, highly recommended)
     2.  13.6 inches (wide, special-purpose and 640K memory or EMS only)
     3.   4   inches (half-width for laser printers with limited memory)
     4.   -   you want to set your own width

Please choose paper width (1 - 4, default=1): ?
)");

const std::string kMouseScreen = screen(R"(
OPTIONAL MOUSE

SKARVEL supports the Microsoft Mouse and the Mouse Systems Mouse (2 or 3
buttons) through 'driver' programs that come with those mice.  You MUST start
the driver (MMOUSE or MSMOUSE) before starting SKARVEL, since the driver,
not SKARVEL, handles the physical connection (bus, COM1, or COM2).

If the mouse moves DOWN instead of UP with SKARVEL, see 'ROTAMUS' in Chapter 2

   *1. No mouse
    2. Use mouse

Can SKARVEL expect to find a mouse driver (1 or 2, default=1): ?
)");

// The answer is a parameter because the colour run picks screen circles and so expects " 2" here,
// while the other runs press Enter.
std::string circleScreen(const std::string& answer) {
  return screen(std::string(R"(
CIRCLE HANDLING

Printer dots are spaced differently than screen dots, so images print wider on
some printers than they look on some screens.  This is especially noticeable
with circles.  You can change their shapes while drawing them, but by default:

Do you want printed circles or screen circles?

 *1. PRINTED circles. They will look tall on the screen.
  2. SCREEN  circles. They will look wide when printed.

Please choose by number (1 or 2, default=1): ?)") +
                answer + "\n");
}

// Expected when the run is started for a drive other than A, even for Q, which does not exist. Two
// tests cut off its last two characters, the form feed and line break, because there more text
// follows on the same screen.
const std::string kHardDestination = screen(R"(
Now, we will save your answers on disk, in a file called 'KV.DEF'


Are you installing to a FLOPPY or a HARD drive:

     1. Floppy      *2. Hard     (default is HARD)

Please select by number (1 or 2): ?
)");

// The counterpart for drive A. The star and the word after "default is" both move to FLOPPY, so a
// bare Enter means a different destination than on the hard-disk screen.
const std::string kFloppyDestination = screen(R"(
Now, we will save your answers on disk, in a file called 'KV.DEF'


Are you installing to a FLOPPY or a HARD drive:

    *1. Floppy       2. Hard     (default is FLOPPY)

Please select by number (1 or 2): ?
)");

const std::string kHardClosingOnC = screen(R"(
The SKARVEL Definitions/Defaults file is:  C:KV.DEF


SKARVEL/3 is customized and ready for use.

You may change your answers at any time by re-running this ZIDODUVA program.
You do NOT have to re-run 'INSTALL' to do that.
To run SKARVEL, type: KV ◄─┘

In the future, remember to switch to the \KV sub-directory first: CD \KV
)");

// Reached only when all the support files are on A:. The runs that stop at the support-disk prompt
// or fail in a copy end before this screen.
const std::string kFloppyClosingOnA = screen(R"(
The SKARVEL Definitions/Defaults file is:  A:KV.DEF


SKARVEL/3 is customized and ready for use.

You may change your answers at any time by re-running this ZIDODUVA program.
You do NOT have to re-run 'INSTALL' to do that.
To run SKARVEL, type: KV ◄─┘
If you have two floppy drives, you will want to use both of them with SKARVEL:

Put the SKARVEL WORKING   DISK in drive 'A:' (it's the one we just updated).
and the SKARVEL AUXILIARY DISK in drive 'B:' (it's the disk created SECOND).

Always make sure there is a PATH to both drives before starting:  PATH \;\A:\B:\

If you want an automatic PATH to 'A:' and 'B:', type:  KV3
instead of 'KV' when starting SKARVEL

(If you're using a PCjr with a CGA, type: 'KV3/c')
)");

// Enter for every question from the printer list to the floppy-or-hard question of an Epson FX
// on a parallel port, without expanded memory, on a display that needs no colour question.
const std::string kAllDefaults = "\r\r\r\r\r\r\r";

// ---------------------------------------------------------------------------------------------
// The definitions file

// The file's lines without their line ends; every line must end with a carriage return and a
// line feed, the last one included, and nothing may follow.
std::vector<std::string> fileLines(const std::string& bytes) {
  // Splits at each "\r\n" pair, so "a\r\n\r\n" gives "a" and an empty line, and empty input gives
  // no lines. Failures are recorded without stopping, and the lines found so far are still
  // returned for comparison.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    // A tail without its line end is reported and left out of the result. The break is needed:
    // npos + 2 would wrap round to 1 and the loop would start over near the beginning.
    if (end == std::string::npos) {
      ADD_FAILURE() << "bytes after the last line end: " << bytes.substr(start);
      break;
    }
    std::string line = bytes.substr(start, end - start);
    // The search above finds only the pair, so a lone carriage return or line feed stays inside
    // the line. From "a\r\r\n" the line is "a\r", and this check reports it.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a stray line break in " << line;
    lines.push_back(line);
    // Steps over both characters of the pair. After a proper last line, start equals the size and
    // the loop ends without adding an empty line.
    start = end + 2;
  }
  return lines;
}

// Rounds a quotient of non-negative whole numbers to the nearest, and a tie to the even neighbour,
// without floating point. By 10, 25 gives 2 and 35 gives 4, while 26 gives 3. By 3 no tie can
// occur, since twice the rest is even: 100 gives 33 and 101 gives 34.
int halfToEven(int numerator, int divisor) {
  int quotient = numerator / divisor;
  int twiceRest = 2 * (numerator % divisor);
  if (twiceRest > divisor || (twiceRest == divisor && quotient % 2 != 0)) ++quotient;
  return quotient;
}

// The two speed lines vary with the machine: they are checked for their form and for the
// relation between the three figures, and then taken out so that the rest compares exactly.
void checkAndDropSpeedLines(std::vector<std::string>& lines) {
  // Changes the caller's list in place: once checked, the two lines shrink to ".FR" and ".SC", so
  // the expected list must hold those bare words in the same places. An ASSERT here leaves only
  // this function. The caller then still compares the lines as they are, and that comparison fails
  // as well.
  auto fr = std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.starts_with(".FR"); });
  ASSERT_NE(fr, lines.end()) << "no .FR line";
  // The .SC line is looked for only directly after .FR, so this makes sure there is a next line
  // before it is read.
  ASSERT_NE(fr + 1, lines.end());
  // The whole line has to match, including the blank before the comma here and the blank that ends
  // the .SC line.
  auto frMatch = zd::test::wholeMatch(*fr, R"(\.FR ([0-9]+) ,([0-9]+))");
  auto scMatch = zd::test::wholeMatch(*(fr + 1), R"(\.SC ([0-9]+) )");
  ASSERT_TRUE(frMatch) << '"' << *fr << '"';
  ASSERT_TRUE(scMatch) << '"' << *(fr + 1) << '"';
  // The form is checked on the digits as text, because converting them to numbers would hide a
  // leading zero. A plain "0" is allowed.
  for (const auto& digits : {(*frMatch)[1], (*frMatch)[2], (*scMatch)[1]}) {
    EXPECT_TRUE(digits == "0" || digits.front() != '0') << "leading zero in " << digits;
    EXPECT_LE(digits.size(), 5u);
  }
  int figure = std::stoi((*frMatch)[1]);
  int third = std::stoi((*frMatch)[2]);
  int tenth = std::stoi((*scMatch)[1]);
  EXPECT_LE(figure, 32767);
  // The first .FR figure is the base, and the other two must be its rounded third and tenth. For
  // 1000 the lines are ".FR 1000 ,333" and ".SC 100 ". The base itself may take any value up to
  // 32767, since it depends on the machine.
  EXPECT_EQ(third, halfToEven(figure, 3)) << "speed figure " << figure;
  EXPECT_EQ(tenth, halfToEven(figure, 10)) << "speed figure " << figure;
  *fr = ".FR";
  *(fr + 1) = ".SC";
}

// Puts the lines into one text, so a failed comparison shows the differing lines in context and a
// missing or extra line counts as a difference too.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// A short name for the shared list. exampleWith changes a copy, so no test alters what the others
// compare with.
const std::vector<std::string>& kTypicalDefinitions = zd::test::typicalDefinitions;

// The typical file with some lines replaced, each found by the first characters it shares
// with its replacement (up to and including the first blank).
std::vector<std::string> exampleWith(const std::vector<std::string>& replacements) {
  // Replacing in a copy keeps the number and order of the lines, so each test states only what
  // differs from the typical run. Every replacement needs a blank in it: without one, npos + 1
  // becomes 0, and the empty key would match the first line.
  std::vector<std::string> lines = kTypicalDefinitions;
  for (const auto& replacement : replacements) {
    // The blank belongs to the key, so ".ID JL,40" looks for ".ID " and cannot match a longer word
    // that merely begins the same way.
    std::string key = replacement.substr(0, replacement.find(' ') + 1);
    // For .SM the word alone does not tell which line is meant, so the key takes in the one-digit
    // number and the blank after it: ".SM 4 F4  DOS Shell" looks for ".SM 4 ".
    if (key.starts_with(".SM ")) key = replacement.substr(0, 6);
    auto at = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.starts_with(key); });
    // A key that matches nothing is a mistake in the test's own data, so it stops the test instead
    // of leaving the typical line in place unnoticed.
    if (at == lines.end()) throw std::logic_error("no line for " + replacement);
    *at = replacement;
  }
  return lines;
}

// The four lines in which the definitions file of a run on A: differs from the typical one. The
// Esc run and the failed copy expect them too, because the file is finished before the support
// disk is needed.
const std::vector<std::string> kFloppyLinesOnA = {
    ".F7 .BF ?",
    ".@H .ED FH",
    ".@T .ED FED",
    ".SM 4 F4  DOS Shell         ~RU \\COMMAND.COM",
};

// Compares the definitions file with the expected lines, the speed lines by their form.
void expectDefinitions(const std::string& bytes, const std::vector<std::string>& expected) {
  // Empty bytes end the check with a single clear message, before the missing speed lines and the
  // full comparison add failures of their own.
  ASSERT_FALSE(bytes.empty()) << "no KV.DEF";
  EXPECT_TRUE(bytes.ends_with("\r\n"));
  std::vector<std::string> lines = fileLines(bytes);
  // Must come before the comparison: the expected lines carry no speed figures, so the real ones
  // would never match.
  checkAndDropSpeedLines(lines);
  EXPECT_EQ(joined(lines), joined(expected));
}

// The bytes matter only for the check after the run that the file was left alone. What steers the
// dialogue is that a COMMAND.COM is there.
const std::string kCommandCom = "fake command processor\r\n";

// ---------------------------------------------------------------------------------------------
// The runs

TEST(WholeRun, TypicalHardDiskRunOnDriveC) {
  ProgramRun env;
  // With this file on C: the program does not ask where the command processor is. Without it there
  // would be one more question than kAllDefaults has Enters, as the run with the ending input
  // shows.
  env.writeFile('C', "COMMAND.COM", kCommandCom);
  RunResult run = runWith(env, {"DRIVE", "C"}, "vga", kAllDefaults);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, titleScreen("") + portScreen("") + kEmsScreen + kWidthMenuScreen +
                         kMouseScreen + circleScreen("") + kHardDestination + kHardClosingOnC);
  expectDefinitions(env.readFile('C', "KV.DEF"), kTypicalDefinitions);
  EXPECT_EQ(names(env, 'C'), (std::set<std::string>{"COMMAND.COM", "KV.DEF"}));
  EXPECT_EQ(env.readFile('C', "COMMAND.COM"), kCommandCom);
}

// Support files of the sizes and bytes that a careless copy would get wrong: the largest the
// copy takes, a single byte, and line ends, end-of-file marks and NULs in the middle.
std::map<std::string, std::string> fxSupportFiles() {
  // Because 7 is odd, the values go through all 256 bytes before they repeat: 3, 10, 17 up to 255
  // at index 36, then 6. A copy that changes, drops or shifts any byte value therefore shows.
  std::string large(10000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7 + 3) % 256);
  std::string mixed = "MZ\r\n\x1a";
  // The NULs are added by count, because a string built from a plain literal would end at the
  // first one. The finished text has 5 + 3 + 505 = 513 bytes.
  mixed += std::string(3, '\0');
  mixed += std::string(505, '\xff');
  return {{"KVPR01AB.OVR", large}, {"KVPR11AB.OVR", "\x1a"}, {"KVPR16AB.OVR", mixed}};
}

TEST(WholeRun, FloppyRunOnDriveACopiesTheSupportFilesFromB) {
  ProgramRun env;
  // A: starts without files, so everything found on it later was put there by the run.
  env.drive('A');
  const auto support = fxSupportFiles();
  for (const auto& [name, bytes] : support) env.writeFile('B', name, bytes);
  // The seven Enters end at the floppy-or-hard question. The files are already on B:, so no
  // support-disk prompt appears and no further key is needed.
  RunResult run = runWith(env, {"DRIVE", "A"}, "vga", kAllDefaults);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, titleScreen("") + portScreen("") + kEmsScreen + kWidthMenuScreen +
                         kMouseScreen + circleScreen("") + kFloppyDestination + kFloppyClosingOnA);
  expectDefinitions(env.readFile('A', "KV.DEF"), exampleWith(kFloppyLinesOnA));
  EXPECT_EQ(names(env, 'A'),
            (std::set<std::string>{"KV.DEF", "KVPR01AB.OVR", "KVPR11AB.OVR", "KVPR16AB.OVR"}));
  for (const auto& [name, bytes] : support) {
    EXPECT_EQ(env.readFile('A', name), bytes) << name << " on A:";
    // The source is compared as well, since a copy must neither move nor change the files on the
    // support disk.
    EXPECT_EQ(env.readFile('B', name), bytes) << name << " on B:";
  }
  EXPECT_EQ(names(env, 'B').size(), 3u);
  EXPECT_TRUE(names(env, 'C').empty());
}

// Takes the place of the width menu for the JLaser. Enter accepts the 4.0 inches, and the run then
// expects 40 in the .ID line.
const std::string kRecommendation40 = screen(R"(
PAPER WIDTH

Your high-resolution printer needs a very large amount of memory for graphics.
We recommend you use a width of 4.0 inches to maximize available height.
Chapters 2 and 15 offer further information about this.

Please press 'ENTER' to continue, or type a different width: ?
)");

const std::string kPageSizeScreen = screen(R"(
PAGE SIZE AND NUMBER OF WORK PAGES

There may not be enough memory on the computer for SKARVEL to create an 11-inch
tall unmagnified page.  You can create and print part of a page at a time, or
magnify while printing to fill out the page, or limit some other features.

To increase the page height: either re-run ZIDODUVA and set a narrow width, or
restrict the use of UNDO with BLOCKS.  If you're new to SKARVEL and don't know
what any of this means yet, just use the default (#2) to get started.

Do you want:   1. Restricted UNDO, taller page
              *2. Full use of UNDO, shorter page

Please choose by number (1 or 2, default=2): ?
)");

const std::string kTallerPageScreen = screen(R"(
You can also make the page a little taller by accepting these limits:

   1. smaller ZOOM (Page View)
   2. use only NEWFONTS (see Chapter 17 before selecting this)
   3. both options
  *4. neither option; use shorter page

Please choose by number (1-4, default=4): ?
)");

TEST(WholeRun, JLaserHasNoPortScreenAndZeroPortInTheIdLine) {
  ProgramRun env;
  env.writeFile('C', "COMMAND.COM", kCommandCom);
  // Printer 21, then Enter for memory, width, the two page-size screens, mouse, circles, disk.
  RunResult run = runWith(env, {"DRIVE", "C"}, "vga", "21\r\r\r\r\r\r\r\r");

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, titleScreen(" 21") + kEmsScreen + kRecommendation40 + kPageSizeScreen +
                         kTallerPageScreen + kMouseScreen + circleScreen("") + kHardDestination +
                         kHardClosingOnC);
  expectDefinitions(env.readFile('C', "KV.DEF"),
                    exampleWith({".ID JL,40,11,2,0,0,2/N/L;", ".AR 1,1"}));
}

// Both questions belong to one snapshot, because the screen is not cleared between them. The first
// shows no answer, as Enter took its default, and the second shows the 9 that was typed.
const std::string kColourScreen = screen(R"(
COLOR MONITOR TEST

Can this screen display color:

   *1. yes
    2. no: monochrome (one color only), composite, Compaq portable, etc.

Please select by number (1 or 2, default=1), press ENTER◄─┘: ?


Which color do you want SKARVEL to use on-screen:

 0  1  2  3  4  5  6  7  8  9  10  11  12  13  14  15

Please select by number (0-15, default=14), press ENTER ◄─┘: ? 9
)");

TEST(WholeRun, ColourDisplayOfTwoColoursAsksForTheColour) {
  ProgramRun env;
  env.writeFile('C', "COMMAND.COM", kCommandCom);
  // Defaults to the mouse, then colour yes, colour 9, screen circles, hard disk.
  RunResult run = runWith(env, {"DRIVE", "C"}, "cga", "\r\r\r\r\r\r9\r2\r\r");

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, titleScreen("") + portScreen("") + kEmsScreen + kWidthMenuScreen +
                         kMouseScreen + kColourScreen + circleScreen(" 2") + kHardDestination +
                         kHardClosingOnC);
  std::string bytes = env.readFile('C', "KV.DEF");
  // The line count is checked on its own, so a colour line added beside the old one, instead of in
  // its place, is easy to recognise.
  EXPECT_EQ(fileLines(bytes).size(), 39u);
  expectDefinitions(bytes, exampleWith({".AR 12,5", ".CO 9"}));
}

TEST(WholeRun, EscAtTheDiskPromptListsTheFilesAndEnds) {
  ProgramRun env;
  env.drive('A');
  env.drive('B');
  // B: has no support files, so the program stops at its prompt after the seven Enters, and the
  // Esc is the eighth key.
  RunResult run = runWith(env, {"DRIVE", "A"}, "vga", kAllDefaults + "\x1b");

  EXPECT_EQ(run.status, 4);
  // The message names a drive by its letter and its real directory, which is known only at run
  // time and appears twice in the text.
  const std::string a = "A: (" + env.drive('A').string() + ")";
  EXPECT_EQ(run.err,
            "zidoduva: stopped by Esc at the support-disk prompt for drive B:; KV.DEF was "
            "written to " +
                a +
                ", and KVPR01AB.OVR, KVPR11AB.OVR and KVPR16AB.OVR are still to be "
                "copied by hand from the support disk to " +
                a + "\n");
  EXPECT_EQ(run.out, titleScreen("") + portScreen("") + kEmsScreen + kWidthMenuScreen +
                         kMouseScreen + circleScreen("") + kFloppyDestination + screen(R"(
The SKARVEL Definitions/Defaults file is:  A:KV.DEF


Please put the 'SKARVEL PRINTER SUPPORT' disk in drive B: and press ENTER ◄─┘
If you cannot use B:, press the LETTER of a drive you can use, or ESC to stop:

Before using your printer with SKARVEL, these files must be copied from the
SKARVEL PRINTER SUPPORT disk to the SKARVEL WORKING disk:

                        KVPR01AB.OVR
                        KVPR11AB.OVR
                        KVPR16AB.OVR
)"));
  // The definitions file was complete and closed before the prompt: no temporary file beside it.
  EXPECT_EQ(names(env, 'A'), (std::set<std::string>{"KV.DEF"}));
  expectDefinitions(env.readFile('A', "KV.DEF"), exampleWith(kFloppyLinesOnA));
  EXPECT_TRUE(names(env, 'B').empty());
  EXPECT_TRUE(names(env, 'C').empty());
}

TEST(WholeRun, NoSuchDriveEndsWithTheFailureReport) {
  ProgramRun env;
  env.drive('A');
  env.drive('B');
  // Q is named in the arguments but never set up in env. The dialogue still runs through all its
  // questions, and the drive is missed only after the destination is answered.
  RunResult run = runWith(env, {"DRIVE", "Q"}, "vga", kAllDefaults);

  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err,
            "zidoduva: failure 68 (no such drive): no drive Q: is mapped (--drive Q=PATH maps "
            "it)\n");
  // Drops the closing "\f\n", because the error appears below the last question without the screen
  // being cleared first.
  std::string destination = kHardDestination.substr(0, kHardDestination.size() - 2);
  EXPECT_EQ(run.out,
            titleScreen("") + portScreen("") + kEmsScreen + kWidthMenuScreen + kMouseScreen +
                circleScreen("") + destination + "\n\n" +
                "Error 68 occurred in line 3100 of module ZIDODUVA at address 1D00:0C1C\n\f\n");
  // The exact comparison above already rules this out. The separate check makes the reason plain
  // if an unattended run ever waits for a key.
  EXPECT_EQ(run.out.find("Hit any key"), std::string::npos);
  EXPECT_TRUE(names(env, 'A').empty());
  EXPECT_TRUE(names(env, 'B').empty());
  EXPECT_TRUE(names(env, 'C').empty());
}

const std::string kLaserJetScreen = screen(R"(
H-P LASERJET

If your computer has 2 Megs of EXPANDED MEMORY (EMS, not the Extended Memory of
an AT) and your laser printer has at least 1.5 Megabytes of its own memory,
you can choose #5 below.  Otherwise, choose what best matches your printer.

Please select your LaserJet model and preferred dot density:

 1. LaserJet  @300 -  5 square inches/page
 2. LaserJet  @150 - 28 sq. in. (1/3 page)
 3. LaserJet  @100 - 47 sq. in. (1/2 page)
 4. LaserJet+ @300 - 20 sq. in. (1/4 page)
 5. LaserJet+ @300 - full page see requirements above
*6. LaserJet+ @150 - full page  (8 by 10)
 7. LaserJet+ @100 - full page  (8 by 10)

Please choose by number (1-7, default=6):
?
)");

// Two questions on one uncleared screen, so the run needs two Enters for one snapshot. For the
// LaserJet the star stands at 9600.
const std::string kLaserJetSerialScreen = screen(R"(
SERIAL COMMUNICATIONS SETUP

If you do not know the answers to these questions, either use our defaults
or see your printer manual to find out what the printer expects to use.

What is the BAUD rate (use '1200' for most printers, '9600' for LaserJet)
         1. 1200          *2. 9600

Please choose by number (1 or 2, default is marked):
?


 How is PARITY set:

    *1. NONE      2. ODD      3. EVEN

Please choose by number (1 - 3, default=1):
?
)");

TEST(WholeRun, LaserJetOnTheFirstSerialPortAtTheDefaults) {
  ProgramRun env;
  env.writeFile('C', "COMMAND.COM", kCommandCom);
  // Printer 13, model default, port 4 (COM1), baud and parity defaults, then Enter to the end.
  RunResult run = runWith(env, {"DRIVE", "C"}, "vga", "13\r\r4\r\r\r\r\r\r\r");

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, titleScreen(" 13") + kLaserJetScreen + portScreen(" 4") +
                         kLaserJetSerialScreen + kEmsScreen + screen("PAPER WIDTH\n") +
                         kMouseScreen + circleScreen("") + kHardDestination + kHardClosingOnC);
  expectDefinitions(env.readFile('C', "KV.DEF"),
                    exampleWith({".ID H2+,80,11,2,227,1,2/N", ".AR 1,1"}));
}

// A configuration that stops half way must not destroy the working one: the input ends while
// the definitions file is open, at the question for the command processor.
TEST(WholeRun, InputEndingWhileTheFileIsOpenLeavesTheOldFileAsItWas) {
  ProgramRun env;
  // The second line is one the program would not write, so a file written anew could not pass for
  // the old one.
  const std::string oldFile = ".ID EP,80,11,2,0,1,2/N\r\nthe working configuration\r\n";
  env.writeFile('C', "KV.DEF", oldFile);
  // C: has no COMMAND.COM here, so an eighth question follows the seven Enters and finds the input
  // at its end.
  RunResult run = runWith(env, {"DRIVE", "C"}, "vga", kAllDefaults);

  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err, "");
  // The wording is left open; the test only asks for a report of exactly one line.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  std::string destination = kHardDestination.substr(0, kHardDestination.size() - 2);
  EXPECT_EQ(run.out, titleScreen("") + portScreen("") + kEmsScreen + kWidthMenuScreen +
                         kMouseScreen + circleScreen("") + destination + screen(R"(


If you know where 'COMMAND.COM' is stored, please type its drive and path ◄─┘
Otherwise, just press ENTER ◄─┘:
)"));
  EXPECT_EQ(env.readFile('C', "KV.DEF"), oldFile);
  // No second name on the drive means that the unfinished new file was removed as well.
  EXPECT_EQ(names(env, 'C'), (std::set<std::string>{"KV.DEF"}));
}

// A support file too large for the copy ends the run with the failure report once the files
// before it are copied; those stay, and nothing is left of the one that failed.
TEST(WholeRun, SupportFileTooLargeToCopyEndsWithTheFailureReport) {
  ProgramRun env;
  env.drive('A');
  auto support = fxSupportFiles();
  // One byte more than the 10000 that the other floppy run copies successfully. It is the middle
  // file, so there is one before it to be kept and one after it that must not be started.
  support["KVPR11AB.OVR"] = std::string(10001, 'x');
  for (const auto& [name, bytes] : support) env.writeFile('B', name, bytes);
  RunResult run = runWith(env, {"DRIVE", "A"}, "vga", kAllDefaults);

  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "zidoduva: failure 50 (file too long to copy): B:KVPR11AB.OVR on B: (" +
                         env.drive('B').string() + ")\n");
  // The error stands on the screen that the definitions line has begun, and neither the
  // support-disk prompt nor the closing text appears.
  EXPECT_EQ(run.out, titleScreen("") + portScreen("") + kEmsScreen + kWidthMenuScreen +
                         kMouseScreen + circleScreen("") + kFloppyDestination + screen(R"(
The SKARVEL Definitions/Defaults file is:  A:KV.DEF


Error 50 occurred in line 3430 of module ZIDODUVA at address 1D00:0D66
)"));
  // KVPR11AB.OVR must be missing altogether, not cut short, and KVPR16AB.OVR must be missing
  // because the run ended before its turn.
  EXPECT_EQ(names(env, 'A'), (std::set<std::string>{"KV.DEF", "KVPR01AB.OVR"}));
  expectDefinitions(env.readFile('A', "KV.DEF"), exampleWith(kFloppyLinesOnA));
  EXPECT_EQ(env.readFile('A', "KVPR01AB.OVR"), support["KVPR01AB.OVR"]);
}

}  // namespace
