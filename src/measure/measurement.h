// The measuring rules that turn an analysed sweep into the band levels a data file holds: the
// response taken against a reference recording (the same sweep without the device), a
// microphone's calibration taken out, and the levels shifted so that one band reads 0 dB.
#pragma once

#include <array>
#include <limits>
#include <optional>
#include <span>

#include "measure/sweep_analysis.h"
#include "model/measurement_set.h"
#include "model/response_points.h"

namespace mirto::measure {

struct MeasurementRules {
  // The reference recording's analysed response on the same grid; none where null.
  const SweepResponse* reference = nullptr;
  // The microphone's own level in dB by frequency, ascending, above 0 Hz; empty for none.
  std::span<const ResponsePoint> calibration;
  // The band that reads 0 dB; none where the levels stay as measured.
  std::optional<int> relativeToBand;
  // The highest frequency the sweep measured: a band reaching above it is the mean below it.
  double highestFrequency = std::numeric_limits<double>::infinity();
};

// The measurement step. `response` is corrected in place: each of its power responses (the
// linear one, the harmonics and their noise, so that distortion reads against the corrected
// fundamental) divided bin by bin by the reference's linear response and by the calibration's
// power, a bin whose divisor is not above 0 becoming 0. Returns the band levels of the
// corrected linear response in dB (bandLevelsDb up to the highest frequency), shifted by the
// rules' relative band.
std::array<double, BAND_COUNT> measuredBandLevels(SweepResponse& response, const MeasurementRules& rules);

}  // namespace mirto::measure
