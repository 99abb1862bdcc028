// The text lines a measured data file carries, from findings set here.
#include "measure/measurement_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace mirto::measure {
namespace {

TEST(MeasurementText, EachBandLineSaysWhatBecameOfEachHarmonic) {
  using enum HarmonicFinding;
  struct Case {
    int band;
    BandDistortion distortion;
    const char* line;
  };
  // The total is the root of the sum of squares: 3 % and 4 % give 5 %. A harmonic that was not
  // measured adds nothing to it, so 12 % alone stays 12 %, and its finding stands where its figure
  // would. Two equal findings without a measurement are said once, without a total.
  const Case cases[] = {
      {1, {{BelowNoise, BelowNoise}, {}}, "THD   31.5 Hz  below noise"},
      {13, {{BeyondSweep, BeyondSweep}, {}}, "THD 20,000 Hz  harmonics above the sweep"},
      {9, {{BelowNoise, BeyondSweep}, {}}, "THD  8,000 Hz  2nd below noise, 3rd above the sweep"},
      {9, {{Measured, BeyondSweep}, {12, 0}}, "THD  8,000 Hz  12 %  (2nd 12 %, 3rd above the sweep)"},
      {5, {{Measured, Measured}, {3, 4}}, "THD    500 Hz  5 %  (2nd 3 %, 3rd 4 %)"},
      {5, {{BelowNoise, Measured}, {0, 0.0123}}, "THD    500 Hz  0.0123 %  (2nd below noise, 3rd 0.0123 %)"},
  };
  for (const Case& c : cases) EXPECT_EQ(distortionLine(c.band, c.distortion), c.line);
}

TEST(MeasurementText, TheLevelsLineGivesTheNoiseTheLatencyAndTheDcRemoved) {
  // Minus infinity is the level of a zero offset, 20 log10(0), and must leave the DC clause out.
  const double none = -std::numeric_limits<double>::infinity();
  struct Case {
    SweepMeasurement measurement;
    const char* line;
  };
  const auto made = [](double snr, bool belowResolution, double latency, double dc) {
    SweepMeasurement m;
    m.peakDbfs = -12.04;
    m.snrDb = snr;
    m.noiseBelowResolution = belowResolution;
    m.latencySeconds = latency;
    m.dcDbfs = dc;
    return m;
  };
  // The rows cover the clauses that depend on the findings. A latency of 0.0123 s reads as 12.3
  // ms, but a negative one, -1.2 s, means the sweep was already playing when the recording began.
  // A ratio of 39.9 dB earns the warning. Noise below the resolution makes the ratio a lower
  // bound, hence "or more".
  const Case cases[] = {
      {made(85.04, false, 0.0123, none), "Peak -12.0 dBFS, signal to noise 85.0 dB, latency 12.3 ms"},
      {made(39.9, false, 0, -60.5),
       "Peak -12.0 dBFS, signal to noise 39.9 dB (low: the levels are uncertain), "
       "latency 0.0 ms"},
      {made(97.1, true, -1.2, -20.0),
       "Peak -12.0 dBFS, noise below the recording's resolution (signal to noise 97.1 dB or more), recording started "
       "1.200 s into the sweep, DC -20.0 dBFS removed"},
  };
  for (const Case& c : cases) EXPECT_EQ(levelsLine(c.measurement), c.line);
}

}  // namespace
}  // namespace mirto::measure
