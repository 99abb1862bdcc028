/*
 * Reads, writes, learns and applies lower and upper limits for the band levels. Text goes line by
 * line through a LimitsReader into a BandLimits, or is refused with the number of the line at
 * fault; learnBandLimits builds the same structure from measured sets, and bandLimitsText writes
 * it in a form the reader takes back. Learning and checking share levelAgainstLimits, so both see
 * levels relative to the same band. checkBandLimits yields one verdict for each checked band,
 * which verdictText puts into words.
 */
#include "model/band_limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "console/cp437.h"
#include "model/band_average.h"

namespace mirto {

namespace {

// Limits are written to a thousandth of a dB; a learned limit never shuts out the units it
// was learned from.
constexpr double WRITTEN_STEP_DB = 0.001;

// Compares at the precision the sets' levels are stored in, so that a difference arising only in
// double arithmetic does not put a level outside its limit.
bool belowInSingles(double a, double b) { return static_cast<float>(a) < static_cast<float>(b); }

// `limit` to a thousandth, moved outward (`down` for a lower limit) where the rounded one would
// lie inward of it in single precision.
double writtenLimit(double limit, bool down) {
  double rounded = std::round(limit / WRITTEN_STEP_DB) * WRITTEN_STEP_DB;
  // A lower limit of 81.2346 rounds to 81.235, which would shut out the level it came from, so it
  // becomes 81.234. The product with the step may miss the decimal value by a tiny amount;
  // compared in singles, that does not cost a whole step.
  if (down ? belowInSingles(limit, rounded) : belowInSingles(rounded, limit)) {
    rounded += down ? -WRITTEN_STEP_DB : WRITTEN_STEP_DB;
  }
  return rounded;
}

std::string_view trimmedField(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    // On the last field the count wraps to a huge value, which substr cuts at the line's end.
    // There is thus at least one field, and a trailing comma gives an empty one.
    fields.push_back(trimmedField(line.substr(start, comma - start)));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

std::optional<double> numberOf(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // from_chars takes no leading plus, stops at the first character it cannot use and accepts "inf"
  // and "nan"; hence the prefix removed above, the test that the whole field was used, and the
  // test for a finite value.
  if (field.empty() || error != std::errc{} || end != field.data() + field.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

std::string printed(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// State carried from line to line. A header may come once, before the first row, and its second
// field decides how the rows after it are read; without one they hold lower and upper limits.
// Comments leave headerAllowed as it is, so they may precede the header.
struct LimitsReader {
  BandLimits limits;
  bool nominalForm = false;
  bool headerAllowed = true;
  int rows = 0;

  void comment(int line, std::string_view text) {
    const std::string words = lowered(trimmedField(text.substr(1)));
    if (!words.starts_with("relative to")) return;
    const std::string_view hertz = trimmedField(std::string_view(words).substr(std::string_view("relative to").size()));
    // Only a plain "hz" is taken off: "1 kHz" leaves "1 k", which is no number and is refused
    // rather than ignored.
    const auto number = numberOf(hertz.ends_with("hz") ? trimmedField(hertz.substr(0, hertz.size() - 2)) : hertz);
    limits.relativeToBand = number ? bandAtHertz(*number) : std::nullopt;
    if (!limits.relativeToBand) {
      throw LimitsRefusal{line, "'# relative to' takes a band's frequency in Hz; not " + quotedExcerpt(hertz)};
    }
  }

  void header(int line, const std::vector<std::string_view>& fields) {
    if (!headerAllowed || fields.size() != 3) {
      throw LimitsRefusal{line, "not a row of a band's frequency and two levels in dB: " +
                                    quotedExcerpt(fields.empty() ? std::string_view{} : fields.front())};
    }
    nominalForm = lowered(fields[1]).find("nominal") != std::string::npos;
    headerAllowed = false;
  }

  void row(int line, std::string_view text) {
    const std::vector<std::string_view> fields = fieldsOf(text);
    // The first field alone tells a header from a row, so a mistyped frequency after the first row
    // is refused by header().
    if (!numberOf(fields.front())) return header(line, fields);
    headerAllowed = false;
    if (fields.size() != 3) {
      throw LimitsRefusal{line, "a row holds 3 fields (band in Hz, " +
                                    std::string(nominalForm ? "nominal, tolerance" : "lower, upper") + "), not " +
                                    std::to_string(fields.size())};
    }
    const auto b = bandAtHertz(*numberOf(fields[0]));
    if (!b) throw LimitsRefusal{line, "no band lies at " + quotedExcerpt(fields[0]) + " Hz"};
    BandLimit& limit = limits.of(*b);
    if (limit.checked) throw LimitsRefusal{line, "the band at " + bandHertzText(*b) + " Hz has limits already"};
    const auto first = numberOf(fields[1]), second = numberOf(fields[2]);
    if (!first || !second) {
      throw LimitsRefusal{line, "not a number of dB: " + quotedExcerpt(first ? fields[2] : fields[1])};
    }
    // Tested before the limits are formed: 80 with tolerance 1.5 gives 78.5 to 81.5, but a
    // tolerance of -1 would give 81 to 79 and the less helpful message about crossed limits.
    if (nominalForm && *second < 0) throw LimitsRefusal{line, "a tolerance is not below 0 dB"};
    limit = nominalForm ? BandLimit{true, *first - *second, *first + *second} : BandLimit{true, *first, *second};
    if (limit.lower > limit.upper) throw LimitsRefusal{line, "the lower limit lies above the upper one"};
    ++rows;
  }
};

double levelAgainstLimits(const MeasurementSet& set, const BandLimits& limits, int b) {
  const double level = set.response(b);
  // The reference band measured against itself is 0 dB, so limits on it are limits around zero.
  return limits.relativeToBand ? level - static_cast<double>(set.response(*limits.relativeToBand)) : level;
}

std::string decibels(double value) { return printed("%.3g", std::fabs(value)) + " dB"; }

}  // namespace

std::optional<int> bandAtHertz(double hertz) {
  for (int b = 1; b <= BAND_COUNT; ++b) {
    const double nominal = static_cast<double>(band(b).mantissa) * std::pow(10.0, band(b).decade + 1);
    // The tolerance is relative, 0.01 Hz at 1000 Hz: enough for rounding in the mantissa, far too
    // little to reach a neighbouring band.
    if (std::fabs(hertz / nominal - 1.0) < 1e-5) return b;
  }
  return std::nullopt;
}

BandLimits readBandLimits(std::string_view text) {
  LimitsReader reader;
  int line = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(start, end - start);
    // trimmedField strips only spaces and tabs, so the carriage return of a CRLF ending must go
    // first.
    if (content.ends_with('\r')) content.remove_suffix(1);
    ++line;
    start = end + 1;
    content = trimmedField(content);
    if (content.starts_with('#')) {
      reader.comment(line, content);
    } else if (!content.empty()) {
      reader.row(line, content);
    }
  }
  if (reader.rows == 0) throw LimitsRefusal{line + 1, "no band's limits in the file"};
  return reader.limits;
}

std::string bandLimitsText(const BandLimits& limits) {
  std::string text = "# limits of the band levels in dB\n";
  if (limits.relativeToBand) text += "# relative to " + bandHertzText(*limits.relativeToBand) + "\n";
  // Without the word "nominal" here, the reader takes the two levels as lower and upper. Unchecked
  // bands are left out below; if none is checked, readBandLimits refuses the text for having no
  // rows.
  text += "band_hz,lower_db,upper_db\n";
  for (int b = 1; b <= BAND_COUNT; ++b) {
    if (!limits.of(b).checked) continue;
    text +=
        bandHertzText(b) + "," + printed("%.3f", limits.of(b).lower) + "," + printed("%.3f", limits.of(b).upper) + "\n";
  }
  return text;
}

bool LimitsVerdict::passed() const {
  return std::all_of(bands.begin(), bands.end(), [](const BandVerdict& v) { return v.inside; });
}

// Needs at least one band. Margins are negative outside the limits, so after a failure this is the
// band furthest out; of equal margins the lowest band wins.
const BandVerdict& LimitsVerdict::closest() const {
  return *std::min_element(bands.begin(), bands.end(),
                           [](const BandVerdict& a, const BandVerdict& b) { return a.margin < b.margin; });
}

LimitsVerdict checkBandLimits(const MeasurementSet& set, const BandLimits& limits) {
  LimitsVerdict verdict;
  for (int b = 1; b <= BAND_COUNT; ++b) {
    const BandLimit& limit = limits.of(b);
    if (!limit.checked) continue;
    const double level = levelAgainstLimits(set, limits, b);
    const double toUpper = limit.upper - level, toLower = level - limit.lower;
    const bool inside = !belowInSingles(level, limit.lower) && !belowInSingles(limit.upper, level);
    const double margin = std::min(toUpper, toLower);
    // A level equal to its limit in singles can lie a hair beyond it in doubles; it counts as
    // inside, so its margin is raised to 0 instead of showing as negative.
    verdict.bands.push_back({b, level, inside ? std::max(margin, 0.0) : margin, toUpper < toLower, inside});
  }
  return verdict;
}

BandLimits learnBandLimits(std::span<const MeasurementSet> golden, double margin, std::optional<int> relativeToBand) {
  BandLimits limits;
  // Set before the loop, because levelAgainstLimits reads it from here.
  limits.relativeToBand = relativeToBand;
  for (int b = 1; b <= BAND_COUNT; ++b) {
    double lowest = levelAgainstLimits(golden.front(), limits, b), highest = lowest;
    for (const MeasurementSet& set : golden) {
      lowest = std::min(lowest, levelAgainstLimits(set, limits, b));
      highest = std::max(highest, levelAgainstLimits(set, limits, b));
    }
    // The margin is added before rounding outward: levels from 80.1 to 81.3 with a margin of 0.5
    // give 79.6 to 81.8.
    limits.of(b) = {true, writtenLimit(lowest - margin, true), writtenLimit(highest + margin, false)};
  }
  return limits;
}

std::string verdictText(const LimitsVerdict& verdict) {
  // No checked band counts as a pass, and closest() must not be called then.
  if (verdict.bands.empty()) return "PASS";
  if (verdict.passed()) {
    const BandVerdict& closest = verdict.closest();
    return "PASS, closest " + decibels(closest.margin) + " inside at " + bandHertzText(closest.band) + " Hz";
  }
  std::string text = "FAIL";
  for (const BandVerdict& band : verdict.bands) {
    if (band.inside) continue;
    // A length of 4 means that only "FAIL" stands there yet, so no comma is due.
    text += (text.size() == 4 ? " " : ", ") + bandHertzText(band.band) + " Hz " + decibels(band.margin) +
            (band.above ? " above" : " below");
  }
  return text;
}

}  // namespace mirto
