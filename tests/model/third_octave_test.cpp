/*
 * Checks the band edges and the averaging of power over a band. thirdOctaveBand() supplies the
 * edges that the meanPowerOverBand() tests use, and expected means come from closed forms.
 */
#include "model/third_octave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mirto {
namespace {

TEST(ThirdOctaveBand, CentresAreTheExactFrequenciesBehindTheNominalOnes) {
  struct Case {
    int band;
    double centre;
  };
  // Bands 1 to 9 fit a spacing of 10^0.3, and from band 9 on 10^0.1: band 9 is 1000 * 10^0.9 =
  // 7943.28 Hz, band 13 is 10000 * 10^0.3 = 19952.62 Hz.
  for (const Case& c : {Case{1, 31.6227766}, Case{6, 1000.0}, Case{9, 7943.28235}, Case{10, 10000.0},
                        Case{11, 12589.2541}, Case{13, 19952.6231}}) {
    const BandEdges edges = thirdOctaveBand(c.band);
    EXPECT_NEAR(edges.centre, c.centre, 1e-4) << "band " << c.band;
    EXPECT_NEAR(edges.upper / edges.lower, std::pow(10.0, 0.1), 1e-12);
    EXPECT_NEAR(edges.lower * edges.upper, edges.centre * edges.centre, 1e-6 * edges.centre * edges.centre);
  }
}

// P(f) = f on a log axis: the mean of f df/f over [a, b] is (b - a) / ln(b / a).
TEST(MeanPowerOverBand, MatchesTheClosedFormOfARisingResponse) {
  std::vector<double> frequencies, powers;
  for (double f = 500; f <= 2000; f *= 1.0005) {
    frequencies.push_back(f);
    powers.push_back(f);
  }
  const BandEdges band = thirdOctaveBand(6);
  // With edges at 891.25 and 1122.02 Hz this is 230.77 / 0.23026, about 1002.2.
  const double expected = (band.upper - band.lower) / std::log(band.upper / band.lower);
  EXPECT_NEAR(meanPowerOverBand(frequencies, powers, band), expected, 1e-6 * expected);
}

TEST(MeanPowerOverBand, AFlatResponseIsItsOwnMeanEvenFromTwoSamples) {
  const std::vector<double> frequencies{100, 100000}, powers{0.25, 0.25};
  // Band 3 is the first to lie wholly above 100 Hz, starting near 112 Hz. No sample falls inside
  // these bands.
  for (int b = 3; b <= 13; ++b) EXPECT_DOUBLE_EQ(meanPowerOverBand(frequencies, powers, thirdOctaveBand(b)), 0.25);
}

TEST(MeanPowerOverBand, SamplesThatDoNotCoverTheBandGiveNoMean) {
  const BandEdges band = thirdOctaveBand(6);
  const std::vector<double> powers{1, 1};
  // A negative result signals missing coverage, as a mean of powers cannot be negative. The cases
  // start too high, end too low, and hold a single sample.
  EXPECT_LT(meanPowerOverBand(std::vector<double>{band.lower * 1.01, 5000}, powers, band), 0);
  EXPECT_LT(meanPowerOverBand(std::vector<double>{100, band.upper * 0.99}, powers, band), 0);
  EXPECT_LT(meanPowerOverBand(std::vector<double>{100}, std::vector<double>{1}, band), 0);
}

}  // namespace
}  // namespace mirto
