#pragma once
// The console of the dialogue: screen output under the printing rules, the question-mark input,
// the plain line input, single keys (each one waited for, never polled for), the dropping of
// keys typed ahead, display modes, the end of the program and the queries of the environment.
// Every screen operation changes the model first, then the front end is told.

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string_view>

#include "console/frontend.h"
#include "model/failure.h"
#include "model/numbers.h"
#include "model/screen.h"
#include "model/text.h"

namespace zd {

// The graphics display the display-mode switch finds.
enum class DisplayKind { vga, ega, cga, hercules, mono };

inline constexpr int normalColor = 7;
inline constexpr int highlightColor = 14;
// A drawn Enter key: a left-pointing triangle, a horizontal line and a lower-right corner.
inline constexpr std::string_view enterSymbol = "\x11\xC4\xD9";

// Ctrl-C during a line read. "*Break*" has been printed at the cursor.
struct BreakKey : ProgramStop {};
// endProgram: the dialogue is over with this status.
struct ProgramEnd : ProgramStop {};

class Console {
 public:
  // displayKind decides which display modes are accepted. commandTail is the program's
  // arguments joined by single blanks, as typed.
  Console(FrontEnd& frontEnd, DisplayKind displayKind, Text commandTail);

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  FrontEnd& frontEnd() { return frontEnd_; }

  // Keys the dialogue acts on are appended to this stream in the scripted key encoding, each
  // flushed at once; what the stream throws on a failed write passes through.
  void recordKeysTo(std::ostream* file) { record_ = file; }

  // Output.
  void clearScreen();
  void setForeground(int color);
  void placeCursor(int row, int column);
  void printText(std::string_view text, bool endLine = false);
  void newLine() { printText("", true); }
  // The text in highlightColor; normalColor is set again after it.
  void printHighlighted(std::string_view text, bool endLine = false);
  // printText of each line with its line end: a screen's fixed lines.
  void printLines(std::initializer_list<std::string_view> lines);
  void printNumber(int16_t value, bool endLine = false);
  void printNumber(float value, bool endLine = false);
  // The one format of the program, "Width has been set at ##.# inches"; no fit rule.
  void printFormatted(std::string_view format, float value, bool endLine = false);
  void tabToColumn(int column);
  // Plain console output for the failure report: no fit rule, CR and LF as line ends.
  void printPlain(std::string_view text);

  // Input. askValue prints the prompt, "? ", reads a line and asks again after
  // "Redo from start" until the line converts.
  Converted askValue(std::string_view prompt, ValueKind kind);
  int16_t askWhole(std::string_view prompt = "") {
    return askValue(prompt, ValueKind::whole).whole;
  }
  float askDecimal(std::string_view prompt = "") {
    return askValue(prompt, ValueKind::decimal).decimal;
  }
  Text askText(std::string_view prompt = "") { return askValue(prompt, ValueKind::text).text; }
  // The whole typed line, unchanged; a line end is printed after it. Throws BreakKey.
  Text readLine();
  void waitForKey();
  // Waits for one key (never spins): one character, or code 0 and the scan code.
  Text nextKey();
  void discardKeys();
  // The closing sequence's key wait: not recorded.
  void waitForKeyUnrecorded();

  // Display and program.
  void setDisplayMode(int mode, StepPlace where = step::displayMode);
  [[noreturn]] void endProgram();  // throws ProgramEnd
  void bell() { screen_.ringBell(); }

  // Queries of the environment.
  // Leading blanks dropped, up to the first CR or NUL, a-z upper case, trailing blanks kept.
  Text commandTail() const;

 private:
  void record(Key key);
  // One line through the line editor, every key recorded as it is acted on. Throws BreakKey.
  Text editLine();
  // The front end shown up to date, then one key waited for; not recorded.
  Key awaitKey();

  FrontEnd& frontEnd_;
  Screen screen_;
  DisplayKind displayKind_;
  Text tail_;
  int displayMode_ = 0;
  std::ostream* record_ = nullptr;
};

}  // namespace zd
