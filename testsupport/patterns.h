#pragma once
// File contents for tests: every byte value in turn from a seed, so that two files made with
// different seeds or sizes never match by chance and a copy that drops or shifts a byte shows.

#include <cstddef>
#include <string>

namespace zd::test {

inline std::string patterned(size_t size, char seed) {
  std::string result(size, '\0');
  for (size_t i = 0; i < size; ++i) result[i] = static_cast<char>(seed + i * 13);
  return result;
}

}  // namespace zd::test
