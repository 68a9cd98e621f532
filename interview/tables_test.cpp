/*
 * Pins the fixed character positions inside the table strings, since code that cuts them by
 * position would go wrong without a compile error.
 */
#include "interview/tables.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(PrinterCatalog, RowsKeepTheirFixedPositions) {
  // Entry 0 is an empty filler that keeps the numbering from 1, and it has no positions to check.
  for (int n = 1; n <= printerCount; ++n) {
    std::string_view row = PrinterCatalog[n];
    SCOPED_TRACE(row);
    EXPECT_EQ(row[2], ' ');
    EXPECT_EQ(row[5], ' ');
    EXPECT_EQ(row[8], ' ');
    size_t nameLength = row.size() - 9;
    EXPECT_GE(nameLength, 11u);
    EXPECT_LE(nameLength, 35u);
  }
  EXPECT_EQ(PrinterCatalog[7].size() - 9, 35u);  // the longest name fills the column
}

TEST(ResolutionGroups, GroupSevenHasFiveDigitsBeforeItsCodes) {
  // The codes start at offset 7 here, one later than in the other groups.
  EXPECT_EQ(ResolutionGroups[7].groupCodes.substr(0, 7), "50717  ");
  EXPECT_EQ(ResolutionGroups[1].groupCodes.substr(4, 2), "16");
}

}  // namespace
}  // namespace zd
