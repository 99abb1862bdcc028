/*
 * Corrects a sweep's power responses in place, first by the reference and then by the calibration,
 * and only then reads the band levels, so both corrections are in the levels and in the spectra
 * the caller keeps.
 */
#include "measure/measurement.h"

#include <cmath>
#include <vector>

#include "measure/band_levels.h"

namespace mirto::measure {

namespace {

// Every power response of `response` divided, bin by bin, by `divisor`.
template <typename Divisor>
void divideResponses(SweepResponse& response, Divisor divisor) {
  const auto divide = [&](std::vector<double>& power) {
    // Bin 0 stays uncorrected: it is 0 Hz, below every band.
    for (std::size_t i = 1; i < power.size(); ++i) {
      const double by = divisor(i);
      power[i] = by > 0 ? power[i] / by : 0;
    }
  };
  divide(response.linear);
  for (auto& power : response.harmonics) divide(power);
  for (auto& power : response.harmonicNoise) divide(power);
}

}  // namespace

std::array<double, BAND_COUNT> measuredBandLevels(SweepResponse& response, const MeasurementRules& rules) {
  if (rules.reference != nullptr) {
    const std::vector<double>& reference = rules.reference->linear;
    // Bins past the reference's end get divisor 0, which makes them 0 in the response.
    divideResponses(response, [&](std::size_t i) { return i < reference.size() ? reference[i] : 0.0; });
  }
  if (!rules.calibration.empty()) {
    const double width = response.binWidth;
    divideResponses(response, [&](std::size_t i) {
      // Decibels to a power ratio: a microphone reading 10 dB high divides the power by 10.
      return std::pow(10.0, levelAt(rules.calibration, static_cast<double>(i) * width) / 10);
    });
  }
  std::array<double, BAND_COUNT> levels = bandLevelsDb(response.linear, response.binWidth, rules.highestFrequency);
  if (rules.relativeToBand) {
    // Copied first, since the loop also changes this band's own entry.
    const double shift = levels[static_cast<std::size_t>(*rules.relativeToBand - 1)];
    for (double& level : levels) level -= shift;
  }
  return levels;
}

}  // namespace mirto::measure
