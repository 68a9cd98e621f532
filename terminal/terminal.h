#pragma once
// The terminal front end: the screen model shown in a real terminal through ncursesw, keys read
// from it in raw mode. The only code that touches the terminal.

#include <memory>

#include "console/frontend.h"

namespace zd {

class Terminal;

class TerminalFrontEnd final : public FrontEnd {
 public:
  // Starts curses on the controlling terminal. Throws WrongSetting when TERM cannot be started.
  TerminalFrontEnd();
  ~TerminalFrontEnd() override;  // restores the terminal if finish() was not called

  // Whether the terminal can show colours: the display kind's default (vga, else mono).
  bool canShowColors() const;

  void show(const Screen& screen) override;
  Key waitKey(const Screen& screen) override;
  void discardTypedAhead() override;
  void beforeClear(const Screen& screen) override;
  void finish(const Screen& screen) override;
  bool interactive() const override { return true; }

 private:
  std::unique_ptr<Terminal> terminal_;
};

}  // namespace zd
