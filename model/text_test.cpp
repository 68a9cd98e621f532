/*
 * Pins the edges of the text helpers: positions counted from 1, parts cut to what exists, and
 * bytes above 127 handled as code page characters. Bad arguments are checked through failureCode,
 * which turns a thrown Failure into a number that can be compared.
 */
#include "model/text.h"

#include <gtest/gtest.h>

#include "model/failure.h"

namespace zd {
namespace {

// Gives 0 when the step throws nothing, so a missing failure shows up as an unequal code. Other
// exceptions pass through.
int failureCode(auto&& step) {
  try {
    step();
  } catch (const Failure& f) {
    return f.code;
  }
  return 0;
}

TEST(TextParts, TakeWhatFitsAndNoMore) {
  EXPECT_EQ(leftPart("HPLJ", 2), "HP");
  EXPECT_EQ(leftPart("HP", 5), "HP");
  EXPECT_EQ(leftPart("HP", 0), "");
  EXPECT_EQ(middlePart("FX Epson", 4), "Epson");
  EXPECT_EQ(middlePart("FX Epson", 4, 2), "Ep");
  EXPECT_EQ(middlePart("FX", 3), "");
  EXPECT_EQ(middlePart("FX", 99, 1), "");
}

TEST(TextParts, OverwriteKeepsTheTargetLength) {
  Text t = "KVPR  AB.OVR";
  // Here n is the smallest limit, so only "12" is taken. In the next calls the source's length, an
  // empty source and a start past the end decide in turn.
  overwrite(t, 5, 2, "12345");
  EXPECT_EQ(t, "KVPR12AB.OVR");
  overwrite(t, 10, 5, "XYZ");
  EXPECT_EQ(t, "KVPR12AB.XYZ");
  overwrite(t, 1, 9, "");
  EXPECT_EQ(t, "KVPR12AB.XYZ");
  overwrite(t, 20, 1, "Q");
  EXPECT_EQ(t, "KVPR12AB.XYZ");
}

TEST(TextParts, ArgumentsOutsideTheDomainFailWithCode5) {
  Text t = "abc";
  EXPECT_EQ(failureCode([] { leftPart("abc", -1); }), code::badArgument);
  EXPECT_EQ(failureCode([] { middlePart("abc", 0); }), code::badArgument);
  EXPECT_EQ(failureCode([] { middlePart("abc", 1, -1); }), code::badArgument);
  EXPECT_EQ(failureCode([&] { overwrite(t, 0, 1, "x"); }), code::badArgument);
  // The start is refused before anything is written.
  EXPECT_EQ(t, "abc");
}

TEST(TextSearch, FindCountsFromOne) {
  EXPECT_EQ(find("C:\\DOS\\COMMAND.COM", "COMMAND"), 8);
  EXPECT_EQ(find("abc", "x"), 0);
  EXPECT_EQ(find("", "x"), 0);
  EXPECT_EQ(find("", ""), 0);
  EXPECT_EQ(find("abc", ""), 1);
  EXPECT_EQ(find("ab", "abc"), 0);
}

TEST(TextCase, OnlyAsciiLettersChangeCase) {
  EXPECT_EQ(upperCase("drive c: \x84\x81{}`@"), "DRIVE C: \x84\x81{}`@");
  EXPECT_EQ(lowerCase("HERCULES \x8E\x9A[]@`"), "hercules \x8E\x9A[]@`");
  EXPECT_TRUE(sameIgnoringCase("kv.Def", "KV.DEF"));
  EXPECT_FALSE(sameIgnoringCase("\x84", "\x8E"));  // code page letters keep their case
  EXPECT_FALSE(sameIgnoringCase("KV", "KV.DEF"));
}

TEST(TextTrim, OnlyCode32IsABlank) {
  EXPECT_EQ(trimLeft("  \ta "), "\ta ");
  EXPECT_EQ(trimRight(" a\t  "), " a\t");
  EXPECT_EQ(trim("  a b  "), "a b");
  EXPECT_EQ(trim("   "), "");
}

TEST(TextCompare, BytewiseUnsignedAndPrefixIsSmaller) {
  // The first bytes decide: '1' is 49 and '8' is 56, so "136" sorts below "80" although the number
  // is larger.
  EXPECT_LT(compareText("136", "80"), 0);
  EXPECT_LT(compareText("", "a"), 0);
  EXPECT_LT(compareText("", " "), 0);
  EXPECT_EQ(compareText("", ""), 0);
  EXPECT_LT(compareText("FX", "FX80"), 0);
  EXPECT_GT(compareText("\xE9", "z"), 0);  // 233 above 122, not a negative char
  EXPECT_EQ(compareText("HP", "HP"), 0);
}

}  // namespace
}  // namespace zd
