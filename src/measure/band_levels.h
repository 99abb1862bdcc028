// The 13 bands read off the power responses of a sweep measurement: each band's level and
// its harmonic distortion.
#pragma once

#include <array>
#include <limits>
#include <span>

#include "measure/sweep.h"
#include "measure/sweep_analysis.h"
#include "model/measurement_set.h"

namespace mirto::measure {

// Band b's level in dB: the mean of `power` (bin i at i * binWidth Hz) over its third octave,
// or over the part of it below `highest` where the band reaches above.
std::array<double, BAND_COUNT> bandLevelsDb(std::span<const double> power, double binWidth,
                                            double highest = std::numeric_limits<double>::infinity());

// The highest frequency a plan's sweep plays at full level: the band levels' `highest`.
double highestMeasuredFrequency(const SweepPlan& plan);

enum class HarmonicFinding { Measured, BelowNoise, BeyondSweep };

struct BandDistortion {
  // The 2nd and the 3rd harmonic, each in percent of the band's own level where measured.
  std::array<HarmonicFinding, 2> findings{};
  std::array<double, 2> percent{};

  bool anyMeasured() const;
  // Both measured harmonics together: the root of the sum of their squares.
  double totalPercent() const;
};

// A harmonic stands above the noise when its power is this many times the same window's power
// where the impulse response holds only noise.
inline constexpr double ABOVE_NOISE = 4;
// Nor is a harmonic more than 100 dB below its fundamental (0.001 %) taken for one: that is the
// samples' own rounding, below what a 24-bit recording can hold.
inline constexpr double LEAST_HARMONIC = 1e-10;

std::array<BandDistortion, BAND_COUNT> bandDistortion(const SweepResponse& response, const SweepPlan& plan);

}  // namespace mirto::measure
