#include "model/response_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mirto {
namespace {

// Linear over log frequency: the geometric mean of two points' frequencies takes the mean of
// their levels, a tenth of the way in log f a tenth of the way in level.
TEST(LevelAt, IsLinearOverLogFrequencyAndFlatBeyondTheEnds) {
  const std::vector<ResponsePoint> points{{100, 3}, {1000, -3}, {8000, 5}};
  struct Case {
    double frequency;
    double level;
  };
  const Case cases[] = {
      {20, 3},                                                             // below the first point
      {100, 3},                                                            // on a point
      {std::sqrt(100.0 * 1000), 0},                                        // halfway in log f
      {100 * std::pow(10.0, 0.1), 3 - 0.6},                                // a tenth of a decade
      {1000, -3},                                                          // on an inner point
      {std::sqrt(1000.0 * 8000), 1},                                       // the next span's middle
      {2000, -3 + 8 * std::log(2000.0 / 1000) / std::log(8000.0 / 1000)},  // a third of it
      {8000, 5},                                                           // the last point
      {22000, 5},                                                          // beyond it
  };
  for (const Case& c : cases) EXPECT_NEAR(levelAt(points, c.frequency), c.level, 1e-12) << c.frequency;
}

TEST(LevelAt, OnePointIsItsLevelEverywhere) {
  const std::vector<ResponsePoint> points{{1000, -1.5}};
  for (double f : {10.0, 1000.0, 20000.0}) EXPECT_EQ(levelAt(points, f), -1.5);
}

}  // namespace
}  // namespace mirto
