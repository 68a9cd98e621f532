/*
 * Drives a Screen through text, cursor moves and clears, then reads back its rows, cells and
 * cursor. Much of it turns on the pending wrap: a character written in column 80 leaves the cursor
 * on the same row at column 81, and the move to the next row waits for what comes next. Rows 1 to
 * 24 form the window that scrolls and clears, while row 25 changes only with clearAll. Positions
 * and colours outside their ranges are expected to raise a Failure and leave the cursor alone.
 */
#include "model/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "model/failure.h"
#include "testsupport/screen_rows.h"

namespace zd {
namespace {

using screentest::padded;
using screentest::row;

// The line end uses up the pending wrap, so the cursor goes from row 1 to row 2 and not to row 3.
TEST(Screen, EightyCharactersThenLineEndLeaveNoEmptyRow) {
  Screen screen;
  screen.putText(std::string(80, 'x'));
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 81);
  screen.lineEnd();
  screen.putText("next");
  EXPECT_EQ(row(screen, 1), std::string(80, 'x'));
  EXPECT_EQ(row(screen, 2), padded("next"));
  EXPECT_EQ(screen.cursorRow(), 2);
  EXPECT_EQ(screen.cursorColumn(), 5);

  // A carriage return from the pending wrap is the same single line end.
  Screen other;
  other.putText(std::string(80, 'y') + "\r" + "z");
  EXPECT_EQ(row(other, 2), padded("z"));
}

TEST(Screen, PendingWrapMovesOnWhenTheNextCharacterComes) {
  Screen screen;
  screen.putText(std::string(80, 'a') + "b");
  EXPECT_EQ(row(screen, 2), padded("b"));
  EXPECT_EQ(screen.cursorRow(), 2);
  EXPECT_EQ(screen.cursorColumn(), 2);
}

TEST(Screen, LineEndOnRow24ScrollsTheWindowOnly) {
  Screen screen;
  // Each row gets its own text so that a scroll by exactly one row shows. The loop also leaves the
  // cursor on row 24, where a line end scrolls.
  for (int r = 1; r <= 24; ++r) {
    screen.placeCursor(r, 1);
    screen.putText("row " + std::to_string(r));
  }
  screen.setColor(4);
  screen.lineEnd();
  EXPECT_EQ(row(screen, 1), padded("row 2"));
  EXPECT_EQ(row(screen, 23), padded("row 24"));
  EXPECT_EQ(row(screen, 24), padded(""));
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(screen.cursorColumn(), 1);
  // The new row takes the current colour; row 25 keeps the colour it had.
  EXPECT_EQ(screen.cell(24, 1), (Cell{32, 4}));
  EXPECT_EQ(screen.cell(25, 1), (Cell{32, 7}));
}

TEST(Screen, ClearingTellsTheListenerFirstAndSparesRow25) {
  Screen screen;
  std::string seen;
  int calls = 0;
  // The listener copies row 1 during the call. Were it told after the clear, seen would hold
  // blanks.
  screen.setClearListener([&](const Screen& s) {
    ++calls;
    seen = row(s, 1);
  });
  screen.putText("before");
  screen.setColor(2);
  screen.clearWindow();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, padded("before"));
  EXPECT_EQ(screen.cell(1, 1), (Cell{32, 2}));
  EXPECT_EQ(screen.cell(25, 80), (Cell{32, 7}));

  // The x is seen at the start of row 1, which also shows that the clear before it sent the cursor
  // home.
  screen.putText("x\x0C");  // code 12 clears as clearWindow does
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(seen, padded("x"));
  EXPECT_EQ(row(screen, 1), padded(""));

  screen.clearAll();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(screen.cell(25, 80), (Cell{32, 2}));
}

TEST(Screen, ControlCodes) {
  struct Case {
    int row, column;
    std::string text;
    std::string row1;
    int endRow, endColumn;
    int bells;
  };
  // Tab stops lie at columns 9, 17 and so on: from column 1, a goes to 1, the tab moves from 2 to
  // 9, b goes there and the cursor ends at 10. The "a\x7F" literal is split because a hex escape
  // would take the following b as another digit.
  const Case cases[] = {
      {1, 1, "a\tb", "a       b", 1, 10, 0},
      {1, 8, "\t", "", 1, 9, 0},
      {1, 73, "\t", "", 1, 81, 0},  // to the pending wrap, not beyond
      {1, 80, "\t", "", 1, 81, 0},
      {1, 1,
       "a\x7F"
       "b",
       "a b", 1, 4, 0},
      {1, 1, "\x07", "", 1, 1, 1},
      {5, 5, "\x0B", "", 1, 1, 0},
      {1, 80, "\x1C", "", 1, 80, 0},  // right stops at column 80
      {1, 1, "\x1D", "", 1, 1, 0},    // left stops at column 1
      {1, 1, "\x1E", "", 1, 1, 0},    // up stops at row 1
      {24, 3, "\x1F", "", 24, 3, 0},  // down stops at row 24
      {2, 3, "\x1E\x1C\x1Cz", "    z", 1, 6, 0},
      {1, 1, "\x11\xC4\xD9\x01\x1B", "\x11\xC4\xD9\x01\x1B", 1, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Screen screen;
    screen.placeCursor(c.row, c.column);
    screen.putText(c.text);
    EXPECT_EQ(row(screen, 1), padded(c.row1));
    EXPECT_EQ(screen.cursorRow(), c.endRow);
    EXPECT_EQ(screen.cursorColumn(), c.endColumn);
    EXPECT_EQ(screen.bellsRung(), c.bells);
  }
}

// The left move counts from column 80, not 81, so b replaces the character in column 79 and the
// cursor returns to 80.
TEST(Screen, CursorMovesFromThePendingWrapStartAtColumn80) {
  Screen screen;
  screen.putText(std::string(80, 'a') +
                 "\x1D"
                 "b");
  EXPECT_EQ(row(screen, 1), std::string(78, 'a') + "ba");
  EXPECT_EQ(screen.cursorColumn(), 80);
}

TEST(Screen, GlyphWritesControlCodesAsCharacters) {
  Screen screen;
  screen.placeCursor(3, 80);
  screen.putGlyph(13);
  EXPECT_EQ(screen.cell(3, 80).code, 13);
  EXPECT_EQ(screen.cursorColumn(), 81);
  // The second glyph resolves the wrap left by the first, so it lands in column 1 of row 4.
  screen.putGlyph(31);
  EXPECT_EQ(screen.cell(4, 1).code, 31);
}

TEST(Screen, FitRule) {
  struct Case {
    int column, length;
    bool newRow;
  };
  // A length fits when column + length - 1 is at most 80: from column 30, 51 ends at 80 and 52
  // would end at 81. At column 1 a length of 100 stays, since a new row offers no more room.
  const Case cases[] = {
      {30, 60, true}, {30, 51, false}, {30, 52, true}, {1, 100, false},
      {81, 0, false}, {81, 1, true},   {80, 1, false}, {80, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " " + std::to_string(c.length));
    Screen screen;
    screen.placeCursor(5, c.column == 81 ? 80 : c.column);
    // placeCursor refuses column 81, so the pending wrap has to be reached by writing in column
    // 80.
    if (c.column == 81) screen.putChar('x');
    screen.fit(c.length);
    EXPECT_EQ(screen.cursorRow(), c.newRow ? 6 : 5);
    EXPECT_EQ(screen.cursorColumn(), c.newRow ? 1 : c.column);
  }
}

TEST(Screen, DomainErrorsFailWithCode5) {
  Screen screen;
  // Turns the outcome of a step into a number: the code of a Failure, or 0 when nothing was
  // thrown.
  auto code = [](auto&& step) {
    try {
      step();
    } catch (const Failure& failure) {
      return failure.code;
    }
    return 0;
  };
  EXPECT_EQ(code([&] { screen.placeCursor(0, 1); }), 5);
  EXPECT_EQ(code([&] { screen.placeCursor(25, 1); }), 5);
  EXPECT_EQ(code([&] { screen.placeCursor(1, 0); }), 5);
  EXPECT_EQ(code([&] { screen.placeCursor(1, 81); }), 5);
  EXPECT_EQ(code([&] { screen.setColor(32); }), 5);
  EXPECT_EQ(code([&] { screen.setColor(-1); }), 5);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(code([&] { screen.placeCursor(24, 80); }), 0);
  screen.setColor(20);  // blinking red: shown as red
  EXPECT_EQ(screen.color(), 4);
}

}  // namespace
}  // namespace zd
