// Several sets as one: the power mean and the mean of the levels against their closed forms,
// the spread, the text lines and the title.
#include "model/band_average.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace mirto {
namespace {

MeasurementSet setOf(const std::string& title, float (*level)(int band)) {
  MeasurementSet set;
  fillBandMantissas(set);
  set.title = title;
  for (int b = 1; b <= BAND_COUNT; ++b) set.response(b) = level(b);
  return set;
}

// Three positions whose levels differ from band to band, one of them far above the others at
// the top band, where the power mean lies near the loudest and the mean of levels does not.
const std::vector<MeasurementSet> POSITIONS = {
    setOf("Seat 1", [](int b) { return 0.5f * static_cast<float>(b) - 3.0f; }),
    setOf("Seat 2", [](int b) { return b == 13 ? 20.0f : 1.0f; }),
    setOf("Seat 3", [](int b) { return -0.25f * static_cast<float>(b); }),
};
const std::vector<std::string> NAMES = {"seat1.dat", "seat2.dat", "seat3.dat"};

TEST(AverageSets, EachBandIsThePowerMeanOrTheMeanOfTheLevels) {
  const MeasurementSet power = averageSets(POSITIONS, NAMES, BandMean::Power, std::nullopt);
  const MeasurementSet levels = averageSets(POSITIONS, NAMES, BandMean::Decibel, std::nullopt);
  for (int b = 1; b <= BAND_COUNT; ++b) {
    double sum = 0, powers = 0;
    for (const MeasurementSet& set : POSITIONS) {
      sum += set.response(b);
      powers += std::pow(10.0, set.response(b) / 10.0);
    }
    EXPECT_NEAR(power.response(b), 10.0 * std::log10(powers / 3.0), 1e-5) << "band " << b;
    EXPECT_NEAR(levels.response(b), sum / 3.0, 1e-5) << "band " << b;
    EXPECT_EQ(power.mantissa(b), POSITIONS[0].mantissa(b));
  }
  // 0 dB and 10 dB: 10 log10(11 / 2), well above their mean of 5 dB.
  const std::vector<float> two = {0.0f, 10.0f};
  EXPECT_NEAR(meanLevel(two, BandMean::Power), 7.403627, 1e-6);
  EXPECT_NEAR(meanLevel(two, BandMean::Decibel), 5.0, 1e-12);
  // Levels whose powers are beyond a double's range still average.
  const std::vector<float> loud = {3000.0f, 3000.0f};
  EXPECT_NEAR(meanLevel(loud, BandMean::Power), 3000.0, 1e-9);
}

TEST(AverageSets, TextLinesNameTheInputsAndGiveEachBandsSpread) {
  const MeasurementSet average = averageSets(POSITIONS, NAMES, BandMean::Power, std::nullopt);
  EXPECT_EQ(average.title, "Seat 1");
  EXPECT_EQ(average.text(1), "Power mean of 3 sets: seat1.dat, seat2.dat, seat3.dat");
  // Band 13: Seat 1 at 3.5, Seat 2 at 20, Seat 3 at -3.25.
  EXPECT_EQ(average.text(2), "Widest spread 23.25 dB at 20000 Hz; each band's lowest and highest level below");
  EXPECT_EQ(average.text(15), "Spread 20,000 Hz  -3.25 to +20.00 dB (23.25 dB)");
  // Band 1: -2.5, 1 and -0.25.
  EXPECT_EQ(average.text(3), "Spread   31.5 Hz  -2.50 to +1.00 dB (3.50 dB)");
  const auto spreads = bandSpreads(POSITIONS);
  for (int b = 1; b <= BAND_COUNT; ++b) {
    float lowest = 1e9f, highest = -1e9f;
    for (const MeasurementSet& set : POSITIONS) {
      lowest = std::min(lowest, set.response(b));
      highest = std::max(highest, set.response(b));
    }
    EXPECT_EQ(spreads[static_cast<std::size_t>(b - 1)].lowest, lowest);
    EXPECT_EQ(spreads[static_cast<std::size_t>(b - 1)].highest, highest);
  }
  const MeasurementSet titled = averageSets(POSITIONS, NAMES, BandMean::Decibel, std::string("Listening area"));
  EXPECT_EQ(titled.title, "Listening area");
  EXPECT_EQ(titled.text(1), "Mean of the dB levels of 3 sets: seat1.dat, seat2.dat, seat3.dat");
}

TEST(AverageSets, NamesBeyondALineAreCounted) {
  const std::vector<MeasurementSet> many(40, POSITIONS[0]);
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("position-" + std::to_string(i + 10) + ".dat");
  const std::string line = averageSets(many, names, BandMean::Power, std::nullopt).text(1);
  EXPECT_LE(line.size(), 255u);
  const auto cut = line.find(" and ");
  ASSERT_NE(cut, std::string::npos) << line;
  const int shown = static_cast<int>(std::count(line.begin(), line.end(), ',')) + 1;
  EXPECT_EQ(line.substr(cut), " and " + std::to_string(40 - shown) + " more");
}

TEST(AverageSets, BandsAtOtherFrequenciesAreFound) {
  std::vector<MeasurementSet> sets = {POSITIONS[0], POSITIONS[1]};
  EXPECT_EQ(bandAtAnotherFrequency(sets), std::nullopt);
  sets[1].mantissa(7) = 2.5f;
  EXPECT_EQ(bandAtAnotherFrequency(sets), 7);
}

}  // namespace
}  // namespace mirto
