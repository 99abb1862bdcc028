// Several measurements of one device (positions of a microphone, units of a series) as one:
// each band's mean and the spread of the levels it came from.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "model/measurement_set.h"

namespace mirto {

enum class BandMean {
  Power,    // 10 log10 of the mean of 10^(L/10): what the sets' sound adds up to
  Decibel,  // the mean of the levels themselves
};

struct BandSpread {
  float lowest;
  float highest;
};

// The mean of `levels` (dB), at least one of them.
double meanLevel(std::span<const float> levels, BandMean mean);

// The lowest and highest level of each band among `sets` (at least one).
std::array<BandSpread, BAND_COUNT> bandSpreads(std::span<const MeasurementSet> sets);

// The band whose frequency differs between the sets, the first one; none when they agree.
std::optional<int> bandAtAnotherFrequency(std::span<const MeasurementSet> sets);

// The sets (at least one) as one set: each band's mean; the first set's band frequencies; the
// title `title`, else the first set's; text line 1 names the mean and the inputs (`names`,
// one for each set, in CP437), line 2 the widest spread, lines 3 to 15 each band's spread.
MeasurementSet averageSets(std::span<const MeasurementSet> sets, std::span<const std::string> names, BandMean mean,
                           const std::optional<std::string>& title);

// A band's frequency as the limits file and the messages name it: "31.5", "1000", "12500".
std::string bandHertzText(int b);

}  // namespace mirto
