/*
 * Finds a level by binary search, then interpolates.
 */
#include "model/response_points.h"

#include <algorithm>
#include <cmath>

namespace mirto {

double levelAt(std::span<const ResponsePoint> points, double frequency) {
  const auto upper = std::lower_bound(points.begin(), points.end(), frequency,
                                      [](const ResponsePoint& p, double f) { return p.frequency < f; });
  if (upper == points.end()) return points.back().level;
  // The first point has no predecessor, so it must return before upper - 1 is taken.
  if (upper == points.begin() || upper->frequency == frequency) return upper->level;
  const ResponsePoint& low = *(upper - 1);
  // Between 100 and 10000 Hz, 1000 Hz gives a share of 0.5.
  const double share = std::log(frequency / low.frequency) / std::log(upper->frequency / low.frequency);
  return low.level + (upper->level - low.level) * share;
}

}  // namespace mirto
