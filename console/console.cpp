/*
 * Runs the dialogue between a screen model and a front end: output calls change the model, and its
 * contents are shown just before each key wait. Typed lines pass through a line editor to a
 * converter, and a question is asked again until its answer converts. Keys acted on go to an
 * optional record stream on the way. A break during a line read and the end of the program leave
 * as exceptions.
 */
#include "console/console.h"

#include <algorithm>

#include "model/keys.h"
#include "model/line_editor.h"

namespace zd {

namespace {

// An extended key gives NUL and its scan code, so the left arrow (75) becomes NUL and 'K'.
Text keyText(Key key) {
  if (key.extended()) return Text{'\0', char(key.scan)};
  return Text(1, char(key.code));
}

bool accepts(DisplayKind kind, int mode) {
  switch (mode) {
    case 0:
      return true;
    case 9:
      return kind == DisplayKind::vga || kind == DisplayKind::ega;
    case 2:
      return kind == DisplayKind::vga || kind == DisplayKind::ega || kind == DisplayKind::cga;
    case 3:
      return kind == DisplayKind::hercules;
    default:
      return false;
  }
}

}  // namespace

// The listener keeps this object's address, so a Console must stay where it was built.
Console::Console(FrontEnd& frontEnd, DisplayKind displayKind, Text commandTail)
    : frontEnd_(frontEnd), displayKind_(displayKind), tail_(std::move(commandTail)) {
  // The transcript takes its snapshot of the window just before each clearing.
  screen_.setClearListener([this](const Screen& screen) { frontEnd_.beforeClear(screen); });
}

void Console::clearScreen() {
  screen_.clearWindow();
}

void Console::printHighlighted(std::string_view text, bool endLine) {
  setForeground(highlightColor);
  printText(text, endLine);
  setForeground(normalColor);
}

void Console::setForeground(int color) {
  screen_.setColor(color);
}

void Console::placeCursor(int row, int column) {
  screen_.placeCursor(row, column);
}

void Console::printText(std::string_view text, bool endLine) {
  // The fit check comes first because it may start a new row: 60 characters at column 30 would run
  // past column 80.
  screen_.fit(int(text.size()));
  screen_.putText(text);
  if (endLine) screen_.lineEnd();
}

void Console::printLines(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) printText(line, true);
}

void Console::printNumber(int16_t value, bool endLine) {
  printText(printForm(value), endLine);
}

void Console::printNumber(float value, bool endLine) {
  printText(printForm(value), endLine);
}

void Console::printFormatted(std::string_view format, float value, bool endLine) {
  size_t start = format.find('#');
  if (start == std::string_view::npos) {
    screen_.putText(format);
  } else {
    // The field takes in '#' and '.': in "Width has been set at ##.# inches" it covers offsets 22
    // to 25, and the text goes on at 26.
    size_t end = format.find_first_not_of("#.", start);
    if (end == std::string_view::npos) end = format.size();
    screen_.putText(format.substr(0, start));
    screen_.putText(formatWidthField(value));
    screen_.putText(format.substr(end));
  }
  if (endLine) screen_.lineEnd();
}

void Console::tabToColumn(int column) {
  // Columns wrap at the screen width: with 80 columns, 105 gives 104 % 80 + 1 = 25.
  int target = column < 1 ? 1 : (column - 1) % Screen::columns + 1;
  if (screen_.cursorColumn() > target) screen_.lineEnd();
  while (screen_.cursorColumn() != target) screen_.putChar(32);
}

void Console::printPlain(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // A carriage return and line feed pair is one line end.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      screen_.lineEnd();
    } else {
      screen_.putChar(uint8_t(c));
    }
  }
}

Text Console::editLine() {
  LineEditor editor(screen_);
  // The destructor withdraws the notice on every way out, also when BreakKey or the end of input
  // is thrown.
  struct LineRead {
    FrontEnd& frontEnd;
    explicit LineRead(FrontEnd& shown) : frontEnd(shown) { frontEnd.readingLine(true); }
    ~LineRead() { frontEnd.readingLine(false); }
    LineRead(const LineRead&) = delete;
    LineRead& operator=(const LineRead&) = delete;
  } lineRead(frontEnd_);
  for (;;) {
    frontEnd_.show(screen_);
    Key key = frontEnd_.waitKey(screen_);
    LineEditor::Outcome outcome = editor.feed(key);
    // Recorded before the outcome is acted on, so the Enter that ends a line is in the record too.
    if (editor.lastKeyCounted()) record(key);
    if (outcome == LineEditor::Outcome::done) return editor.line();
    if (outcome == LineEditor::Outcome::breakKey) {
      frontEnd_.discardTypedAhead();
      screen_.putText("*Break*");
      throw BreakKey{};
    }
  }
}

Converted Console::askValue(std::string_view prompt, ValueKind kind) {
  for (;;) {
    screen_.putText(prompt);
    screen_.putText("? ");
    Text line = editLine();
    screen_.lineEnd();
    Converted value = convertLine(line, kind);
    if (value.outcome == Conversion::ok) return value;
    // The typed line has had its line end, so this leaves one blank row; an out-of-range value
    // leaves two.
    screen_.lineEnd();
    if (value.outcome == Conversion::outOfRange) screen_.lineEnd();
    screen_.putText("Redo from start");
    screen_.lineEnd();
  }
}

Text Console::readLine() {
  Text line = editLine();
  screen_.lineEnd();
  return line;
}

Key Console::awaitKey() {
  frontEnd_.show(screen_);
  return frontEnd_.waitKey(screen_);
}

void Console::waitForKey() {
  record(awaitKey());
}

Text Console::nextKey() {
  Key key = awaitKey();
  record(key);
  return keyText(key);
}

void Console::discardKeys() {
  frontEnd_.discardTypedAhead();
}

void Console::waitForKeyUnrecorded() {
  awaitKey();
}

void Console::setDisplayMode(int mode, StepPlace where) {
  // Checked before anything changes, so a refused mode leaves screen and mode as they were.
  if (!accepts(displayKind_, mode)) fail(code::badArgument, where);
  if (mode == displayMode_) return;
  // Every switch of the display mode loses the screen's contents.
  screen_.clearAll();
  displayMode_ = mode;
}

void Console::endProgram() {
  throw ProgramEnd{};
}

Text Console::commandTail() const {
  size_t start = tail_.find_first_not_of(' ');
  if (start == Text::npos) return "";
  Text tail = tail_.substr(start);
  // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
  size_t end = tail.find_first_of(std::string_view("\r\0", 2));
  if (end != Text::npos) tail.resize(end);
  return upperCase(tail);
}

void Console::record(Key key) {
  if (record_ == nullptr) return;
  std::string bytes = encodeKey(key);
  if (bytes.empty()) return;
  record_->write(bytes.data(), std::streamsize(bytes.size()));
  // Flushed at once so that a run that stops early leaves every key read so far.
  record_->flush();
}

}  // namespace zd
