/*
 * Feeds keys to a line editor on a real screen model and checks both sides of the result: the
 * editor's line, position and mode, and the screen's cells, cursor and bell count. A table covers
 * the editing keys on a single row; separate tests cover Enter and Ctrl-C, the length limit, the
 * edge after column 80 and the scroll at row 24. Whatever places the cursor must run before the
 * editor is constructed, because the editor takes its starting cell from the screen then and works
 * out every later cell from it.
 */
#include "model/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/screen_rows.h"

namespace zd {
namespace {

using screentest::padded;
using screentest::row;

// Drops the outcome of each key, so a control code in the text acts unnoticed: a "\r" would count
// as Enter.
void type(LineEditor& editor, std::string_view text) {
  for (char c : text) editor.feed(charKey(uint8_t(c)));
}

constexpr Key left = extendedKey(scan::left), right = extendedKey(scan::right),
              home = extendedKey(scan::home), end = extendedKey(scan::end),
              ins = extendedKey(scan::insert), del = extendedKey(scan::del),
              ctrlLeft = extendedKey(scan::ctrlLeft), ctrlRight = extendedKey(scan::ctrlRight),
              ctrlEnd = extendedKey(scan::ctrlEnd);

// Each case starts with "? " printed on row 1, types `typed`, then feeds `keys`.
struct Case {
  const char* name;
  std::string typed;
  // Must not hold Enter or Ctrl-C, as the loop expects each key to return editing.
  std::vector<Key> keys;
  std::string line;
  // 0-based, and equal to the line's length when the cursor is after the last character.
  int position;
  bool insert;
  // A case that leaves this out still checks that no key rang the bell.
  int bells = 0;
};

TEST(LineEditor, KeyTable) {
  // Word moves in "ab  cd,ef": from 9, Ctrl-Left goes back over "ef" to 7, then over the comma and
  // "cd" to 4. From 0, Ctrl-Right passes "ab" and the blanks to 4, then "cd" and the comma to 7.
  // Tab after "ab" enters 8 - 2 % 8 = 6 blanks, though the prompt shifts the text by two columns.
  const Case cases[] = {
      {"overwrite", "abcd", {home, charKey('X')}, "Xbcd", 1, false},
      {"insert", "abcd", {home, ins, charKey('X'), charKey('Y')}, "XYabcd", 2, true},
      {"ctrl-r toggles", "ab", {charKey(18), charKey(18)}, "ab", 2, false},
      {"movement ends insert", "ab", {ins, left}, "ab", 1, false},
      {"left at start", "ab", {home, left}, "ab", 0, false},
      {"end", "abcd", {home, right, end}, "abcd", 4, false},
      {"end keeps the line", "abcd", {left, left, ins, end, charKey('X')}, "abcdX", 5, false},
      {"right at end", "ab", {right}, "ab", 2, false},
      {"ctrl-k and ctrl-n", "abc", {charKey(11), right, charKey(14)}, "abc", 3, false},
      {"backspace at end", "abc", {backspaceKey}, "ab", 2, false},
      {"backspace at first position", "abc", {home, backspaceKey}, "bc", 0, false},
      {"backspace inside", "abc", {left, backspaceKey}, "ac", 1, false},
      {"backspace keeps insert", "abc", {ins, backspaceKey}, "ab", 2, true},
      {"del", "abc", {home, right, del}, "ac", 1, false},
      {"del at end", "abc", {del}, "abc", 3, false},
      {"ctrl-end", "abcd", {home, right, ins, ctrlEnd}, "a", 1, false},
      {"ctrl-e", "abcd", {left, left, charKey(5)}, "ab", 2, false},
      {"esc", "abcd", {ins, left, escKey}, "", 0, false},
      {"ctrl-u", "abcd", {charKey(21)}, "", 0, false},
      {"tab from start", "", {tabKey, charKey('x')}, "        x", 9, false},
      {"tab counts line positions", "ab", {tabKey}, "ab      ", 8, false},
      {"tab on a stop", "abcdefgh", {tabKey}, "abcdefgh        ", 16, false},
      {"tab overwrites", "abcdefghij", {home, tabKey}, "        ij", 8, false},
      {"ctrl-j ignored", "ab", {charKey(10)}, "ab", 2, false},
      {"ctrl-t no effect", "ab", {charKey(20)}, "ab", 2, false},
      {"refused keys",
       "ab",
       {extendedKey(scan::up), extendedKey(scan::down), extendedKey(scan::ctrlHome), charKey(7),
        charKey(12)},
       "ab",
       2,
       false,
       5},
      {"function keys ignored",
       "ab",
       {extendedKey(scan::f1), extendedKey(scan::pageUp), extendedKey(scan::f12)},
       "ab",
       2,
       false},
      {"control glyphs typed",
       "",
       {charKey(28), charKey(29), charKey(30), charKey(31)},
       "\x1C\x1D\x1E\x1F",
       4,
       false},
      {"word left", "ab  cd,ef", {ctrlLeft}, "ab  cd,ef", 7, false},
      {"word left twice", "ab  cd,ef", {ctrlLeft, charKey(2)}, "ab  cd,ef", 4, false},
      {"word left to start", "  ab", {ctrlLeft, ctrlLeft}, "  ab", 0, false},
      {"word right", "ab  cd,ef", {home, ctrlRight}, "ab  cd,ef", 4, false},
      {"word right twice", "ab  cd,ef", {home, ctrlRight, charKey(6)}, "ab  cd,ef", 7, false},
      {"word right to end",
       "ab  cd,ef",
       {home, ctrlRight, ctrlRight, ctrlRight},
       "ab  cd,ef",
       9,
       false},
      {"word right inside word", "abc de", {home, right, ctrlRight}, "abc de", 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    screen.putText("? ");
    LineEditor editor(screen);
    type(editor, c.typed);
    for (Key key : c.keys) EXPECT_EQ(editor.feed(key), LineEditor::Outcome::editing);
    EXPECT_EQ(editor.line(), c.line);
    EXPECT_EQ(editor.position(), c.position);
    EXPECT_EQ(editor.insertMode(), c.insert);
    EXPECT_EQ(screen.bellsRung(), c.bells);
    // The screen always shows exactly the line, and the cursor stands at the position.
    EXPECT_EQ(row(screen, 1), padded("? " + c.line));
    EXPECT_EQ(screen.cursorRow(), 1);
    // The prompt fills columns 1 and 2, so index 0 stands in column 3; this holds only while the
    // line stays on one row.
    EXPECT_EQ(screen.cursorColumn(), 3 + c.position);
  }
}

TEST(LineEditor, CtrlJIsNotCounted) {
  Screen screen;
  LineEditor editor(screen);
  editor.feed(charKey('a'));
  EXPECT_TRUE(editor.lastKeyCounted());
  editor.feed(charKey(10));
  EXPECT_FALSE(editor.lastKeyCounted());
  // F1 changes nothing but still counts: feed sets the flag for each key and only code 10 clears
  // it.
  editor.feed(extendedKey(scan::f1));
  EXPECT_TRUE(editor.lastKeyCounted());
}

TEST(LineEditor, EnterAndCtrlC) {
  Screen screen;
  LineEditor editor(screen);
  type(editor, "abc");
  editor.feed(home);
  editor.feed(ins);
  EXPECT_EQ(editor.feed(enterKey), LineEditor::Outcome::done);
  EXPECT_EQ(editor.line(), "abc");
  EXPECT_FALSE(editor.insertMode());
  EXPECT_EQ(screen.cursorColumn(), 4);  // the line end then comes after the whole line

  // This editor starts where the first left the cursor, at column 4.
  LineEditor other(screen);
  EXPECT_EQ(other.feed(ctrlCKey), LineEditor::Outcome::breakKey);
}

TEST(LineEditor, LengthLimit) {
  Screen screen;
  LineEditor editor(screen);
  // 255 characters from the top left fill three rows and 15 columns, so nothing scrolls.
  type(editor, std::string(255, 'a'));
  EXPECT_EQ(screen.bellsRung(), 0);
  editor.feed(charKey('b'));
  EXPECT_EQ(screen.bellsRung(), 1);
  EXPECT_EQ(editor.line(), std::string(255, 'a'));

  // Overwriting inside a full line makes it no longer, so it is allowed.
  editor.feed(home);
  editor.feed(charKey('c'));
  EXPECT_EQ(screen.bellsRung(), 1);
  EXPECT_EQ(editor.line(), "c" + std::string(254, 'a'));
  // The position is now 1, inside the line; insert mode alone makes the next character lengthen it
  // and be refused.
  editor.feed(ins);
  editor.feed(charKey('d'));
  EXPECT_EQ(screen.bellsRung(), 2);
  EXPECT_EQ(editor.line().size(), 255u);
  // Tab in a full line in insert mode adds nothing.
  editor.feed(tabKey);
  // One bell for the whole Tab, not one for each blank that did not fit.
  EXPECT_EQ(screen.bellsRung(), 3);
  EXPECT_EQ(editor.line().size(), 255u);
}

TEST(LineEditor, TabNearTheLimitFillsOnlyToIt) {
  Screen screen;
  LineEditor editor(screen);
  type(editor, std::string(250, 'a'));
  // At index 250 Tab wants 8 - 250 % 8 = 6 blanks; five fit, and since some were entered no bell
  // rings.
  editor.feed(tabKey);  // position 251: the next stop 257 lies past the limit
  EXPECT_EQ(editor.line(), std::string(250, 'a') + std::string(5, ' '));
  EXPECT_EQ(screen.bellsRung(), 0);
}

TEST(LineEditor, CharacterIntoColumn80LeavesThePendingWrap) {
  Screen screen;
  screen.placeCursor(3, 78);
  LineEditor editor(screen);
  type(editor, "abc");
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorColumn(), 81);
  // Enter has to leave the cursor in column 81; had it already wrapped to row 4, the line end
  // would go on to row 5.
  editor.feed(enterKey);
  screen.lineEnd();
  EXPECT_EQ(screen.cursorRow(), 4);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(LineEditor, LineRunsOnAndScrollsPastRow24) {
  Screen screen;
  screen.placeCursor(23, 1);
  screen.putText("above");
  screen.placeCursor(24, 75);
  LineEditor editor(screen);
  // "012345" fills columns 75 to 80; the "6" scrolls the window once and the editor's start row
  // drops from 24 to 23.
  type(editor, "0123456789");
  EXPECT_EQ(row(screen, 22), padded("above"));
  EXPECT_EQ(row(screen, 23), padded(std::string(74, ' ') + "012345"));
  EXPECT_EQ(row(screen, 24), padded("6789"));
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(screen.cursorColumn(), 5);

  // The start moved up with the scroll: Home goes to row 23.
  editor.feed(home);
  EXPECT_EQ(screen.cursorRow(), 23);
  EXPECT_EQ(screen.cursorColumn(), 75);
  // The redraw covers the old length of ten, so a blank overwrites the "9" left at the end of row
  // 24.
  editor.feed(del);
  EXPECT_EQ(row(screen, 23), padded(std::string(74, ' ') + "123456"));
  EXPECT_EQ(row(screen, 24), padded("789"));
  editor.feed(ins);
  type(editor, "ab");
  EXPECT_EQ(row(screen, 23), padded(std::string(74, ' ') + "ab1234"));
  EXPECT_EQ(row(screen, 24), padded("56789"));
  EXPECT_EQ(screen.cursorRow(), 23);
  EXPECT_EQ(screen.cursorColumn(), 77);
  editor.feed(escKey);
  EXPECT_EQ(row(screen, 23), padded(""));
  EXPECT_EQ(row(screen, 24), padded(""));
  EXPECT_EQ(screen.cursorRow(), 23);
  EXPECT_EQ(screen.cursorColumn(), 75);
  // Redrawing across the end of row 23 only wraps to row 24, so the window has not scrolled again.
  EXPECT_EQ(row(screen, 22), padded("above"));
}

TEST(LineEditor, StartInThePendingWrapOnRow24) {
  Screen screen;
  screen.placeCursor(24, 79);
  screen.putText("? ");
  // The prompt ends in column 80, so the editor starts at column 81, and "x" scrolls the window
  // before it is shown at column 1.
  LineEditor editor(screen);
  type(editor, "xy");
  EXPECT_EQ(row(screen, 23), padded(std::string(78, ' ') + "? "));
  EXPECT_EQ(row(screen, 24), padded("xy"));
  editor.feed(home);
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(screen.cursorColumn(), 1);
  // With the line empty the cursor returns to the starting cell itself, the pending wrap on row
  // 23, not to the cell where "x" stood.
  editor.feed(escKey);
  EXPECT_EQ(screen.cursorRow(), 23);
  EXPECT_EQ(screen.cursorColumn(), 81);
}

TEST(LineEditor, ShowsInTheCurrentColour) {
  Screen screen;
  screen.setColor(14);
  LineEditor editor(screen);
  type(editor, "a");
  // The editor passes only the glyph, so the colour comes from what the screen holds at that
  // moment.
  EXPECT_EQ(screen.cell(1, 1), (Cell{'a', 14}));
}

}  // namespace
}  // namespace zd
