/*
 * Implements the text helpers on plain bytes, with no use of the locale. Positions counted from 1
 * become offsets from 0 once the argument checks have passed, and those checks come first so that
 * a refused call leaves its target untouched. Apart from overwrite, which edits in place, the
 * helpers return new values.
 */
#include "model/text.h"

#include <algorithm>

#include "model/failure.h"

namespace zd {

namespace {

// Lengths and positions arrive as int because the dialogue computes them; the domain checks
// stand here once so every helper reports a bad argument the same way.
void requireLength(int n) {
  if (n < 0) fail(code::badArgument, step::textArgument);
}

void requireStart(int start) {
  if (start < 1) fail(code::badArgument, step::textArgument);
}

}  // namespace

Text leftPart(std::string_view text, int n) {
  requireLength(n);
  return Text(text.substr(0, static_cast<size_t>(n)));
}

Text middlePart(std::string_view text, int start, int n) {
  requireStart(start);
  requireLength(n);
  // Relies on requireStart: a start of 0 would wrap to the largest size_t here.
  size_t from = static_cast<size_t>(start) - 1;
  // substr throws when the offset is past the end, so a far start is answered with an empty text
  // first.
  if (from >= text.size()) return Text();
  return Text(text.substr(from, static_cast<size_t>(n)));
}

void overwrite(Text& target, int start, int n, std::string_view source) {
  requireStart(start);
  requireLength(n);
  size_t from = static_cast<size_t>(start) - 1;
  if (from >= target.size()) return;
  // The check above keeps the subtraction from wrapping. With 12 characters in target, start 10, n
  // 5 and a source of 3, count is min(5, 3, 3) = 3.
  size_t count = std::min({static_cast<size_t>(n), source.size(), target.size() - from});
  target.replace(from, count, source.substr(0, count));
}

int find(std::string_view text, std::string_view pattern) {
  // Without this, an empty pattern would be found at offset 0 of an empty text and reported as 1.
  if (text.empty()) return 0;
  size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

Text upperCase(std::string_view text) {
  Text result(text);
  for (char& c : result) c = upperCase(c);
  return result;
}

Text lowerCase(std::string_view text) {
  Text result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperCase(a[i]) != upperCase(b[i])) return false;
  return true;
}

Text trimLeft(std::string_view text) {
  size_t at = text.find_first_not_of(' ');
  return at == std::string_view::npos ? Text() : Text(text.substr(at));
}

Text trimRight(std::string_view text) {
  size_t at = text.find_last_not_of(' ');
  return at == std::string_view::npos ? Text() : Text(text.substr(0, at + 1));
}

Text trim(std::string_view text) {
  return trimLeft(trimRight(text));
}

int compareText(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    // Where char is signed, code 0xE9 would be negative and sort below 'z'.
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace zd
