#pragma once
// For the stage tests: a console over the in-memory scripted front end that also keeps every
// screen shown before it was cleared, and the rows of a screen as plain code page 437 text.

#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "interview/answers.h"
#include "testsupport/screen_rows.h"

namespace zd::stagetest {

using screentest::rowsOf;
using screentest::rowText;

// The expected rows from row 1 on; rows not given are expected blank.
inline std::vector<std::string> screenOf(std::vector<std::string> rows) {
  rows.resize(Screen::windowRows);
  return rows;
}

inline bool isBlank(const Screen& screen) {
  for (int row = 1; row <= Screen::windowRows; ++row) {
    if (!rowText(screen, row).empty()) return false;
  }
  return true;
}

class CapturingFrontEnd final : public FrontEnd {
 public:
  CapturingFrontEnd(std::string script, std::string* transcript)
      : inner_(std::move(script), transcript) {}

  void show(const Screen& screen) override { inner_.show(screen); }
  Key waitKey(const Screen& screen) override { return inner_.waitKey(screen); }
  void discardTypedAhead() override { inner_.discardTypedAhead(); }
  void beforeClear(const Screen& screen) override {
    if (!isBlank(screen)) cleared.push_back(screen);
    inner_.beforeClear(screen);
  }
  void finish(const Screen& screen) override {
    ++finishCount;
    inner_.finish(screen);
  }
  bool interactive() const override { return interactiveConsole; }

  std::vector<Screen> cleared;  // every non-blank screen, as it was just before it was cleared
  int finishCount = 0;
  bool interactiveConsole = false;  // as if both standard input and output were the terminal

 private:
  ScriptedFrontEnd inner_;
};

// One stage run: the keys of the script, the display found by the probe, the command tail.
struct StageRun {
  explicit StageRun(std::string keys, DisplayKind display = DisplayKind::vga, Text tail = "")
      : front(std::move(keys), &transcript), console(front, display, std::move(tail)) {}

  // Every screen shown, in order: the cleared ones, then the one still showing.
  std::vector<Screen> screens() const {
    std::vector<Screen> all = front.cleared;
    all.push_back(console.screen());
    return all;
  }

  std::string transcript;
  CapturingFrontEnd front;
  Console console;
  ConfigAnswers answers;
};

}  // namespace zd::stagetest
