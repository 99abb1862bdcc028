// Limits a measured device must keep to, band by band: the limits file's text, the check of a
// set against them, and limits learned from sets of units known to be good.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "model/measurement_set.h"

namespace mirto {

struct BandLimit {
  bool checked = false;  // a limits file may leave bands out
  double lower = 0;
  double upper = 0;
};

struct BandLimits {
  std::array<BandLimit, BAND_COUNT> bands{};
  // Where set, the limits hold for each level minus this band's level.
  std::optional<int> relativeToBand;

  const BandLimit& of(int b) const { return bands[static_cast<std::size_t>(b - 1)]; }
  BandLimit& of(int b) { return bands[static_cast<std::size_t>(b - 1)]; }
};

// A limits file that cannot be read: the line (1-based; the line after the last for what the
// whole file lacks) and the reason, its quotes of the file's text escaped for a terminal.
struct LimitsRefusal : ProgramException {
  LimitsRefusal(int where, std::string why) : line(where), reason(std::move(why)) {}
  const char* what() const noexcept override { return reason.c_str(); }
  int line;
  std::string reason;
};

// The band whose nominal frequency `hertz` is (31.5, 63 ... 20000), if any.
std::optional<int> bandAtHertz(double hertz);

// The limits file: comma-separated rows of a band's frequency in Hz and two numbers of dB,
// the lower and the upper limit, or, after a header row whose second column names "nominal",
// the nominal level and the tolerance either side. '#' begins a comment line; the comment
// "# relative to HZ" makes the limits relative to that band's level. LimitsRefusal otherwise.
BandLimits readBandLimits(std::string_view text);

// The limits as a limits file that readBandLimits reads back.
std::string bandLimitsText(const BandLimits& limits);

// A band's level against its limits: the margin is the distance to the nearer limit, 0 or more
// inside, below 0 outside (then the distance by which it lies above or below). Levels are
// singles, so a level is judged inside where it is the single nearest to a limit.
struct BandVerdict {
  int band;
  double level;  // relative to the limits' band where they are relative
  double margin;
  bool above;  // outside: beyond the upper limit; inside: nearer to it
  bool inside;
};

struct LimitsVerdict {
  std::vector<BandVerdict> bands;  // the checked ones
  bool passed() const;
  // The band with the smallest margin.
  const BandVerdict& closest() const;
};

LimitsVerdict checkBandLimits(const MeasurementSet& set, const BandLimits& limits);

// The lowest and highest level of each band among `golden` (at least one set), each widened by
// `margin` dB and rounded to a thousandth of a dB, outward where rounding would shut out a
// level; relative to `relativeToBand` where it is given.
BandLimits learnBandLimits(std::span<const MeasurementSet> golden, double margin, std::optional<int> relativeToBand);

// "PASS" and the closest band, or "FAIL" and each band outside with how far.
std::string verdictText(const LimitsVerdict& verdict);

}  // namespace mirto
