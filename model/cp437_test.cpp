/*
 * Checks the code page 437 conversions in both directions, the plain ASCII substitutes and the
 * UTF-8 output. The directions are not full mirrors of each other: codes 128 to 255 survive the
 * round trip, but the pictures shown for control codes have no way back.
 */
#include "model/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace zd {
namespace {

TEST(Cp437, GlyphsOfTheCodesTheDialogueShows) {
  EXPECT_EQ(cp437ToUnicode(17), U'\u25C4');
  EXPECT_EQ(cp437ToUnicode(196), U'\u2500');
  EXPECT_EQ(cp437ToUnicode(217), U'\u2518');
  EXPECT_EQ(cp437ToUnicode(1), U'\u263A');
  EXPECT_EQ(cp437ToUnicode(127), U'\u2302');
  EXPECT_EQ(cp437ToUnicode(130), U'\u00E9');
  EXPECT_EQ(cp437ToUnicode(225), U'\u00DF');
  EXPECT_EQ(cp437ToUnicode(255), U'\u00A0');
  // The loop stops before 127, whose glyph is the house checked above and not the ASCII control
  // character.
  for (int code = 32; code < 127; ++code) EXPECT_EQ(cp437ToUnicode(uint8_t(code)), char32_t(code));
}

TEST(Cp437, ReverseLookupInvertsTheUpperHalf) {
  std::set<char32_t> seen;
  for (int code = 128; code < 256; ++code) {
    char32_t ch = cp437ToUnicode(uint8_t(code));
    // The insert fails on a repeated glyph. Two codes sharing one glyph would leave the reverse
    // lookup unable to return both.
    EXPECT_TRUE(seen.insert(ch).second) << code;
    EXPECT_EQ(unicodeToCp437(ch), code);
  }
  EXPECT_EQ(unicodeToCp437(U'a'), 'a');
  EXPECT_EQ(unicodeToCp437(U'\u263A'), std::nullopt);  // pictures of control codes
  EXPECT_EQ(unicodeToCp437(U'\u20AC'), std::nullopt);
  // This character lies above U+FFFF, so a lookup that cut its argument to 16 bits could be caught
  // here.
  EXPECT_EQ(unicodeToCp437(U'\U0001F600'), std::nullopt);
}

TEST(Cp437, AsciiStandInsKeepOneColumnEach) {
  std::string enter;
  // Codes 17, 196 and 217 together draw the Enter key's arrow; one character for each keeps its
  // width at three columns.
  for (int code : {17, 196, 217}) enter += cp437AsciiStandIn(uint8_t(code));
  EXPECT_EQ(enter, "<-+");
  EXPECT_EQ(cp437AsciiStandIn(16), '>');
  EXPECT_EQ(cp437AsciiStandIn(30), '^');
  EXPECT_EQ(cp437AsciiStandIn(31), 'v');
  EXPECT_EQ(cp437AsciiStandIn(179), '|');
  EXPECT_EQ(cp437AsciiStandIn(186), '|');
  EXPECT_EQ(cp437AsciiStandIn(205), '-');
  EXPECT_EQ(cp437AsciiStandIn(201), '+');
  EXPECT_EQ(cp437AsciiStandIn(197), '+');
  EXPECT_EQ(cp437AsciiStandIn(130), 'e');
  EXPECT_EQ(cp437AsciiStandIn(142), 'A');
  EXPECT_EQ(cp437AsciiStandIn(165), 'N');
  EXPECT_EQ(cp437AsciiStandIn(1), '?');
  EXPECT_EQ(cp437AsciiStandIn(219), '?');
  EXPECT_EQ(cp437AsciiStandIn(227), '?');
  EXPECT_EQ(cp437AsciiStandIn('A'), 'A');
  // Every code, control codes included, must give a printable character, or a terminal could act
  // on it instead of showing it.
  for (int code = 0; code < 256; ++code) {
    char c = cp437AsciiStandIn(uint8_t(code));
    EXPECT_TRUE(c >= 32 && c <= 126) << code;
  }
}

TEST(Cp437, AppendsUtf8) {
  std::string out;
  // Code 0 comes out as a blank, hence the space that ends the expected text.
  for (int code : {65, 17, 196, 217, 130, 0}) appendUtf8(out, uint8_t(code));
  EXPECT_EQ(out, "A\u25C4\u2500\u2518\u00E9 ");
}

}  // namespace
}  // namespace zd
