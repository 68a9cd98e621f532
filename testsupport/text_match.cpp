/*
 * Matches text against regular expressions and hands the groups back as plain strings. The three
 * public functions get their expression from one cache shared by all threads, and results are
 * copies that do not depend on the text afterwards.
 */
#include "testsupport/text_match.h"

#include <map>
#include <mutex>
#include <regex>

namespace zd::test {
namespace {

// Each pattern is compiled once: some tests match it against hundreds of screens.
const std::regex& compiled(const std::string& pattern) {
  static std::mutex guard;
  static std::map<std::string, std::regex> cache;
  // The lock covers lookup and insertion only. The returned reference stays valid without it
  // because map entries do not move and none is erased.
  std::lock_guard lock(guard);
  auto found = cache.find(pattern);
  if (found == cache.end()) found = cache.emplace(pattern, std::regex(pattern)).first;
  return found->second;
}

// Element 0 is the whole match; a group that took no part gives an empty string.
std::vector<std::string> groups(const std::smatch& match) {
  std::vector<std::string> result;
  result.reserve(match.size());
  for (const auto& group : match) result.push_back(group.str());
  return result;
}

}  // namespace

std::optional<std::vector<std::string>> wholeMatch(const std::string& text,
                                                   const std::string& pattern) {
  std::smatch match;
  if (!std::regex_match(text, match, compiled(pattern))) return std::nullopt;
  return groups(match);
}

bool containsMatch(const std::string& text, const std::string& pattern) {
  return std::regex_search(text, compiled(pattern));
}

std::vector<std::vector<std::string>> everyMatch(const std::string& text,
                                                 const std::string& pattern) {
  std::vector<std::vector<std::string>> result;
  const std::regex& expression = compiled(pattern);
  // Matches do not overlap: "a1b2" with "[a-z]([0-9])" gives {"a1", "1"} and {"b2", "2"}.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), expression);
       it != std::sregex_iterator(); ++it)
    result.push_back(groups(*it));
  return result;
}

}  // namespace zd::test
