/*
 * Averages power spectra over third-octave bands, giving each band's level in dB and its 2nd and
 * 3rd harmonics in percent of the fundamental. Both calculations build one frequency axis from the
 * linear spectrum and send every band through the same averaging helper, so a harmonic and its
 * fundamental are measured alike. The level calculation cuts a band short at the highest
 * frequency, while the distortion calculation drops a harmonic whose range doesn't fit.
 */
#include "measure/band_levels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/third_octave.h"

namespace mirto::measure {

namespace {

// The frequencies of bins 1 onwards; bin 0 (0 Hz) lies below every band.
std::vector<double> binFrequencies(std::size_t bins, double binWidth) {
  // The count is unsigned, so without the guard 0 bins would wrap round to a huge size.
  std::vector<double> frequencies(bins > 0 ? bins - 1 : 0);
  for (std::size_t i = 0; i < frequencies.size(); ++i) frequencies[i] = static_cast<double>(i + 1) * binWidth;
  return frequencies;
}

// Entry i of `frequencies` belongs to bin i + 1, so bin 0 is dropped to line the two up; `power`
// must hold at least one bin.
double meanPower(std::span<const double> frequencies, std::span<const double> power, const BandEdges& edges) {
  return meanPowerOverBand(frequencies, power.subspan(1), edges);
}

BandEdges scaled(const BandEdges& edges, double factor) {
  return {edges.lower * factor, edges.centre * factor, edges.upper * factor};
}

}  // namespace

std::array<double, BAND_COUNT> bandLevelsDb(std::span<const double> power, double binWidth, double highest) {
  const std::vector<double> frequencies = binFrequencies(power.size(), binWidth);
  std::array<double, BAND_COUNT> levels{};
  for (int b = 1; b <= BAND_COUNT; ++b) {
    BandEdges edges = thirdOctaveBand(b);
    edges.upper = std::min(edges.upper, highest);
    // Factor 10 because these are powers: a mean of 0.01 reads -20 dB, and a mean of 0 minus
    // infinity.
    levels[static_cast<std::size_t>(b - 1)] = 10 * std::log10(meanPower(frequencies, power, edges));
  }
  return levels;
}

double highestMeasuredFrequency(const SweepPlan& plan) { return plan.fullLevelTo(); }

bool BandDistortion::anyMeasured() const {
  return findings[0] == HarmonicFinding::Measured || findings[1] == HarmonicFinding::Measured;
}

// Harmonics of 3 % and 4 % give 5 %; one that was not measured adds nothing.
double BandDistortion::totalPercent() const {
  double sum = 0;
  for (std::size_t k = 0; k < 2; ++k) {
    if (findings[k] == HarmonicFinding::Measured) sum += percent[k] * percent[k];
  }
  return std::sqrt(sum);
}

// The k-th harmonic of a band's third octave lies k times higher; on the log axis its mean over
// that range is the mean over the band of the harmonic's level at each fundamental.
std::array<BandDistortion, BAND_COUNT> bandDistortion(const SweepResponse& response, const SweepPlan& plan) {
  const std::vector<double> frequencies = binFrequencies(response.linear.size(), response.binWidth);
  std::array<BandDistortion, BAND_COUNT> distortion{};
  for (int b = 1; b <= BAND_COUNT; ++b) {
    const BandEdges edges = thirdOctaveBand(b);
    const double fundamental = meanPower(frequencies, response.linear, edges);
    BandDistortion& band = distortion[static_cast<std::size_t>(b - 1)];
    for (std::size_t k = 0; k < 2; ++k) {
      const BandEdges harmonicEdges = scaled(edges, static_cast<double>(k + 2));
      // The whole scaled range must fit: with full level to 20000 Hz, a band ending at 9000 Hz
      // keeps its 2nd harmonic (18000) but not its 3rd (27000).
      if (harmonicEdges.upper > plan.fullLevelTo()) {
        band.findings[k] = HarmonicFinding::BeyondSweep;
        continue;
      }
      const double power = meanPower(frequencies, response.harmonics[k], harmonicEdges);
      const double noise = meanPower(frequencies, response.harmonicNoise[k], harmonicEdges);
      // Written as negated comparisons so that a NaN also ends up as BelowNoise.
      if (!(power > ABOVE_NOISE * noise) || !(power > LEAST_HARMONIC * fundamental)) {
        band.findings[k] = HarmonicFinding::BelowNoise;
        continue;
      }
      band.findings[k] = HarmonicFinding::Measured;
      // The test above keeps the difference positive. The root turns a power ratio into an
      // amplitude ratio: power 0.00011, noise 0.00001 and fundamental 1 give 1 %.
      band.percent[k] = 100 * std::sqrt((power - noise) / fundamental);
    }
  }
  return distortion;
}

}  // namespace mirto::measure
