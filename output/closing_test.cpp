/*
 * Runs showClosing on a test console and compares the printed rows, the highlighted columns and
 * the final cursor row. The closing helper catches the ProgramEnd that stops the program, after
 * which the screen can still be read. Separate tests cover the short text, the hard-disk text and
 * the floppy text with its 80-column row.
 */
#include "output/output.h"
#include "testsupport/output_fixtures.h"

namespace zd {
namespace {

const std::string enter = "\x11\xC4\xD9";

class Closing : public testing::OutputStage {
 protected:
  // Runs the closing text; returns the rows it printed.
  std::vector<std::string> closing(int16_t mediaKind, Text tail) {
    start("", std::move(tail));
    ConfigAnswers answers;
    answers.mediaKind = mediaKind;
    EXPECT_THROW(showClosing(console(), answers), ProgramEnd);
    // Trailing empty rows are dropped from the result, so the tests check the cursor row to notice
    // blank lines at the end.
    std::vector<std::string> rows;
    for (int r = 1; r <= Screen::windowRows; ++r) rows.push_back(row(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
};

TEST_F(Closing, EmptyTailGivesTheShortText) {
  // A tail of blanks counts as empty because showClosing trims it, and the media kind then makes
  // no difference.
  for (const char* tail : {"", "   "}) {
    for (int16_t media : {1, 2}) {
      const std::vector<std::string> expected{"", "SKARVEL/3 is customized and ready for use."};
      EXPECT_EQ(closing(media, tail), expected) << "[" << tail << "] " << media;
      EXPECT_EQ(console().screen().cursorRow(), 3);
    }
  }
}

TEST_F(Closing, HardDiskText) {
  for (const char* tail : {"DRIVE C", "x"}) {
    const std::vector<std::string> expected{
        "",
        "SKARVEL/3 is customized and ready for use.",
        "",
        "You may change your answers at any time by re-running this ZIDODUVA program.",
        "You do NOT have to re-run 'INSTALL' to do that.",
        "To run SKARVEL, type: KV " + enter,
        "",
        "In the future, remember to switch to the \\KV sub-directory first: CD \\KV",
    };
    EXPECT_EQ(closing(2, tail), expected);
    // The text ends with one empty line.
    EXPECT_EQ(console().screen().cursorRow(), 10);
    // The words up to "type: " fill columns 1 to 22, so KV starts at 23 and the enter symbol at
    // 26. On row 8 the plain text is 66 columns long and the command starts at 67.
    EXPECT_EQ(colorAt(6, 22), normalColor);
    EXPECT_EQ(colorAt(6, 23), highlightColor);
    EXPECT_EQ(colorAt(6, 26), highlightColor);
    EXPECT_EQ(colorAt(8, 66), normalColor);
    EXPECT_EQ(colorAt(8, 67), highlightColor);
    EXPECT_EQ(console().screen().color(), normalColor);
  }
}

TEST_F(Closing, FloppyTextAndTheFullPathRow) {
  const std::vector<std::string> expected{
      "",
      "SKARVEL/3 is customized and ready for use.",
      "",
      "You may change your answers at any time by re-running this ZIDODUVA program.",
      "You do NOT have to re-run 'INSTALL' to do that.",
      "To run SKARVEL, type: KV " + enter,
      "If you have two floppy drives, you will want to use both of them with SKARVEL:",
      "",
      "Put the SKARVEL WORKING   DISK in drive 'A:' (it's the one we just updated).",
      "and the SKARVEL AUXILIARY DISK in drive 'B:' (it's the disk created SECOND).",
      "",
      "Always make sure there is a PATH to both drives before starting:  PATH \\;\\A:\\B:\\",
      "",
      "If you want an automatic PATH to 'A:' and 'B:', type:  KV3",
      "instead of 'KV' when starting SKARVEL",
      "",
      "(If you're using a PCjr with a CGA, type: 'KV3/c')",
  };
  const auto rows = closing(1, "DRIVE A");
  EXPECT_EQ(rows, expected);
  // Stops the test before rows[11] is read from a list that may be too short.
  ASSERT_EQ(rows.size(), expected.size());
  EXPECT_EQ(rows[11].size(), 80u);
  EXPECT_EQ(colorAt(12, 65), normalColor);
  EXPECT_EQ(colorAt(12, 66), highlightColor);
  EXPECT_EQ(colorAt(12, 80), highlightColor);
  // Column 55 is the blank in front of KV3, which belongs to the highlighted text.
  EXPECT_EQ(colorAt(14, 55), highlightColor);
  // The text has 17 rows, so the cursor ends on 18. An extra empty row after the full PATH row
  // would move it to 19.
  EXPECT_EQ(console().screen().cursorRow(), 18);
}

}  // namespace
}  // namespace zd
