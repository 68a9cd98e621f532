#pragma once
// The bytes that the terminal sends, read as they arrive, and the size of its window: the front
// end's only reads of the terminal. Every signal the program handles wakes a wait.

#include <chrono>
#include <optional>
#include <string>

namespace zd {

class TerminalInput {
 public:
  // Reads inputFd; the window's size is that of the terminal sizeFd is open on.
  TerminalInput(int inputFd, int sizeFd);

  enum class Wake { bytes, timeout, resized };
  // Waits until bytes arrive (appended to bytes), the window's size changes, or timeout passes
  // (none: no limit). Throws Signalled when a signal that ends the run arrived and InputEnded
  // when the terminal's input ends.
  Wake wait(std::string& bytes, std::optional<std::chrono::milliseconds> timeout);
  // Drops what was typed and not read yet.
  void discard();

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Looks at the window's size again; true when it changed.
  bool sizeChanged();

  // The steady clock that bytes are timed on.
  static std::chrono::milliseconds now();

 private:
  int inputFd_;
  int sizeFd_;
  int rows_ = 0;
  int columns_ = 0;
};

}  // namespace zd
