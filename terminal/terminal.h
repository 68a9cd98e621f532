#pragma once
// The terminal front end: the screen model shown in a real terminal through ncursesw, keys read
// from it in raw mode. The only code that touches the terminal. The terminal is given as two
// streams so that tests can run it on a pseudo-terminal of their own.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "console/frontend.h"
#include "model/key_decoder.h"
#include "model/keys.h"
#include "model/screen.h"
#include "terminal/render.h"
#include "terminal/terminal_input.h"

struct screen;  // ncurses' SCREEN

namespace zd {

struct TerminalOptions {
  std::FILE* output = stdout;
  std::FILE* input = stdin;
  std::string type;      // the terminal type, as TERM gives it
  bool noColor = false;  // NO_COLOR is set to a non-empty value
  Palette palette = Palette::pc;
  std::chrono::milliseconds escapeDelay = defaultEscapeDelay;  // how long a lone ESC waits
};

// The program's own terminal: standard input and output, TERM, NO_COLOR and ESCDELAY (in
// milliseconds) from the environment. Also takes the character type (only) of the locale from the
// environment.
TerminalOptions programTerminal(Palette palette);

class TerminalFrontEnd final : public FrontEnd {
 public:
  // Starts curses in raw mode on the streams, on the terminal's normal screen (no alternate
  // screen, so that what the dialogue showed last stays readable after the program). Throws
  // WrongSetting when ncurses cannot start the terminal type.
  explicit TerminalFrontEnd(const TerminalOptions& options);
  ~TerminalFrontEnd() override;  // restores the terminal if finish() was not called
  TerminalFrontEnd(const TerminalFrontEnd&) = delete;
  TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

  // Whether the terminal can show colours: the display kind's default (vga, else mono).
  bool canShowColors() const { return canShowColors_; }
  ColorMode colorMode() const { return colorMode_; }
  bool utf8() const { return utf8_; }

  // Draws what changed since the last call and rings the bells the model has rung; nothing is
  // written when nothing changed.
  void show(const Screen& screen) override;
  // Throws InputEnded when the terminal's input ends and Signalled when a signal arrived, or
  // when Ctrl-C is typed at the notice that the window is too small (SIGINT, as an interrupt).
  Key waitKey(const Screen& screen) override;
  void discardTypedAhead() override;
  void beforeClear(const Screen&) override {}
  // Restores the terminal's modes, cursor and colours, the last screen left standing with the
  // cursor on the row below its last text.
  void finish(const Screen& screen) override { end(&screen); }
  bool interactive() const override { return true; }

  // Follows a change of the terminal's size (looked at anew): everything is drawn anew.
  void resized(const Screen& screen);

 private:
  void end(const Screen* lastScreen);
  void addDescribedKeys();
  bool tooSmall() const;
  void showNotice();
  void placeCursorWhereBelieved();
  int rowsShown() const;

  ::screen* curses_ = nullptr;
  std::FILE* output_;
  TerminalInput input_;
  bool utf8_ = false;
  bool canShowColors_ = false;
  ColorMode colorMode_ = ColorMode::none;
  KeyDecoder decoder_;
  DrawnScreen drawn_;
  bool redrawAll_ = true;
  bool noticeShown_ = false;
  int cursorRow_ = -1;
  int cursorColumn_ = -1;
  int bellsShown_ = 0;  // the screen's bells already rung here
  bool ended_ = false;
};

}  // namespace zd
