#pragma once
// What the console needs from the thing that shows the screen model and supplies keys. Two
// front ends implement it: the terminal (ncursesw) and the scripted one (standard input keys,
// transcript on standard output).

#include <optional>
#include <string>

#include "model/interruption.h"
#include "model/keys.h"
#include "model/program_stop.h"
#include "model/screen.h"

namespace zd {

// The run cannot go on. Status 1.
struct InputEnded : ProgramStop {
  enum class Cause { scriptEnded, outputClosed, terminalEnded };
  explicit InputEnded(Cause why) : cause(why) {}
  Cause cause;
};

// A setting the program does not accept, or a terminal that cannot be started; message names
// the variable and what it accepts. Status 2.
struct WrongSetting : ProgramStop {
  explicit WrongSetting(std::string text) : message(std::move(text)) {}
  std::string message;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Brings what the user sees up to date with the model.
  virtual void show(const Screen& screen) = 0;
  // Waits for the next key (blocking, never spinning). Throws InputEnded or Signalled.
  virtual Key waitKey(const Screen& screen) = 0;
  // Drops keys typed ahead. The scripted front end drops nothing: the script is the answers.
  virtual void discardTypedAhead() = 0;
  // The line editor is reading a line (true) or has stopped (false). A console that has a break
  // key apart from Ctrl-C delivers it as Ctrl-C (3) only while a line is read, and drops it
  // elsewhere.
  virtual void readingLine(bool /*reading*/) {}
  // Called just before the print window is cleared.
  virtual void beforeClear(const Screen& screen) = 0;
  // The run's files are about to be put in place: what has been shown so far is written out,
  // so that a run whose output has gone (InputEnded) stops while every file is still as it was.
  virtual void deliver() {}
  // The dialogue has ended, whichever way: the transcript's last snapshot, or the terminal
  // restored with the last screen left readable.
  virtual void finish(const Screen& screen) = 0;
  // Both standard input and standard output are the terminal: the closing sequence after a
  // failure or a break shows "Hit any key to return to system" and waits for a key.
  virtual bool interactive() const = 0;
};

}  // namespace zd
