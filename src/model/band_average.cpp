/*
 * Folds several measurement sets into one and words its text lines. averageSets drives the work:
 * it gathers each band's level across the sets for meanLevel, then takes the spreads from
 * bandSpreads once and words both the widest one and each band's from them. Bands are numbered
 * from 1 and the arrays of spreads from 0, hence the b - 1. The sets are only read, and nothing is
 * kept between calls.
 */
#include "model/band_average.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace mirto {

namespace {

// A text line of a data file holds at most this much; the names beyond it are counted.
constexpr std::size_t LONGEST_TEXT_LINE = 255;

std::string printed(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A name short of the last is added only if " and N more" would still fit after it, so the ending
// has its room when a later name does not fit. N counts that name too: with 3 sets and a first
// name of 300 characters the line ends "3 sets: and 3 more".
std::string inputsLine(std::span<const std::string> names, BandMean mean) {
  std::string line = mean == BandMean::Power ? "Power mean of " : "Mean of the dB levels of ";
  line += std::to_string(names.size()) + (names.size() == 1 ? " set:" : " sets:");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string more = " and " + std::to_string(names.size() - i) + " more";
    const std::string next = (i == 0 ? " " : ", ") + names[i];
    const bool last = i + 1 == names.size();
    if (line.size() + next.size() + (last ? 0 : more.size()) > LONGEST_TEXT_LINE) return line + more;
    line += next;
  }
  return line;
}

std::string spreadLine(int b, BandSpread spread) {
  return "Spread " + std::string(band(b).label) + " Hz  " + printed("%+.2f", spread.lowest) + " to " +
         printed("%+.2f", spread.highest) + " dB (" + printed("%.2f", spread.highest - spread.lowest) + " dB)";
}

std::string widestSpreadLine(const std::array<BandSpread, BAND_COUNT>& spreads) {
  int widest = 1;
  for (int b = 2; b <= BAND_COUNT; ++b) {
    const auto width = [&](int n) { return spreads[n - 1].highest - spreads[n - 1].lowest; };
    // Strictly wider, so that among equal spreads the lowest band is named.
    if (width(b) > width(widest)) widest = b;
  }
  const BandSpread spread = spreads[widest - 1];
  return "Widest spread " + printed("%.2f", spread.highest - spread.lowest) + " dB at " + bandHertzText(widest) +
         " Hz; each band's lowest and highest level below";
}

}  // namespace

double meanLevel(std::span<const float> levels, BandMean mean) {
  double sum = 0;
  if (mean == BandMean::Decibel) {
    for (float level : levels) sum += level;
    return sum / static_cast<double>(levels.size());
  }
  // Taken relative to the highest level, so that no power overflows whatever the levels.
  const double highest = *std::max_element(levels.begin(), levels.end());
  // The highest level adds exactly 1, which keeps the sum off zero. For 80 and 90 dB the sum is
  // 0.1 + 1, its mean 0.55 or -2.6 dB, and the result 87.4 dB; the decibel mean would be 85.
  for (float level : levels) sum += std::pow(10.0, (level - highest) / 10.0);
  return highest + 10.0 * std::log10(sum / static_cast<double>(levels.size()));
}

std::array<BandSpread, BAND_COUNT> bandSpreads(std::span<const MeasurementSet> sets) {
  std::array<BandSpread, BAND_COUNT> spreads{};
  for (int b = 1; b <= BAND_COUNT; ++b) {
    BandSpread& spread = spreads[static_cast<std::size_t>(b - 1)];
    spread = {sets.front().response(b), sets.front().response(b)};
    for (const MeasurementSet& set : sets) {
      spread.lowest = std::min(spread.lowest, set.response(b));
      spread.highest = std::max(spread.highest, set.response(b));
    }
  }
  return spreads;
}

std::optional<int> bandAtAnotherFrequency(std::span<const MeasurementSet> sets) {
  for (int b = 1; b <= BAND_COUNT; ++b) {
    for (const MeasurementSet& set : sets) {
      if (set.mantissa(b) != sets.front().mantissa(b)) return b;
    }
  }
  return std::nullopt;
}

MeasurementSet averageSets(std::span<const MeasurementSet> sets, std::span<const std::string> names, BandMean mean,
                           const std::optional<std::string>& title) {
  MeasurementSet average;
  average.title = title.value_or(sets.front().title);
  // Agreement of the frequencies is not checked here: bandAtAnotherFrequency tells a caller
  // beforehand whether the first set's can stand for all.
  average.mantissas = sets.front().mantissas;
  std::vector<float> levels(sets.size());
  for (int b = 1; b <= BAND_COUNT; ++b) {
    for (std::size_t i = 0; i < sets.size(); ++i) levels[i] = sets[i].response(b);
    average.response(b) = static_cast<float>(meanLevel(levels, mean));
  }
  const auto spreads = bandSpreads(sets);
  average.text(1) = inputsLine(names, mean);
  average.text(2) = widestSpreadLine(spreads);
  for (int b = 1; b <= BAND_COUNT; ++b) average.text(b + 2) = spreadLine(b, spreads[static_cast<std::size_t>(b - 1)]);
  return average;
}

std::string bandHertzText(int b) {
  const double hertz = static_cast<double>(band(b).mantissa) * std::pow(10.0, band(b).decade + 1);
  // Rounding to a tenth drops the stray digits of a binary mantissa, and %g the trailing zeros:
  // mantissa 3.15 with decade 0 gives "31.5".
  return printed("%g", std::round(hertz * 10.0) / 10.0);
}

}  // namespace mirto
