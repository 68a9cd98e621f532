#pragma once
// Text helpers. A text is a string of code page 437 bytes; positions count from 1.
// Arguments outside a helper's domain (a negative length, a start below 1) fail with code 5.

#include <string>
#include <string_view>

namespace zd {

using Text = std::string;

Text leftPart(std::string_view text, int n);
// At most n characters from position start; "" when start is beyond the end.
Text middlePart(std::string_view text, int start, int n = 32767);
// Replaces characters of target from start with the first characters of source, as many as the
// smallest of n, the source's length and the rest of target; target keeps its length.
void overwrite(Text& target, int start, int n, std::string_view source);
// Position of the first occurrence of pattern; 0 when absent or text is empty; 1 for an empty
// pattern in a non-empty text.
int find(std::string_view text, std::string_view pattern);
// Case is ASCII case only (a-z, A-Z), the one rule for texts, DOS names and settings alike.
char upperCase(char c);
Text upperCase(std::string_view text);
Text lowerCase(std::string_view text);
bool sameIgnoringCase(std::string_view a, std::string_view b);
Text trimLeft(std::string_view text);  // blanks (code 32) only
Text trimRight(std::string_view text);
Text trim(std::string_view text);
// Byte-wise as unsigned codes; a prefix is smaller. Negative, zero or positive.
int compareText(std::string_view a, std::string_view b);

}  // namespace zd
