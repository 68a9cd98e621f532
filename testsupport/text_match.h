#pragma once
// Regular expressions (ECMAScript grammar) over test output, compiled in one file of the test
// support: <regex> costs every file that includes it seconds of compile time in every build.

#include <optional>
#include <string>
#include <vector>

namespace zd::test {

// The groups of a match of the whole text (the whole text first), or nothing.
std::optional<std::vector<std::string>> wholeMatch(const std::string& text,
                                                   const std::string& pattern);

bool containsMatch(const std::string& text, const std::string& pattern);

// The groups of every match in the text, in order, each with the whole match first.
std::vector<std::vector<std::string>> everyMatch(const std::string& text,
                                                 const std::string& pattern);

}  // namespace zd::test
