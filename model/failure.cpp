#include "model/failure.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace zd {

namespace {

constexpr std::array<int, 43> knownCodes = {
    2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 16, 19, 20, 24, 25, 27, 39, 40, 50, 51, 52,
    53, 54, 55, 56, 57, 58, 59, 61, 62, 63, 64, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76};

bool known(int failureCode) {
  for (int c : knownCodes)
    if (c == failureCode) return true;
  return false;
}

// The segment of the address: a hash of the source file's base name, so that it does not depend
// on where the program was built; the line is the offset. Together they tell the steps apart and
// stay the same from run to run.
uint16_t segmentOf(std::string_view file) {
  size_t slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  for (char c : file) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

}  // namespace

std::string failureReport(const Failure& failure) {
  char message[32];
  if (known(failure.code))
    std::snprintf(message, sizeof message, "Error %02d occurred", failure.code);
  else
    std::snprintf(message, sizeof message, "Unprintable error");
  char place[96];
  unsigned line = failure.where.line();
  std::snprintf(place, sizeof place, " in line %u of module ZIDODUVA at address %04X:%04X", line,
                static_cast<unsigned>(segmentOf(failure.where.fileName())), line & 0xFFFFu);
  return std::string(message) + place;
}

}  // namespace zd
