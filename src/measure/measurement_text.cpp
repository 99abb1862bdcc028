/*
 * Turns the figures of a sweep measurement into the text lines stored with the data. Small helpers
 * format numbers, single harmonics and the latency, and the public functions join them into whole
 * lines. A band's line starts from its distortion text and gains a remark for each limit that
 * affects its level.
 */
#include "measure/measurement_text.h"

#include <cstdio>

#include "model/measurement_set.h"
#include "model/third_octave.h"

namespace mirto::measure {

namespace {

std::string printed(const char* format, double value) {
  // A longer result is cut to 47 characters; `format` must take exactly one double.
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Three significant digits, so small values stay readable: 0.01234 prints as "0.0123 %".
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

// A negative latency means that the recording began after the sweep did: -1.5 prints as "recording
// started 1.500 s into the sweep".
std::string latencyText(const SweepMeasurement& measurement) {
  if (measurement.latencySeconds >= 0) return "latency " + printed("%.1f", 1000 * measurement.latencySeconds) + " ms";
  return "recording started " + printed("%.3f", -measurement.latencySeconds) + " s into the sweep";
}

}  // namespace

std::string conditionsLine(const SweepPlan& plan, const std::string& when) {
  // Cuts the prefix by length without comparing it, so describeSweep's text has to start with
  // exactly these words.
  return "Sweep " + describeSweep(plan).substr(std::string("mirto sweep ").size()) + "; measured " + when;
}

std::string levelsLine(const SweepMeasurement& measurement) {
  std::string line = "Peak " + printed("%.1f", measurement.peakDbfs) + " dBFS, ";
  // With the noise too small to resolve, the ratio is only a lower bound, hence "or more".
  if (measurement.noiseBelowResolution) {
    line += "noise below the recording's resolution (signal to noise " + printed("%.1f", measurement.snrDb) +
            " dB or more)";
  } else {
    line += "signal to noise " + printed("%.1f", measurement.snrDb) + " dB";
  }
  if (measurement.snrDb < WARNING_SNR_DB) line += " (low: the levels are uncertain)";
  line += ", " + latencyText(measurement);
  if (measurement.dcDbfs > LEAST_REPORTED_DC_DBFS)
    line += ", DC " + printed("%.1f", measurement.dcDbfs) + " dBFS removed";
  return line;
}

std::string distortionLine(int b, const BandDistortion& distortion) {
  const std::string start = std::string("THD ") + band(b).label + " Hz  ";
  const bool beyond = distortion.findings[0] == HarmonicFinding::BeyondSweep &&
                      distortion.findings[1] == HarmonicFinding::BeyondSweep;
  if (beyond) return start + "harmonics above the sweep";
  const bool belowNoise = distortion.findings[0] == HarmonicFinding::BelowNoise &&
                          distortion.findings[1] == HarmonicFinding::BelowNoise;
  if (belowNoise) return start + "below noise";
  // Reached when one harmonic is below the noise and the other above the sweep: there is no total
  // to print, so each gets its own reason.
  if (!distortion.anyMeasured()) return start + harmonicText(distortion, 0) + ", " + harmonicText(distortion, 1);
  // Harmonics of 3 % and 4 % print as "5 %  (2nd 3 %, 3rd 4 %)"; with just one measured, the total
  // equals it.
  return start + percent(distortion.totalPercent()) + "  (" + harmonicText(distortion, 0) + ", " +
         harmonicText(distortion, 1) + ")";
}

std::string bandLine(int b, const BandDistortion& distortion, const SweepPlan& plan,
                     const SweepMeasurement& measurement) {
  std::string line = distortionLine(b, distortion);
  const double measuredTo = highestMeasuredFrequency(plan);
  // The same limit cuts the band in bandLevelsDb when it is passed as `highest`.
  if (thirdOctaveBand(b).upper > measuredTo)
    line += "; level up to " + printed("%.0f", measuredTo) + " Hz, where the sweep ends";
  // One period at the band's centre must fit in the window: 100 Hz needs 10 ms, so a 5 ms window
  // adds the remark. A window of 0 adds none.
  if (measurement.windowSeconds > 0 && 1 / thirdOctaveBand(b).centre > measurement.windowSeconds)
    line += "; not resolved by the " + printed("%.3g", 1000 * measurement.windowSeconds) + " ms window";
  return line;
}

}  // namespace mirto::measure
