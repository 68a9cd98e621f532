/*
 * Checks the console's pure painting logic against literal expected values, with no console
 * needed. Single functions are called with fixed input, while the PaintedScreen test depends on
 * its order: each update compares with what the one before it stored.
 */
#include "wincon/paint.h"

#include <gtest/gtest.h>

#include <string>

namespace zd::wincon {
namespace {

TEST(ConsolePaint, ColourTableHoldsThePcColoursAsColorrefs) {
  auto table = pcColorTable();
  EXPECT_EQ(table[0], 0x000000u);
  EXPECT_EQ(table[1], 0xAA0000u);  // blue: COLORREF keeps red in the low byte
  EXPECT_EQ(table[4], 0x0000AAu);
  EXPECT_EQ(table[6], 0x0055AAu);  // brown, not dark yellow
  EXPECT_EQ(table[7], 0xAAAAAAu);
  EXPECT_EQ(table[9], 0xFF5555u);
  EXPECT_EQ(table[14], 0x55FFFFu);
  EXPECT_EQ(table[15], 0xFFFFFFu);
}

// The cases cover a letter, line and block characters, codes below 32 that have glyphs of their
// own, and code 0, which becomes a space but keeps its colour.
TEST(ConsolePaint, CellsKeepTheAttributeByteAndShowTheirGlyph) {
  struct Case {
    Cell cell;
    ConsoleCell shown;
  };
  const Case cases[] = {
      {{'A', 7}, {u'A', 7}},      {{196, 14}, {u'\u2500', 14}}, {{17, 12}, {u'\u25C4', 12}},
      {{1, 15}, {u'\u263A', 15}}, {{0, 2}, {u' ', 2}},          {{219, 0}, {u'\u2588', 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(consoleCell(c.cell), c.shown) << int(c.cell.code);
}

TEST(ConsolePaint, OnlyChangedRowsArePaintedInBandsOfNeighbours) {
  Screen screen;
  PaintedScreen painted;
  EXPECT_EQ(painted.update(screen, 25), (std::vector<RowBand>{{1, 25}}));
  // Empty only because the first update stored every cell it reported.
  EXPECT_TRUE(painted.update(screen, 25).empty());

  screen.placeCursor(3, 1);
  screen.putText("three");
  // Column 80 is the last one compared. Row 4 joins row 3 in one band although their changes lie
  // at opposite ends.
  screen.placeCursor(4, 80);
  screen.putGlyph('4');
  screen.placeCursor(10, 1);
  screen.setColor(14);
  screen.putText(" ");  // a blank in another colour is a change too
  EXPECT_EQ(painted.update(screen, 25), (std::vector<RowBand>{{3, 4}, {10, 10}}));
  EXPECT_EQ(painted.row(3)[0], (ConsoleCell{u't', 7}));
  // Rows count from 1 but the array within a row from 0, so column 80 is index 79.
  EXPECT_EQ(painted.row(4)[79], (ConsoleCell{u'4', 7}));
  EXPECT_EQ(painted.row(10)[0], (ConsoleCell{u' ', 14}));

  // A window of 24 rows shows no row 25.
  Screen full;
  full.clearAll();
  PaintedScreen shortWindow;
  EXPECT_EQ(shortWindow.update(full, 24), (std::vector<RowBand>{{1, 24}}));

  // The model has not changed since the last update, so the full band comes from the invalidation
  // alone.
  painted.invalidate();
  EXPECT_EQ(painted.update(screen, 25), (std::vector<RowBand>{{1, 25}}));
}

TEST(ConsolePaint, GeometryGrowsTheBufferAndWindowAsFarAsAllowed) {
  struct Case {
    const char* name;
    ConsoleGeometry now;
    int largestColumns, largestRows;
    ConsoleGeometry planned;
  };
  // Values run in field order: buffer columns and rows, window left and top, window columns and
  // rows. In the last case the buffer still reaches 80 x 25 while the window stops at the
  // display's 70 x 22.
  const Case cases[] = {
      {"already 80 x 25", {80, 25, 0, 0, 80, 25}, 80, 25, {80, 25, 0, 0, 80, 25}},
      {"larger stays larger", {132, 50, 0, 0, 132, 50}, 200, 60, {132, 50, 0, 0, 132, 50}},
      {"a small console grows", {60, 20, 0, 0, 60, 20}, 200, 60, {80, 25, 0, 0, 80, 25}},
      {"a tall buffer's window grows by a row",
       {80, 9001, 0, 100, 80, 24},
       200,
       60,
       {80, 9001, 0, 100, 80, 25}},
      {"a window at the buffer's foot moves up",
       {80, 30, 0, 6, 80, 24},
       200,
       60,
       {80, 30, 0, 5, 80, 25}},
      {"a wide window grows in rows only",
       {100, 24, 0, 0, 100, 24},
       200,
       60,
       {100, 25, 0, 0, 100, 25}},
      {"a display too small for 80 x 25", {60, 20, 0, 0, 60, 20}, 70, 22, {80, 25, 0, 0, 70, 22}},
  };
  // ConsoleGeometry has no equality operator, so the fields are compared one by one, with the
  // case's name telling which row of the table failed.
  for (const Case& c : cases) {
    ConsoleGeometry got = plannedGeometry(c.now, c.largestColumns, c.largestRows);
    EXPECT_EQ(got.bufferColumns, c.planned.bufferColumns) << c.name;
    EXPECT_EQ(got.bufferRows, c.planned.bufferRows) << c.name;
    EXPECT_EQ(got.windowLeft, c.planned.windowLeft) << c.name;
    EXPECT_EQ(got.windowTop, c.planned.windowTop) << c.name;
    EXPECT_EQ(got.windowColumns, c.planned.windowColumns) << c.name;
    EXPECT_EQ(got.windowRows, c.planned.windowRows) << c.name;
  }
  // 80 x 24 is the smallest size accepted; one column or one row less is refused even when the
  // other dimension suffices.
  EXPECT_FALSE(tooSmall(80, 24));
  EXPECT_TRUE(tooSmall(79, 25));
  EXPECT_TRUE(tooSmall(80, 23));
  EXPECT_EQ(rowsShown(24), 24);
  EXPECT_EQ(rowsShown(25), 25);
  EXPECT_EQ(rowsShown(50), 25);
}

TEST(ConsolePaint, NoticeIsWrappedToTheWindowAndCutToItsRows) {
  const std::string whole =
      "This window is 40 columns by 10 rows. Please make it at least 80 columns wide and 24 "
      "rows high to go on. Ctrl-C ends the program.";
  std::vector<std::string> lines = tooSmallNotice(40, 10);
  // Joining the lines with single spaces undoes the wrapping, so this shows that no word is lost
  // or reordered without fixing where the lines break.
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 40u) << line;
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, whole);

  // "This window is 20" has 17 characters, and "columns" would make it 25, so it starts the second
  // line. "Please" would need a third line, and the notice ends there.
  EXPECT_EQ(tooSmallNotice(20, 2),
            (std::vector<std::string>{"This window is 20", "columns by 2 rows."}));
  // A word longer than the window is cut to it.
  EXPECT_EQ(tooSmallNotice(3, 2), (std::vector<std::string>{"Thi", "win"}));
  EXPECT_TRUE(tooSmallNotice(0, 0).empty());
}

TEST(ConsolePaint, LastTextRowIsTheLowerOfTextAndCursor) {
  Screen blank;
  EXPECT_EQ(lastTextRow(blank, 25), 0);
  Screen text;
  text.placeCursor(5, 10);
  text.putText("five");
  // The cursor on row 2 counts only as 1, so the text on row 5 decides.
  text.placeCursor(2, 1);
  EXPECT_EQ(lastTextRow(text, 25), 5);
  // Now the cursor lies below the text and gives 9 - 1 = 8.
  text.placeCursor(9, 1);
  EXPECT_EQ(lastTextRow(text, 25), 8);
  Screen bottom;
  bottom.clearAll();
  bottom.placeCursor(24, 1);
  bottom.putText("last");
  // The cursor on row 24 would give 23; the result 24 shows that the search for text includes the
  // last shown row.
  EXPECT_EQ(lastTextRow(bottom, 24), 24);
}

}  // namespace
}  // namespace zd::wincon
