#include "model/third_octave.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "model/measurement_set.h"

namespace mirto {

namespace {

// n of 10^(n/10) Hz for each band: 31.5 Hz ... 8 kHz an octave apart, then 10 to 20 kHz in thirds.
constexpr std::array<int, BAND_COUNT> BAND_EXPONENTS{15, 18, 21, 24, 27, 30, 33, 36, 39, 40, 41, 42, 43};

// P at u = ln f, linear between the samples i and i + 1 that enclose it.
double powerAt(std::span<const double> logFrequencies, std::span<const double> powers, std::size_t i, double u) {
  const double span = logFrequencies[i + 1] - logFrequencies[i];
  if (span <= 0) return powers[i];
  const double t = (u - logFrequencies[i]) / span;
  return powers[i] + t * (powers[i + 1] - powers[i]);
}

}  // namespace

BandEdges thirdOctaveBand(int b) {
  const double centre = std::pow(10.0, BAND_EXPONENTS[static_cast<std::size_t>(b - 1)] / 10.0);
  const double halfWidth = std::pow(10.0, 1.0 / 20.0);
  return {centre / halfWidth, centre, centre * halfWidth};
}

double meanPowerOverBand(std::span<const double> frequencies, std::span<const double> powers, const BandEdges& band) {
  const std::size_t n = std::min(frequencies.size(), powers.size());
  if (n < 2 || frequencies.front() > band.lower || frequencies[n - 1] < band.upper) return -1;
  const double lower = std::log(band.lower), upper = std::log(band.upper);
  // The first sample at or below the lower edge, the first at or above the upper one.
  std::size_t first = static_cast<std::size_t>(
      std::upper_bound(frequencies.begin(), frequencies.begin() + static_cast<std::ptrdiff_t>(n), band.lower) -
      frequencies.begin());
  first = first == 0 ? 0 : first - 1;
  double area = 0;
  for (std::size_t i = first; i + 1 < n && frequencies[i] < band.upper; ++i) {
    const std::array<double, 2> logs{std::log(frequencies[i]), std::log(frequencies[i + 1])};
    const double from = std::max(logs[0], lower), to = std::min(logs[1], upper);
    if (to <= from) continue;
    const std::span<const double> pair{logs};
    const double a = powerAt(pair, powers.subspan(i, 2), 0, from);
    const double c = powerAt(pair, powers.subspan(i, 2), 0, to);
    area += 0.5 * (a + c) * (to - from);
  }
  return area / (upper - lower);
}

}  // namespace mirto
