// The measuring rules on responses whose band levels are known in closed form: a reference
// that shares the device's response, a microphone's calibration linear over log frequency, a
// rising response made relative to one band.
#include "measure/measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "model/third_octave.h"

namespace mirto::measure {
namespace {

constexpr std::size_t BINS = 24001;  // 0 to 24 kHz on a 1 Hz grid: past every band's upper edge
constexpr double EVERYWHERE = std::numeric_limits<double>::infinity();  // a sweep past every band

// A response whose power at f Hz is power(f); its harmonics and their noise follow it, far down.
SweepResponse responseOf(const std::function<double(double)>& power) {
  SweepResponse response;
  response.binWidth = 1;
  response.linear.resize(BINS);
  for (auto& harmonic : response.harmonics) harmonic.resize(BINS);
  for (auto& noise : response.harmonicNoise) noise.resize(BINS);
  for (std::size_t i = 0; i < BINS; ++i) {
    const double p = power(static_cast<double>(i));
    response.linear[i] = p;
    response.harmonics[0][i] = response.harmonics[1][i] = 1e-4 * p;
    response.harmonicNoise[0][i] = response.harmonicNoise[1][i] = 1e-8 * p;
  }
  return response;
}

double decibels(double power) { return 10 * std::log10(power); }

TEST(MeasuredBandLevels, AReferenceCancelsTheResponseItShares) {
  const auto card = [](double f) { return 1 + f / 1000; };
  SweepResponse device = responseOf([&](double f) { return 0.25 * card(f); });
  SweepResponse reference = responseOf(card);
  reference.linear[5000] = 0;  // a bin the reference lacks gives nothing, not infinity
  const auto levels = measuredBandLevels(device, {.reference = &reference,
                                                  .calibration = {},
                                                  .relativeToBand = {},
                                                  .highestFrequency = EVERYWHERE});
  for (int b = 1; b <= BAND_COUNT; ++b) EXPECT_NEAR(levels[b - 1], decibels(0.25), 1e-9) << "band " << b;
  EXPECT_NEAR(device.harmonics[0][1000], 1e-4 * 0.25, 1e-15) << "the harmonics divided alike";
  EXPECT_NEAR(device.harmonicNoise[1][1000], 1e-8 * 0.25, 1e-19);
  EXPECT_EQ(device.linear[5000], 0);
}

// The microphone reads 3 dB hot up to 100 Hz, falling linearly over log frequency to 3 dB low
// at 1 kHz and beyond. Where it falls, 10^(-c/10) is 10^-0.3 e^(k u) with u = log10(f / 100)
// and k = 0.6 ln 10, whose mean over [u1, u2] is 10^-0.3 (e^(k u2) - e^(k u1)) / (k (u2 - u1)).
TEST(MeasuredBandLevels, ACalibrationIsTakenOutLinearlyOverLogFrequency) {
  const std::vector<ResponsePoint> microphone{{100, 3}, {1000, -3}};
  SweepResponse response = responseOf([](double) { return 1.0; });
  const auto levels = measuredBandLevels(response, {.reference = nullptr,
                                                    .calibration = microphone,
                                                    .relativeToBand = {},
                                                    .highestFrequency = EVERYWHERE});
  for (int b : {1, 2}) EXPECT_NEAR(levels[b - 1], -3, 1e-9) << "band " << b << ", below 100 Hz";
  for (int b = 8; b <= BAND_COUNT; ++b) EXPECT_NEAR(levels[b - 1], 3, 1e-9) << "band " << b << ", above 1 kHz";
  const double k = 0.6 * std::log(10.0);
  for (int b : {4, 5}) {
    const BandEdges band = thirdOctaveBand(b);
    const double u1 = std::log10(band.lower / 100), u2 = std::log10(band.upper / 100);
    const double mean = std::pow(10.0, -0.3) * (std::exp(k * u2) - std::exp(k * u1)) / (k * (u2 - u1));
    EXPECT_NEAR(levels[b - 1], decibels(mean), 1e-4) << "band " << b;
  }
}

// P(f) = f: a band's mean on a log axis is (upper - lower) / ln(upper / lower). The 1 Hz grid
// gives the 31.5 Hz band seven bins, whose chords over log f read a few 1e-4 dB low.
TEST(MeasuredBandLevels, TheRelativeBandReadsZeroAndTheOthersKeepTheirDistance) {
  const auto meanOf = [](int b) {
    const BandEdges band = thirdOctaveBand(b);
    return (band.upper - band.lower) / std::log(band.upper / band.lower);
  };
  for (int relative : {1, 6, 13}) {
    SweepResponse response = responseOf([](double f) { return f; });
    const auto levels = measuredBandLevels(response, {.reference = nullptr,
                                                      .calibration = {},
                                                      .relativeToBand = relative,
                                                      .highestFrequency = EVERYWHERE});
    EXPECT_EQ(levels[relative - 1], 0);
    for (int b = 1; b <= BAND_COUNT; ++b) {
      EXPECT_NEAR(levels[b - 1], decibels(meanOf(b) / meanOf(relative)), 1e-3) << "band " << b << " to " << relative;
    }
  }
}

}  // namespace
}  // namespace mirto::measure
