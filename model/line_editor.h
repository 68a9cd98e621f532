#pragma once
// The line editor: reads one typed line of at most 255 characters, showing every change at once
// on the screen model in the current colour. Pure: keys are fed in, the screen is changed.

#include <utility>

#include "model/keys.h"
#include "model/screen.h"
#include "model/text.h"

namespace zd {

class LineEditor {
 public:
  static constexpr int maxLength = 255;
  enum class Outcome { editing, done, breakKey };

  // Starts an empty line at the screen's cursor, in overwrite mode.
  explicit LineEditor(Screen& screen);

  // Acts on one key. done after Enter; breakKey after Ctrl-C.
  Outcome feed(Key key);
  // Whether the last key fed was acted on by the dialogue (false for Ctrl-J, which is ignored and
  // not recorded).
  bool lastKeyCounted() const { return lastKeyCounted_; }

  const Text& line() const { return line_; }
  int position() const { return position_; }  // 0 to line().size()
  bool insertMode() const { return insert_; }

 private:
  // Row and column of the line's character at index (0-based), from where the line starts.
  std::pair<int, int> cellOf(int index) const;
  // Typing one character at the position under the mode's rules; false when the limit refuses.
  bool enter(uint8_t code);
  void erase(int from, int count);
  void moveTo(int position);
  // Shows the line again from index from; oldLength is the length the screen still shows.
  void redraw(int from, int oldLength);
  void showCursor();

  Screen& screen_;
  Text line_;
  int position_ = 0;
  bool insert_ = false;
  bool lastKeyCounted_ = true;
  int startRow_;     // where the line's first character stands; moves up when the window scrolls
  int startColumn_;  // 1 to 81
};

}  // namespace zd
