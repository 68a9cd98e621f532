#pragma once
// For the console's tests: a screen row as its 80 codes, and the row a text should make.

#include <string>

#include "model/screen.h"

namespace zd::screentest {

inline std::string row(const Screen& screen, int r) {
  std::string text;
  for (int c = 1; c <= Screen::columns; ++c) text += static_cast<char>(screen.cell(r, c).code);
  return text;
}

inline std::string padded(std::string text) {
  text.resize(Screen::columns, ' ');
  return text;
}

}  // namespace zd::screentest
