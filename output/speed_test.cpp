/*
 * Tests the conversion of a time into the three speed figures with chosen times, then runs the
 * real count. How long that count takes depends on the machine, so its figures are checked against
 * each other and not against fixed numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "output/output.h"

namespace zd {
namespace {

struct FiguresCase {
  float seconds;
  int16_t figure, third, tenth;
};

TEST(SpeedFigures, ScaleSoThatOneSecondGives350) {
  // Half a second gives 350 / 0.5 = 700; a third of that, 233.33, rounds to 233, and a tenth is
  // 70.
  const FiguresCase cases[] = {
      {1.0f, 350, 117, 35},    {0.5f, 700, 233, 70},     {2.0f, 175, 58, 18},
      {0.25f, 1400, 467, 140}, {0.05f, 7000, 2333, 700},
  };
  for (const auto& c : cases) {
    const SpeedFigures f = speedFigures(c.seconds);
    EXPECT_EQ(f.speedFigure, c.figure) << c.seconds;
    EXPECT_EQ(f.speedThird, c.third) << c.seconds;
    EXPECT_EQ(f.speedTenth, c.tenth) << c.seconds;
  }
}

TEST(SpeedFigures, TenthOfAHalfGoesToTheEvenNeighbour) {
  // 25 gives 2.5 and so 2, where rounding halves up would give 3; 35 gives 3.5 and so 4.
  const std::pair<int16_t, int16_t> cases[] = {{25, 2}, {35, 4}, {45, 4}, {355, 36}, {365, 36}};
  for (auto [figure, tenth] : cases) {
    const SpeedFigures f = speedFigures(350.0f / float(figure));
    EXPECT_EQ(f.speedFigure, figure);
    EXPECT_EQ(f.speedTenth, tenth) << figure;
  }
}

TEST(SpeedFigures, TimesTooShortForSixteenBitsGiveTheLargestFigures) {
  // 350 / 32767.9 stands for a figure just above the limit, which must be refused before rounding
  // could make it 32768. The smallest float drives the division to infinity, and NaN fails the
  // first comparison.
  const float cases[] = {0.0f,
                         -0.0f,
                         -86399.5f,
                         0.01f,
                         350.0f / 32767.9f,
                         std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::quiet_NaN()};
  for (float seconds : cases) {
    const SpeedFigures f = speedFigures(seconds);
    EXPECT_EQ(f.speedFigure, 32767) << seconds;
    EXPECT_EQ(f.speedThird, 10922) << seconds;
    EXPECT_EQ(f.speedTenth, 3277) << seconds;
  }
  // The shortest time that still fits is not cut down.
  EXPECT_EQ(speedFigures(350.0f / 32767.0f).speedFigure, 32767);
  // This figure lies below the limit, so it can come only from the division and not from the fixed
  // fastest set.
  EXPECT_EQ(speedFigures(350.0f / 32000.0f).speedFigure, 32000);
}

TEST(SpeedFigures, LongTimesGiveSmallFiguresNeverNegative) {
  // 350 / 1000 is 0.35, which rounds to 0.
  const SpeedFigures f = speedFigures(1000.0f);
  EXPECT_EQ(f.speedFigure, 0);
  EXPECT_EQ(f.speedThird, 0);
  EXPECT_EQ(f.speedTenth, 0);
  EXPECT_EQ(speedFigures(std::numeric_limits<float>::infinity()).speedFigure, 0);
}

TEST(SpeedCount, RunsThroughTheWholeRange) {
  EXPECT_EQ(speedCount(), 32767);
}

TEST(SpeedCount, MeasuredFiguresAgreeWithEachOther) {
  const SpeedFigures f = measureSpeed();
  EXPECT_GT(f.speedFigure, 0);
  EXPECT_EQ(f.speedThird, roundToWhole(float(f.speedFigure) / 3.0f));
  EXPECT_EQ(f.speedTenth, roundToWhole(float(f.speedFigure) / 10.0f));
}

}  // namespace
}  // namespace zd
