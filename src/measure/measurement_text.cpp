/*
 * Turns the results of a sweep measurement into lines of text for the user: the conditions, the
 * peak and noise figures, and the distortion of one band. Numbers pass through one formatting
 * helper, and findings without a number become words.
 */
#include "measure/measurement_text.h"

#include <cstdio>

#include "model/measurement_set.h"

namespace mirto::measure {

namespace {

// Signal to noise ratios beyond this are the numbers' own noise, not the recording's.
constexpr double HIGHEST_SHOWN_SNR_DB = 150;

std::string printed(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Three significant digits, so small values keep their detail: 0.012345 becomes "0.0123 %".
std::string percent(double value) { return printed("%.3g %%", value); }

std::string harmonicText(const BandDistortion& distortion, std::size_t k) {
  const std::string name = k == 0 ? "2nd " : "3rd ";
  switch (distortion.findings[k]) {
    case HarmonicFinding::Measured: return name + percent(distortion.percent[k]);
    case HarmonicFinding::BelowNoise: return name + "below noise";
    case HarmonicFinding::BeyondSweep: break;
  }
  return name + "above the sweep";
}

}  // namespace

std::string conditionsLine(const SweepPlan& plan, const std::string& when) {
  // Cuts the first 12 characters off the description, so describeSweep has to go on starting with
  // exactly "mirto sweep ".
  return "Sweep " + describeSweep(plan).substr(std::string("mirto sweep ").size()) + "; measured " + when;
}

std::string levelsLine(const SweepMeasurement& measurement) {
  std::string line = "Peak " + printed("%.1f", measurement.peakDbfs) + " dBFS, signal to noise ";
  // A ratio of 163.2 is shown as "above 150", one of 62.34 as "62.3".
  line += measurement.snrDb > HIGHEST_SHOWN_SNR_DB ? "above " + printed("%.0f", HIGHEST_SHOWN_SNR_DB)
                                                   : printed("%.1f", measurement.snrDb);
  line += " dB against the silence after the sweep";
  if (measurement.snrDb < WARNING_SNR_DB) line += " (low: the levels are uncertain)";
  return line;
}

std::string distortionLine(int b, const BandDistortion& distortion) {
  const std::string start = std::string("THD ") + band(b).label + " Hz  ";
  const bool beyond = distortion.findings[0] == HarmonicFinding::BeyondSweep &&
                      distortion.findings[1] == HarmonicFinding::BeyondSweep;
  // Needs both harmonics beyond the sweep. If one is beyond it and the other below noise, the next
  // test answers "below noise".
  if (beyond) return start + "harmonics above the sweep";
  if (!distortion.anyMeasured()) return start + "below noise";
  // The total covers measured harmonics only, and the brackets show what it leaves out: a 2nd of
  // 0.5 % with the 3rd out of range gives "0.5 %  (2nd 0.5 %, 3rd above the sweep)".
  return start + percent(distortion.totalPercent()) + "  (" + harmonicText(distortion, 0) + ", " +
         harmonicText(distortion, 1) + ")";
}

}  // namespace mirto::measure
