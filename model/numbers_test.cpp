/*
 * Pins number formatting, rounding and parsing at the values where a rule switches, mostly through
 * tables of input and exact expected result. The parsing checks approach one scanner from two
 * sides: valueOfText ignores whatever follows the number, while convertLine rejects it and also
 * applies range limits. Failure messages carry the input, so a broken table row can be found
 * without a debugger. The cases keep no shared state and can run in any order.
 */
#include "model/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "model/failure.h"

namespace zd {
namespace {

// The value is already rounded to single precision, and the expected text follows from that binary
// value: 8.45f lies slightly below 8.45.
struct FormCase {
  float value;
  const char* text;
};

// Plain notation needs the last digit's power of ten to be at least -7. So .0001234 (1234 times 10
// to the -7) stays plain, while 0.00012345 would need -8 and switches to an exponent.
TEST(NumberForms, DecimalTextForm) {
  const FormCase cases[] = {
      {8.5f, " 8.5"},
      {13.6f, " 13.6"},
      {0.5f, " .5"},
      {-0.25f, "-.25"},
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {22.0f, " 22"},
      {-5.0f, "-5"},
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {1e7f, " 1E+07"},
      {0.0001234f, " .0001234"},
      {0.00012345f, " 1.2345E-04"},
      {1234568.5f, " 1234569"},  // an exact tie goes up, not to the even digit
      {9999999.5f, " 1E+07"},    // the carry runs through all digits
      {0.1f, " .1"},
      {1.0f / 3.0f, " .3333333"},
      {-2.0f / 3.0f, "-.6666667"},
      {100.0f, " 100"},
      {1e-7f, " .0000001"},
      {1.5e-7f, " 1.5E-07"},
      {3.4028235e38f, " 3.402823E+38"},
      {1e-45f, " 1.401298E-45"},
      {150000.5f, " 150000.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textForm(c.value), c.text) << c.value;
    EXPECT_EQ(printForm(c.value), std::string(c.text) + " ") << c.value;
  }
}

TEST(NumberForms, WholeTextForm) {
  EXPECT_EQ(textForm(int16_t{22}), " 22");
  EXPECT_EQ(printForm(int16_t{22}), " 22 ");
  EXPECT_EQ(textForm(int16_t{-5}), "-5");
  EXPECT_EQ(textForm(int16_t{0}), " 0");
  // The lowest value has no positive 16-bit counterpart, so textForm must widen it before
  // negating.
  EXPECT_EQ(textForm(int16_t{-32768}), "-32768");
  EXPECT_EQ(textForm(int16_t{32767}), " 32767");
}

// The limits apply after rounding: -32768.5 goes to the even -32768 and passes. The last case
// catches an implementation that adds 0.5 and takes the floor, because that sum already rounds to
// 1.
TEST(RoundToWhole, HalvesGoToTheEvenNeighbour) {
  const std::pair<double, int> cases[] = {
      {2.5, 2}, {3.5, 4},         {-2.5, -2},         {-3.5, -4},
      {2.6, 3}, {2.4, 2},         {-0.5, 0},          {0.5, 0},
      {1.5, 2}, {32767.4, 32767}, {-32768.5, -32768}, {0.49999999999999994, 0}};
  for (auto [value, whole] : cases) EXPECT_EQ(roundToWhole(value), whole) << value;
}

TEST(RoundToWhole, OutsideSixteenBitsFailsWithCode6) {
  // NaN fails as well, since it compares false with both bounds and the range check is negated.
  for (double v : {32767.5, -32768.6, 1e10, HUGE_VAL, -HUGE_VAL, double{NAN}}) {
    try {
      roundToWhole(v);
      ADD_FAILURE() << v;
    } catch (const Failure& f) {
      EXPECT_EQ(f.code, code::overflow) << v;
    }
  }
}

// 7.25 is an exact tie (72.5 tenths) and goes up to 7.3, while 8.45f is just under 84.5 tenths and
// stays 8.4. 99.96 becomes 100.0, five characters, hence the "%". A value that rounds to zero
// loses its minus sign.
TEST(WidthField, RoundsTheExactValueHalfUp) {
  const FormCase cases[] = {
      {8.5f, " 8.5"},     {13.6f, "13.6"},
      {4.0f, " 4.0"},     {8.45f, " 8.4"},
      {7.25f, " 7.3"},    {99.96f, "%100.0"},
      {100.0f, "%100.0"}, {99.94f, "99.9"},
      {-5.0f, "-5.0"},    {-12.5f, "%-12.5"},
      {0.0f, " 0.0"},     {0.5f, " 0.5"},
      {-0.04f, " 0.0"},   {1e20f, "%100000002004087734272.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatWidthField(c.value), c.text) << c.value;
}

// Blanks between digits are skipped, so "1 2" reads as 12. "1.5d-1" becomes 15 times 10 to the -2,
// an exponent letter without digits counts as exponent 0, and &HFFFF is taken as a 16-bit pattern,
// 65535 - 65536 = -1.
TEST(ValueOfText, ReadsTheNumberAtTheStart) {
  const std::pair<const char*, double> cases[] = {
      {"12abc", 12},  {" 8.5", 8.5},      {"1,5", 1},
      {"abc", 0},     {"&H1F", 31},       {"", 0},
      {"6.5%", 6.5},  {"7x", 7},          {"x5", 0},
      {"  1 2", 12},  {"-1", -1},         {"+3", 3},
      {"1.5E2", 150}, {"1.5d-1", 0.15},   {"2e", 2},
      {"&HFFFF", -1}, {"&H8000", -32768}, {"&H10000", 65536},
      {"&O17", 15},   {"&17", 15},        {"&h7fff", 32767},
      {"&8", 0},      {".5", 0.5},        {"-.25", -0.25},
      {"1.2.3", 1.2}, {"\t\r\n7", 7},     {"-", 0},
      {".", 0},       {"E5", 0},          {"1e400", HUGE_VAL},
      {"1e-400", 0},  {"00012", 12},      {"12 %3", 12},
  };
  for (auto [text, value] : cases) EXPECT_EQ(valueOfText(text), value) << '"' << text << '"';
}

// The printer menu takes a typed line's value rounded to the nearest whole number.
TEST(ValueOfText, PrinterAnswers) {
  const std::pair<const char*, int> cases[] = {
      {"", 0},   {"   ", 0}, {"0", 0},   {"23", 23}, {"-1", -1},   {"abc", 0}, {"x5", 0},
      {"7x", 7}, {"6.4", 6}, {"6.5", 6}, {"7.5", 8}, {"22.5", 22}, {"0.5", 0}, {"0.6", 1},
  };
  for (auto [text, whole] : cases) EXPECT_EQ(roundToWhole(valueOfText(text)), whole) << text;
}

TEST(ValueOfText, TotalOnEveryByteAndLength) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  // The first byte is 0, neither blank nor part of a number, so scanning ends there with nothing
  // found.
  EXPECT_EQ(valueOfText(all), 0);
  std::string longDigits(100000, '9');
  EXPECT_EQ(valueOfText(longDigits), HUGE_VAL);
  // Radix digits accumulate in a double, which runs to infinity instead of wrapping.
  EXPECT_EQ(valueOfText("&H" + std::string(400, 'F')), HUGE_VAL);
  EXPECT_EQ(valueOfText("1E" + std::string(400, '9')), HUGE_VAL);
  // One significant digit with power -5001: the sum is negative, so the out-of-range result
  // becomes 0, not infinity.
  EXPECT_EQ(valueOfText("." + std::string(5000, '0') + "1"), 0);
  EXPECT_EQ(convertLine(all, ValueKind::whole).outcome, Conversion::notReadable);
  // Here the unquoted comma among the bytes makes the line unreadable.
  EXPECT_EQ(convertLine(all, ValueKind::text).outcome, Conversion::notReadable);
}

// The value is compared only when the outcome is ok; the 0 in other rows is a filler.
struct LineCase {
  const char* line;
  Conversion outcome;
  double value;
};

// A "%" or "&" suffix rules out a point or exponent even when the value is whole, so "5.0%" is out
// of range. In "5%%" the second sign is left over, which makes the line unreadable.
TEST(ConvertLine, WholeKind) {
  constexpr auto ok = Conversion::ok;
  constexpr auto bad = Conversion::notReadable;
  constexpr auto range = Conversion::outOfRange;
  const LineCase cases[] = {
      {"", ok, 0},           {"   ", ok, 0},
      {"  7  ", ok, 7},      {"2.6", ok, 3},
      {"2.5", ok, 2},        {"3.5", ok, 4},
      {"-2.5", ok, -2},      {"1 2", ok, 12},
      {"7,8", bad, 0},       {"abc", bad, 0},
      {"12x", bad, 0},       {"1,5", bad, 0},
      {"-", bad, 0},         {"99999", range, 0},
      {"32767", ok, 32767},  {"-32768", ok, -32768},
      {"32767.5", range, 0}, {"-32768.5", ok, -32768},
      {"1e3", ok, 1000},     {"5%", ok, 5},
      {"5.0%", range, 0},    {"5e0%", range, 0},
      {"5&", ok, 5},         {"5.5&", range, 0},
      {"5!", ok, 5},         {"5#", ok, 5},
      {"5%%", bad, 0},       {"&HFFFF", ok, -1},
      {"&H10000", range, 0}, {"&O777777", range, 0},
      {"&HFFFF%", ok, -1},   {"1e400", range, 0},
      {"\t9\r", ok, 9},      {"9 x", bad, 0},
  };
  for (const auto& c : cases) {
    Converted r = convertLine(c.line, ValueKind::whole);
    EXPECT_EQ(r.outcome, c.outcome) << '"' << c.line << '"';
    if (c.outcome == ok) {
      EXPECT_EQ(r.whole, c.value) << '"' << c.line << '"';
    }
  }
}

// The suffix limits hold for this kind too: 70000 fits a single but not "%". Too small a value
// becomes 0 and is accepted, whereas too large a one is out of range.
TEST(ConvertLine, DecimalKind) {
  constexpr auto ok = Conversion::ok;
  constexpr auto range = Conversion::outOfRange;
  const LineCase cases[] = {
      {"", ok, 0},
      {"8.45", ok, 8.45f},
      {"99999", ok, 99999},
      {"70000%", range, 0},
      {"70000&", ok, 70000},
      {"3000000000&", range, 0},
      {"3000000000", ok, 3e9f},
      {"3.4028235e38", ok, 3.4028235e38f},
      {"3.5e38", range, 0},
      {"-1e39", range, 0},
      {"1e-50", ok, 0},
      {"&H8000", ok, -32768},
      {"1,5", Conversion::notReadable, 0},
  };
  for (const auto& c : cases) {
    Converted r = convertLine(c.line, ValueKind::decimal);
    EXPECT_EQ(r.outcome, c.outcome) << '"' << c.line << '"';
    if (c.outcome == ok) {
      EXPECT_EQ(r.decimal, static_cast<float>(c.value)) << '"' << c.line << '"';
    }
  }
}

// Quotes protect commas and blanks, and a missing closing quote takes the rest of the line
// unchanged. Without quotes, trailing blanks go but a trailing tab stays.
TEST(ConvertLine, TextKind) {
  const std::pair<const char*, const char*> readable[] = {
      {"", ""},
      {"  b  ", "b"},
      {"\"a,b\"", "a,b"},
      {"  \"a,b\"  ", "a,b"},
      {"\"open, to the end ", "open, to the end "},
      {"\t\nc:\\dos", "c:\\dos"},
      {"x\t", "x\t"},
      {"\"\"", ""},
  };
  for (auto [line, text] : readable) {
    Converted r = convertLine(line, ValueKind::text);
    EXPECT_EQ(r.outcome, Conversion::ok) << line;
    EXPECT_EQ(r.text, text) << line;
  }
  for (const char* line : {"a,b", "\"a\"b", ",", "\"a\" ,"}) {
    EXPECT_EQ(convertLine(line, ValueKind::text).outcome, Conversion::notReadable) << line;
  }
}

}  // namespace
}  // namespace zd

namespace zd {
namespace {

// For the numeric kinds an empty line and "0" both convert to 0 with outcome ok, so only this flag
// separates them.
TEST(ConvertLine, TellsABlankLineFromATypedZero) {
  for (auto kind : {ValueKind::whole, ValueKind::decimal, ValueKind::text}) {
    EXPECT_TRUE(convertLine("", kind).blank);
    EXPECT_TRUE(convertLine(" \t ", kind).blank);
    EXPECT_FALSE(convertLine("0", kind).blank);
    EXPECT_FALSE(convertLine(" 0 ", kind).blank);
  }
}

}  // namespace
}  // namespace zd
