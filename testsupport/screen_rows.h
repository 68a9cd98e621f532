#pragma once
// A screen's rows for tests: as the row's 80 codes, as text without its trailing blanks, and the
// row a text should make.

#include <string>
#include <vector>

#include "model/screen.h"

namespace zd::screentest {

inline std::string row(const Screen& screen, int r) {
  std::string text;
  for (int c = 1; c <= Screen::columns; ++c) text += static_cast<char>(screen.cell(r, c).code);
  return text;
}

// Row r as code page 437 text, trailing blanks removed.
inline std::string rowText(const Screen& screen, int r) {
  std::string text = row(screen, r);
  return text.erase(text.find_last_not_of(' ') + 1);
}

// Rows 1 to n (the whole print window by default) as rowText.
inline std::vector<std::string> rowsOf(const Screen& screen, int n = Screen::windowRows) {
  std::vector<std::string> rows;
  for (int r = 1; r <= n; ++r) rows.push_back(rowText(screen, r));
  return rows;
}

inline std::string padded(std::string text) {
  text.resize(Screen::columns, ' ');
  return text;
}

}  // namespace zd::screentest
