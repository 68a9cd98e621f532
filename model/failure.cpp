#include "model/failure.h"

#include <array>
#include <cstdio>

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

// The listing's lines fall into thousands by part of the dialogue; each part is a segment of its
// own, and the offset within it is the line.
uint16_t segmentOf(unsigned line) {
  return static_cast<uint16_t>(0x1A00 + line / 1000 * 0x0100);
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
                static_cast<unsigned>(segmentOf(line)), line);
  return std::string(message) + place;
}

}  // namespace zd
