#pragma once
// Code page 437 glyphs.

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// The Unicode character shown for a code page 437 code (17 is U+25C4, 196 U+2500, ...).
char32_t cp437ToUnicode(uint8_t code);
// The code page 437 code whose glyph is this Unicode character (128 to 255 for non-ASCII ones).
std::optional<uint8_t> unicodeToCp437(char32_t ch);
// One ASCII character shown in place of a code outside 32 to 126 where no UTF-8 locale is.
char cp437AsciiStandIn(uint8_t code);
// Appends the UTF-8 form of a code's glyph.
void appendUtf8(std::string& out, uint8_t code);

}  // namespace zd
