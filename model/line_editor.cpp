#include "model/line_editor.h"

#include <algorithm>

namespace zd {

namespace {

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

LineEditor::LineEditor(Screen& screen)
    : screen_(screen), startRow_(screen.cursorRow()), startColumn_(screen.cursorColumn()) {}

std::pair<int, int> LineEditor::cellOf(int index) const {
  // A start in the pending-wrap column 81 puts the first character at column 1 of the next row,
  // which the plain offset arithmetic gives without a special case.
  int offset = startColumn_ - 1 + index;
  return {startRow_ + offset / Screen::columns, offset % Screen::columns + 1};
}

void LineEditor::showCursor() {
  int length = int(line_.size());
  if (length == 0) {
    screen_.moveCursor(startRow_, startColumn_);
  } else if (position_ < length) {
    auto [row, column] = cellOf(position_);
    screen_.moveCursor(row, column);
  } else {
    // After the last character, exactly where printing it left the cursor: after column 80 that
    // is the pending wrap, so the line end that follows the line leaves no empty row.
    auto [row, column] = cellOf(position_ - 1);
    screen_.moveCursor(row, column + 1);
  }
}

void LineEditor::redraw(int from, int oldLength) {
  if (from == 0) {
    screen_.moveCursor(startRow_, startColumn_);
  } else {
    auto [row, column] = cellOf(from - 1);
    screen_.moveCursor(row, column + 1);
  }
  int length = int(line_.size());
  int end = std::max(length, oldLength);
  for (int i = from; i < end; ++i) {
    // Writing past column 80 of row 24 scrolls the window, and the line's start moves up with it.
    if (screen_.cursorRow() == Screen::windowRows && screen_.cursorColumn() > Screen::columns)
      --startRow_;
    screen_.putGlyph(i < length ? uint8_t(line_[i]) : uint8_t(32));
  }
  showCursor();
}

bool LineEditor::enter(uint8_t code) {
  int length = int(line_.size());
  char c = char(code);
  if (insert_ || position_ == length) {
    if (length >= maxLength) return false;
    line_.insert(line_.begin() + position_, c);
  } else {
    // Overwriting inside the line never makes it longer, so a full line still takes it.
    line_[position_] = c;
  }
  ++position_;
  redraw(position_ - 1, length);
  return true;
}

void LineEditor::erase(int from, int count) {
  int length = int(line_.size());
  if (count <= 0) {
    showCursor();
    return;
  }
  line_.erase(from, count);
  redraw(from, length);
}

void LineEditor::moveTo(int position) {
  insert_ = false;
  position_ = std::clamp(position, 0, int(line_.size()));
  showCursor();
}

LineEditor::Outcome LineEditor::feed(Key key) {
  lastKeyCounted_ = true;
  int length = int(line_.size());

  auto wordLeft = [&] {
    int p = position_;
    while (p > 0 && !isWordChar(line_[p - 1])) --p;
    while (p > 0 && isWordChar(line_[p - 1])) --p;
    return p;
  };
  auto wordRight = [&] {
    int p = position_;
    while (p < length && isWordChar(line_[p])) ++p;
    while (p < length && !isWordChar(line_[p])) ++p;
    return p;
  };
  auto eraseToEnd = [&] {
    insert_ = false;
    erase(position_, length - position_);
  };
  auto eraseLine = [&] {
    insert_ = false;
    position_ = 0;
    erase(0, length);
  };

  if (key.extended()) {
    switch (key.scan) {
      case scan::left:
        moveTo(position_ - 1);
        break;
      case scan::right:
        moveTo(position_ + 1);
        break;
      case scan::home:
        moveTo(0);
        break;
      case scan::end:
        moveTo(length);
        break;
      case scan::ctrlLeft:
        moveTo(wordLeft());
        break;
      case scan::ctrlRight:
        moveTo(wordRight());
        break;
      case scan::ctrlEnd:
        eraseToEnd();
        break;
      case scan::insert:
        insert_ = !insert_;
        break;
      case scan::del:
        if (position_ < length) erase(position_, 1);
        break;
      case scan::up:
      case scan::down:
      case scan::ctrlHome:
        screen_.ringBell();
        break;
      default:
        break;  // function keys, Page Up and the like do nothing here
    }
    return Outcome::editing;
  }

  switch (key.code) {
    case 13:
      insert_ = false;
      position_ = length;
      showCursor();
      return Outcome::done;
    case 3:
      return Outcome::breakKey;
    case 8:
      if (position_ > 0) {
        --position_;
        erase(position_, 1);
      } else if (length > 0) {
        erase(0, 1);
      }
      break;
    case 11:
      moveTo(0);
      break;
    case 14:
      moveTo(length);
      break;
    case 2:
      moveTo(wordLeft());
      break;
    case 6:
      moveTo(wordRight());
      break;
    case 5:
      eraseToEnd();
      break;
    case 27:
    case 21:
      eraseLine();
      break;
    case 18:
      insert_ = !insert_;
      break;
    case 9: {
      // Tab stops count positions of the typed line, not screen columns; at the length limit
      // only the blanks that still fit are entered.
      int blanks = 8 - position_ % 8;
      int entered = 0;
      while (entered < blanks && enter(32)) ++entered;
      if (entered == 0) screen_.ringBell();
      break;
    }
    case 10:
      lastKeyCounted_ = false;
      break;
    case 20:
      break;
    case 7:
    case 12:
      screen_.ringBell();
      break;
    default:
      if (!enter(key.code)) screen_.ringBell();
      break;
  }
  return Outcome::editing;
}

}  // namespace zd
