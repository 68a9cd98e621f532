#include "model/failure.h"

#include <gtest/gtest.h>

#include <regex>

namespace zd {
namespace {

TEST(FailureReport, NamesTheCodeLineAndAddressOfTheStep) {
  StepPlace here = StepPlace::current();
  std::string report = failureReport({5, here});
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(report, parts,
                               std::regex("Error 05 occurred in line ([0-9]+) of module ZIDODUVA "
                                          "at address ([0-9A-F]{4}):([0-9A-F]{4})")))
      << report;
  EXPECT_EQ(std::stoul(parts[1]), here.line());
  EXPECT_EQ(std::stoul(parts[3], nullptr, 16), here.line());
  EXPECT_EQ(failureReport({5, here}), report);

  std::string other = failureReport({5, StepPlace::current()});
  EXPECT_NE(other, report);
  EXPECT_EQ(other.substr(0, 18), "Error 05 occurred ");
}

TEST(FailureReport, UnknownCodesAreUnprintable) {
  StepPlace here = StepPlace::current();
  std::string tail = failureReport({53, here}).substr(std::string("Error 53 occurred").size());
  for (int unknown : {0, 1, 8, 60, 77, 255})
    EXPECT_EQ(failureReport({unknown, here}), "Unprintable error" + tail) << unknown;
  for (int known : {2, 27, 76})
    EXPECT_EQ(failureReport({known, here}).substr(0, 9),
              "Error " + std::to_string(known / 10) + std::to_string(known % 10) + " ");
}

}  // namespace
}  // namespace zd
