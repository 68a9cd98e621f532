#pragma once
// The screen model shown in a terminal and keys read from it, through ncursesw. The terminal is
// given as two streams so that tests can run it on a pseudo-terminal of their own.

#include <cstdio>
#include <optional>
#include <string>

#include "model/keys.h"
#include "model/screen.h"
#include "terminal/terminal_keys.h"
#include "terminal/terminal_render.h"

struct screen;  // ncurses' SCREEN

namespace zd {

struct TerminalOptions {
  std::FILE* output = stdout;
  std::FILE* input = stdin;
  std::string type;      // the terminal type, as TERM gives it
  bool noColor = false;  // NO_COLOR is set to a non-empty value
};

// Sends one terminfo string to a stream, its padding included.
void sendCapability(const char* value, std::FILE* stream);
// Why curses cannot run this terminal type (a WrongSetting message), or "" when it can.
std::string terminalTypeProblem(const std::string& type, int fd);

class Terminal {
 public:
  // Starts curses in raw mode on the streams, on the terminal's normal screen (no alternate
  // screen, so that what the dialogue showed last stays readable after the program). Throws
  // WrongSetting when ncurses cannot start the terminal type.
  explicit Terminal(const TerminalOptions& options);
  ~Terminal();  // end(nullptr) when end() was not called
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool canShowColors() const { return canShowColors_; }
  ColorMode colorMode() const { return colorMode_; }
  bool utf8() const { return utf8_; }

  // Draws what changed since the last call and rings the bells the model has rung; nothing is
  // written when nothing changed.
  void show(const Screen& screen);
  // Throw InputEnded when the terminal's input ends and Signalled when a signal arrived.
  std::optional<Key> pollKey(const Screen& screen);
  Key waitKey(const Screen& screen);
  void discardTypedAhead();
  // Follows a change of the terminal's size: everything is drawn anew.
  void resized(const Screen& screen);
  // Restores the terminal's modes, cursor and colours, the last screen left standing with the
  // cursor on the row below its last text.
  void end(const Screen* lastScreen);

 private:
  struct Input {
    bool function;  // a KEY_ code
    unsigned value;
  };
  std::optional<Input> read(bool wait);
  std::optional<Key> interpret(Input input, const Screen& screen);
  bool tooSmall() const;
  void showNotice();
  void placeCursorWhereBelieved();
  int rowsShown() const;

  ::screen* curses_ = nullptr;
  std::FILE* output_;
  int inputFd_;
  bool utf8_ = false;
  bool canShowColors_ = false;
  ColorMode colorMode_ = ColorMode::none;
  KeyMap keys_;
  DrawnScreen drawn_;
  bool redrawAll_ = true;
  bool noticeShown_ = false;
  int cursorRow_ = -1;
  int cursorColumn_ = -1;
  int bellsShown_ = 0;  // the screen's bells already rung here
  bool ended_ = false;
};

}  // namespace zd
