#pragma once
// Floating-point <charconv> conversions for every standard library the program is built with:
// the library's own where it has them, otherwise a fallback here that gives the same characters.
// Both are locale-independent.

#include <charconv>

namespace zd {

// std::to_chars(first, last, value, format, precision) for chars_format::scientific and
// chars_format::fixed.
std::to_chars_result floatToChars(char* first, char* last, double value, std::chars_format format,
                                  int precision);

// std::from_chars(first, last, value) for a plain decimal number: an optional "-", digits with
// an optional point, an optional exponent ("e" or "E", optional sign, digits). On
// result_out_of_range the value is left as it was.
std::from_chars_result floatFromChars(const char* first, const char* last, double& value);

// The fallbacks themselves, built everywhere so that they can be held against the library's
// conversions where it has them. The fallback of floatFromChars takes only the plain decimal
// form above (no "inf", "nan" or hexadecimal).
std::to_chars_result fallbackFloatToChars(char* first, char* last, double value,
                                          std::chars_format format, int precision);
std::from_chars_result fallbackFloatFromChars(const char* first, const char* last, double& value);

}  // namespace zd
