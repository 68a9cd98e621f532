#pragma once
// Number forms and conversions of the dialogue.
//
// Whole numbers are 16-bit signed, decimal numbers single precision. The text form of a number
// is its sign position (blank or "-") and at most 7 significant digits taken from the number's
// exact binary value; the print form adds one blank.

#include <cstdint>
#include <string_view>

#include "model/text.h"

namespace zd {

Text textForm(int16_t value);
Text textForm(float value);
Text printForm(int16_t value);
Text printForm(float value);

// Nearest whole number, a value exactly halfway going to the even neighbour. A result outside
// -32768 to 32767 fails with code 6.
int16_t roundToWhole(double value);

// The numeric field "##.#" of the width confirmation: the value rounded half up (from its exact
// binary value) to one decimal, right-aligned in 4 characters; "%" and as many places as needed
// when it does not fit.
Text formatWidthField(float value);

// Value of a text: the number at the start of the text; reading stops at the first character
// that cannot continue it, and a text with no number at its start is 0. Never fails.
double valueOfText(std::string_view text);

// Conversion of a typed line by the question-mark input.
enum class ValueKind { whole, decimal, text };
enum class Conversion { ok, notReadable, outOfRange };

struct Converted {
  Conversion outcome = Conversion::ok;
  int16_t whole = 0;  // whole kind
  float decimal = 0;  // decimal kind
  Text text;          // text kind
  // The line was empty or held only blanks: a question whose default differs from 0 or ""
  // keeps its default then.
  bool blank = false;
};

Converted convertLine(std::string_view line, ValueKind kind);

}  // namespace zd
