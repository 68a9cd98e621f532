/*
 * Holds number formatting and reading to fixed texts and exact values, ties, range ends and the
 * numeric locale included. Two helpers, toText and parse, hide the buffers and pick the public
 * conversion or the fallback by a flag. The tables go through the public functions, while the last
 * test, built only where the library has the conversions, sets the fallback against them over
 * pseudo-random bit patterns.
 */
#include "model/float_chars.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <system_error>
#include <version>

namespace zd {
namespace {

// The conversion writes no terminator, so the string is built from the range up to res.ptr. A
// failed conversion is reported but still returns a text, which the caller's comparison then sees
// too.
std::string toText(double value, std::chars_format format, int precision, bool fallback = false) {
  char buf[1200];
  auto res = fallback ? fallbackFloatToChars(buf, buf + sizeof buf, value, format, precision)
                      : floatToChars(buf, buf + sizeof buf, value, format, precision);
  EXPECT_EQ(res.ec, std::errc{});
  return std::string(buf, res.ptr);
}

struct Parsed {
  std::errc ec;
  size_t used;
  double value;
};

// Starts value at -1, which no successful row of the table below expects, so a failed read that
// touched it shows up.
Parsed parse(const std::string& text, bool fallback = false) {
  double value = -1;
  const char* end = text.data() + text.size();
  auto res = fallback ? fallbackFloatFromChars(text.data(), end, value)
                      : floatFromChars(text.data(), end, value);
  return {res.ec, static_cast<size_t>(res.ptr - text.data()), value};
}

// These run on every build, so that a library without the conversions is held to the same
// characters as one with them.
TEST(FloatChars, ScientificAndFixedForms) {
  struct Case {
    double value;
    std::chars_format format;
    int precision;
    const char* text;
  };
  constexpr auto sci = std::chars_format::scientific;
  constexpr auto fix = std::chars_format::fixed;
  // In fixed form ties go to the even digit as well: 2.5 gives 2 but 3.5 gives 4, and 0.75 to one
  // place gives 0.8. A carry may lengthen the number, as 99.96 becomes 100.0.
  const Case cases[] = {
      {0.1f, sci, 30, "1.000000014901161193847656250000e-01"},
      {1.0, sci, 0, "1e+00"},
      {0.0, sci, 3, "0.000e+00"},
      {-0.0, sci, 2, "-0.00e+00"},
      {123456.0, sci, 2, "1.23e+05"},
      {125.0, sci, 1, "1.2e+02"},  // an exact tie goes to the even digit
      {135.0, sci, 1, "1.4e+02"},
      {9.96, sci, 1, "1.0e+01"},  // the carry moves the point
      {1e100, sci, 5, "1.00000e+100"},
      {5e-324, sci, 3, "4.941e-324"},
      {DBL_MAX, sci, 16, "1.7976931348623157e+308"},
      {FLT_MAX, fix, 0, "340282346638528859811704183484516925440"},
      {0x1p23, fix, 0, "8388608"},
      {2.5, fix, 0, "2"},
      {3.5, fix, 0, "4"},
      {0.5, fix, 0, "0"},
      {0.75, fix, 1, "0.8"},
      {1.0 / 3, fix, 3, "0.333"},
      {99.96, fix, 1, "100.0"},
      {-7.0, fix, 2, "-7.00"},
      {1e-5, fix, 2, "0.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(toText(c.value, c.format, c.precision), c.text) << c.text;
}

TEST(FloatChars, ExpansionOfEverySingleIsExact) {
  // The exact value of the single just below 1e-7, digit for digit, then zeros: 120 places
  // show every single whole.
  std::string text = toText(std::nextafter(1e-7f, 0.0f), std::chars_format::scientific, 120);
  size_t e = text.find('e');
  ASSERT_NE(e, std::string::npos);
  EXPECT_EQ(text.substr(e), "e-08");
  // The search for the last nonzero digit starts before the "e", as the 8 of the exponent would
  // match otherwise. 37 places remain, so the other 83 of the 120 must be zeros.
  EXPECT_EQ(text.substr(0, text.find_last_not_of('0', e - 1) + 1),
            "9.9999994063182384707033634185791015625");
}

TEST(FloatChars, TooSmallBufferIsRefused) {
  // One byte short of the five digits of 12345.
  char buf[4];
  for (bool fallback : {false, true}) {
    auto res =
        fallback ? fallbackFloatToChars(buf, buf + sizeof buf, 12345.0, std::chars_format::fixed, 0)
                 : floatToChars(buf, buf + sizeof buf, 12345.0, std::chars_format::fixed, 0);
    EXPECT_EQ(res.ec, std::errc::value_too_large);
    EXPECT_EQ(res.ptr, buf + sizeof buf);
  }
}

TEST(FloatChars, DecimalNumbersAreReadCorrectlyRounded) {
  struct Case {
    const char* text;
    std::errc ec;
    // Characters consumed: the whole number even when it is out of range, 0 when there is no
    // number.
    size_t used;
    double value;  // -1: left as it was
  };
  const std::errc ok{};
  const std::errc range = std::errc::result_out_of_range;
  // 9007199254740993 is 2^53 + 1, halfway between two doubles; the row after it adds a 1 fifteen
  // places past the point, which must tip the result up to ...994, so no digit may be ignored.
  // 2e-324 is less than half the smallest subnormal and is out of range, while 4e-324 rounds up to
  // it.
  const Case cases[] = {
      {"8.5", ok, 3, 8.5},
      {"-0.25", ok, 5, -0.25},
      {"136e-1", ok, 6, 13.6},
      {"1E2", ok, 3, 100},
      {"1e", ok, 1, 1},  // an exponent without digits is not part of the number
      {"1e+x", ok, 1, 1},
      {".5", ok, 2, 0.5},
      {"5.", ok, 2, 5},
      {"2.5.3", ok, 3, 2.5},
      {"0e999999", ok, 8, 0},
      {"9007199254740993", ok, 16, 9007199254740992.0},  // a tie, to the even neighbour
      {"9007199254740993000000000000001e-15", ok, 35, 9007199254740994.0},
      {"2.2250738585072011e-308", ok, 23, 2.2250738585072009e-308},
      {"1e-310", ok, 6, 1e-310},
      {"4e-324", ok, 6, 5e-324},
      {"2e-324", range, 6, -1},
      {"1e400", range, 5, -1},
      {"17976931348623159e292", range, 21, -1},
      {"17976931348623158e292", ok, 21, DBL_MAX},
      {"1e99999999999999999999", range, 22, -1},
      {"-", std::errc::invalid_argument, 0, -1},
      {"e5", std::errc::invalid_argument, 0, -1},
      {".", std::errc::invalid_argument, 0, -1},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(p.ec, c.ec) << c.text;
    EXPECT_EQ(p.used, c.used) << c.text;
    EXPECT_EQ(p.value, c.value) << c.text;
  }
}

TEST(FloatChars, ReadingIgnoresTheLocalesDecimalComma) {
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, because later setlocale calls may overwrite the string returned.
  std::string saved = before != nullptr ? before : "C";
  bool comma = false;
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name) != nullptr &&
        std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
      comma = true;
      break;
    }
  // Read while the comma is in force, but checked only after the locale is restored, so that
  // neither the skip nor a failure leaves it changed for other tests.
  Parsed fallback = parse("13.6", true);
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma installed";
  // A reader that followed the locale would stop at the point, with 2 characters used and the
  // value 13.
  EXPECT_EQ(fallback.used, 4u);
  EXPECT_EQ(fallback.value, 13.6);
}

#if defined(__cpp_lib_to_chars)
// Where the library has the conversions, the fallback gives the very same results over a sweep
// of values: every single's complete expansion, and rounding at every place.
TEST(FloatChars, FallbackMatchesTheLibrary) {
  // NOLINTNEXTLINE(bugprone-random-generator-seed): a fixed sweep, the same on every run
  std::mt19937_64 random(20261225);
  // Default distributions span the whole range of their type, so every sign, exponent and fraction
  // pattern can come up.
  std::uniform_int_distribution<uint32_t> singles;
  std::uniform_int_distribution<uint64_t> doubles;
  for (int i = 0; i < 4000; ++i) {
    uint32_t singleBits = singles(random);
    float single;
    std::memcpy(&single, &singleBits, sizeof single);
    uint64_t doubleBits = doubles(random);
    double value;
    std::memcpy(&value, &doubleBits, sizeof value);
    for (double v : {static_cast<double>(single), value}) {
      // NaN and infinity have no plain decimal form for the fallback to read back.
      if (!std::isfinite(v)) continue;
      // Runs through 0 to 39 places, each a hundred times in the 4000 rounds.
      int precision = i % 40;
      for (auto format : {std::chars_format::scientific, std::chars_format::fixed}) {
        // Larger values are compared in scientific form only.
        if (format == std::chars_format::fixed && std::fabs(v) > 1e30) continue;
        ASSERT_EQ(toText(v, format, precision, true), toText(v, format, precision)) << v;
      }
      ASSERT_EQ(toText(v, std::chars_format::scientific, 120, true),
                toText(v, std::chars_format::scientific, 120));
      // Back again from a short and from a complete form.
      for (int digits : {precision, 120}) {
        // Both readers get the same text. A short one may round out of range, as 1.7e308 without
        // decimals becomes 2e+308; then both must report that and leave -1.
        std::string text = toText(v, std::chars_format::scientific, digits);
        Parsed mine = parse(text, true);
        Parsed library = parse(text);
        ASSERT_EQ(mine.ec, library.ec) << text;
        ASSERT_EQ(mine.used, library.used) << text;
        ASSERT_EQ(mine.value, library.value) << text;
      }
    }
  }
}
#endif

}  // namespace
}  // namespace zd
