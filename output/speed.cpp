#include <chrono>
#include <cmath>

#include "output/output.h"

namespace zd {

SpeedFigures speedFigures(float elapsedSeconds) {
  // The figures must be whole 16-bit numbers and never negative: a time too short to give a
  // first figure that fits (zero and negative ones included, and NaN) is taken as the fastest
  // machine the lines can describe.
  constexpr SpeedFigures fastest{32767, 10922, 3277};
  if (!(elapsedSeconds > 0.0f)) return fastest;
  const float first = 350.0f / elapsedSeconds;
  if (!(first <= 32767.0f)) return fastest;
  SpeedFigures figures{};
  figures.speedFigure = roundToWhole(first);
  figures.speedThird = roundToWhole(float(figures.speedFigure) / 3.0f);
  figures.speedTenth = roundToWhole(float(figures.speedFigure) / 10.0f);
  return figures;
}

// The counter lives in memory (volatile), so every pass loads it, compares it, adds one and
// stores it; the pragma keeps the compiler from unrolling the loop into fewer compares.
int16_t speedCount() {
  volatile int16_t counter = -32768;
  int16_t value = counter;
#pragma GCC unroll 1
  while (value <= 32766) {
    counter = int16_t(value + 1);
    value = counter;
  }
  return counter;
}

SpeedFigures measureSpeed() {
  // A monotonic clock: the wall clock may be stepped during the count, and a time of day
  // in hundredths would make most modern counts look instantaneous.
  const auto start = std::chrono::steady_clock::now();
  speedCount();
  const auto stop = std::chrono::steady_clock::now();
  const std::chrono::duration<float> elapsed = stop - start;
  return speedFigures(elapsed.count());
}

}  // namespace zd
