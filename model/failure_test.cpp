/*
 * Checks the report text letter for letter, for codes with and without a number in it.
 */
#include "model/failure.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(FailureReport, NamesTheCodeAndTheStepOfTheListing) {
  EXPECT_EQ(failureReport({5, step::textArgument}),
            "Error 05 occurred in line 100 of module ZIDODUVA at address 1A00:0064");
  EXPECT_EQ(failureReport({70, step::createDefinitions}),
            "Error 70 occurred in line 3100 of module ZIDODUVA at address 1D00:0C1C");
  EXPECT_EQ(failureReport({61, step::copySupportFile}),
            "Error 61 occurred in line 3430 of module ZIDODUVA at address 1D00:0D66");
}

TEST(FailureReport, UnknownCodesAreUnprintable) {
  std::string tail = " in line 3100 of module ZIDODUVA at address 1D00:0C1C";
  // These values lie in gaps of the known list or just outside it: 60 falls between 59 and 61, and
  // 77 follows the last entry.
  for (int unknown : {0, 1, 8, 60, 77, 255})
    EXPECT_EQ(failureReport({unknown, step::createDefinitions}), "Unprintable error" + tail)
        << unknown;
  // Nine characters cover the word, two digits and the blank after them, so code 2 must appear as
  // "Error 02 ".
  for (int known : {2, 27, 52, 54, 64, 76})
    EXPECT_EQ(failureReport({known, step::createDefinitions}).substr(0, 9),
              "Error " + std::to_string(known / 10) + std::to_string(known % 10) + " ");
}

}  // namespace
}  // namespace zd
