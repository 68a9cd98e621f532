#pragma once
// The Win32 console front end: the screen model painted into the console's cells with the PC
// attribute byte and the PC's colour table, keys read as console input events. The only code
// besides the Windows host that talks to the console.

#include <deque>
#include <memory>

#include "console/frontend.h"
#include "model/key_decoder.h"
#include "model/keys.h"
#include "wincon/paint.h"

namespace zd {

class WinConsoleFrontEnd final : public FrontEnd {
 public:
  // Takes over the process's console through standard input and output for the run: processed
  // input off (Ctrl-C arrives as the key 3), the PC's colours, the window grown to 80 x 25 where
  // the console lets it, a handler that ends the run when the console is closed. Throws
  // WrongSetting when standard input or output is not a console.
  WinConsoleFrontEnd();
  ~WinConsoleFrontEnd() override;  // restores the console if finish() was not called
  WinConsoleFrontEnd(const WinConsoleFrontEnd&) = delete;
  WinConsoleFrontEnd& operator=(const WinConsoleFrontEnd&) = delete;

  // Paints the rows that changed since the last call and rings the bells the model has rung.
  void show(const Screen& screen) override;
  // Throws Signalled when the console is closed (1, as SIGHUP) or Ctrl-C is pressed at the
  // too-small notice (2, as SIGINT), and InputEnded when the console's input fails.
  Key waitKey(const Screen& screen) override;
  void discardTypedAhead() override;
  void beforeClear(const Screen&) override {}
  void readingLine(bool reading) override { readingLine_ = reading; }
  // Restores the console's modes, colours, cursor and title, the last screen left standing with
  // the cursor on the row below its last text.
  void finish(const Screen& screen) override { end(&screen); }
  bool interactive() const override { return true; }

 private:
  struct Console;  // the handles, and the state found at the start, to restore
  void end(const Screen* lastScreen);
  void measure();
  void showNotice();
  void placeCursor(int row, int column);  // 1-based, within the window
  void ring(int bells);
  // Waits for console input (or a wake-up from the control handler) and turns what came into
  // keys in ready_.
  void readEvents(const Screen& screen);
  void finishDecoder();

  std::unique_ptr<Console> console_;
  wincon::PaintedScreen painted_;
  // Characters without a virtual key are what a terminal would send: read as terminal bytes.
  KeyDecoder decoder_{KeySource::terminal};
  void takeDecoded();
  bool decoderFed_ = false;  // characters went to the decoder since it last finished
  std::deque<Key> ready_;
  int windowLeft_ = 0;  // the window within the console's buffer
  int windowTop_ = 0;
  int windowColumns_ = 0;
  int windowRows_ = 0;
  bool noticeShown_ = false;
  int cursorRow_ = -1;
  int cursorColumn_ = -1;
  int bellsShown_ = 0;
  bool readingLine_ = false;
  bool ended_ = false;
};

}  // namespace zd
