// Recordings as they come from real set-ups, each with an answer known in closed form: late
// recorders, DC, rooms and echoes, silence, damaged samples, short windows, sweeps that end
// inside the top band. Devices are built here: transfer functions, impulse responses, delays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "measure/band_levels.h"
#include "measure/measurement_text.h"
#include "measure/sweep.h"
#include "measure/sweep_analysis.h"
#include "model/third_octave.h"
#include "synthetic_recording.h"

namespace mirto::measure {
namespace {

using testing::TransferFunction;
using Complex = std::complex<double>;

TransferFunction flat() {
  return [](double) { return Complex(1); };
}

// A second-order high-pass and a low-pass around the audio band: a device with memory at both
// ends, so that a cut or a window shows in the levels.
TransferFunction bandPass(double low, double high) {
  return [=](double f) {
    const Complex s{0, 2 * std::numbers::pi * f};
    const double wl = 2 * std::numbers::pi * low, wh = 2 * std::numbers::pi * high;
    return s * s / (s * s + s * (std::numbers::sqrt2 * wl) + wl * wl) * wh * wh /
           (s * s + s * (std::numbers::sqrt2 * wh) + wh * wh);
  };
}

// A direct path and an echo `delay` later at `gainDb`.
TransferFunction withEcho(double delay, double gainDb) {
  return
      [=](double f) { return 1.0 + std::pow(10.0, gainDb / 20) * std::polar(1.0, -2 * std::numbers::pi * f * delay); };
}

// The mean of |H|^2 over frequencies `from` to `to` on a log axis, by Simpson's rule, in dB.
double logMeanDb(const TransferFunction& h, double from, double to) {
  const double a = std::log(from), b = std::log(to);
  constexpr int STEPS = 4000;
  double sum = 0;
  for (int i = 0; i <= STEPS; ++i) {
    const double weight = i == 0 || i == STEPS ? 1 : i % 2 == 1 ? 4 : 2;
    sum += weight * std::norm(h(std::exp(a + (b - a) * i / STEPS)));
  }
  return 10 * std::log10(sum / (3 * STEPS));
}

struct PlayedSweep {
  SweepPlan plan;
  std::vector<float> sweep;
  explicit PlayedSweep(const SweepSettings& settings = {}) : plan(planSweep(settings)), sweep(sweepSamples(plan)) {}
};

std::vector<float> withoutStart(std::vector<float> recording, double seconds, double rate) {
  recording.erase(recording.begin(), recording.begin() + static_cast<long>(std::llround(seconds * rate)));
  return recording;
}

void expectBands(const SweepMeasurement& measurement, const SweepPlan& plan, const TransferFunction& h,
                 double tolerance, int firstBand = 1) {
  const auto levels =
      bandLevelsDb(measurement.response.linear, measurement.response.binWidth, highestMeasuredFrequency(plan));
  for (int b = firstBand; b <= BAND_COUNT; ++b) {
    const BandEdges edges = thirdOctaveBand(b);
    const double expected = logMeanDb(h, edges.lower, std::min(edges.upper, plan.fullLevelTo()));
    EXPECT_NEAR(levels[static_cast<std::size_t>(b - 1)], expected, tolerance) << "band " << b;
  }
}

std::string refusalOf(const PlayedSweep& s, std::span<const float> recording, const AnalysisSettings& settings = {}) {
  try {
    analyseRecording(s.plan, s.sweep, recording, settings);
  } catch (const MeasureRefusal& refusal) {
    return refusal.reason;
  }
  return "";
}

// A 10 s sweep stays below the 31.5 Hz band's lower edge (28.18 Hz) for its first
// 10 s * ln(28.18 / 10) / ln(23520 / 10) = 1.335 s, so a recorder started up to then loses
// nothing a band needs; a 2 s sweep is past it after 0.267 s, and 0.43 s in it plays
// 10 * 2352^(0.43 / 2) = 53 Hz.
TEST(SweepTrust, TheArrivalIsFoundWhereverItIsAndAMissingStartIsRefusedWithWhatIsMissing) {
  // A device without memory loses nothing a band needs; one with a 15 Hz high-pass still rings,
  // after the recorder started, from what it played before, and the lowest band reads that.
  const TransferFunction memoryless = flat(), ringing = bandPass(15, 21000);
  struct Case {
    double seconds;  // the sweep's
    double late;     // how late the recorder started, negative for a delay in the device
    const TransferFunction* device;
    double tolerance;  // dB
    const char* refusal;
  };
  const Case cases[] = {
      {10, 0.3, &memoryless, 0.002, ""},
      {10, 1.2, &memoryless, 0.002, ""},
      {2, 0.2, &memoryless, 0.002, ""},
      {10, 0.3, &ringing, 0.05, ""},
      {10, 1.2, &ringing, 0.05, ""},
      {10, -2.7, &ringing, 0.02, ""},
      {2, 0.2, &ringing, 0.05, ""},
      {2, 0.43, &ringing, 0,
       "the recording lacks the sweep's first 0.43 s (up to 53 Hz; the 31.5 Hz band needs it from 0.27 s on)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sweep of " + std::to_string(c.seconds) + " s, recorder late by " + std::to_string(c.late) + " s" +
                 (c.device == &ringing ? ", a ringing device" : ""));
    const TransferFunction& device = *c.device;
    const PlayedSweep s({c.seconds, 48000, 10, 24000, -12});
    const double delay = std::max(0.0, -c.late);
    const std::vector<float> recording =
        withoutStart(testing::throughFilter(s.sweep, s.plan.rate, device, delay, 0.5, 90), std::max(0.0, c.late),
                     s.plan.rate);
    const std::string refusal = refusalOf(s, recording);
    EXPECT_TRUE(refusal.starts_with(c.refusal)) << refusal;
    if (*c.refusal != '\0') continue;
    const SweepMeasurement measurement = analyseRecording(s.plan, s.sweep, recording);
    EXPECT_NEAR(measurement.latencySeconds, -c.late, 3 / s.plan.rate);
    expectBands(measurement, s.plan, device, c.tolerance);
    const std::string line = levelsLine(measurement);
    char latency[64];
    if (c.late > 0) {
      std::snprintf(latency, sizeof latency, "recording started %.3f s into the sweep", c.late);
    } else {
      std::snprintf(latency, sizeof latency, "latency %.1f ms", -1000 * c.late);
    }
    EXPECT_NE(line.find(latency), std::string::npos) << line;
  }
}

TEST(SweepTrust, ASweepArrivingLaterThanTheLatencyAllowedIsRefusedSayingSo) {
  const PlayedSweep s({2, 48000, 10, 24000, -12});
  const std::vector<float> recording = testing::throughFilter(s.sweep, s.plan.rate, flat(), 3.5, 0.5, 90);
  EXPECT_EQ(refusalOf(s, recording, {.maxLatencySeconds = 4}), "");
  EXPECT_TRUE(refusalOf(s, recording, {.maxLatencySeconds = 1})
                  .starts_with("the sweep does not arrive complete within the first 5.0 s: allow a longer latency"))
      << refusalOf(s, recording, {.maxLatencySeconds = 1});
  // What the analysis reads is all it needs: the recording's length beyond it changes nothing.
  EXPECT_EQ(analysedSamples(s.plan, 3), s.plan.totalSamples + 6 * 48000);
}

// The sweep's own mean, tiny, is no DC: a flat device passes it, and nothing is reported.
TEST(SweepTrust, DcIsRemovedBeforeTheAnalysisAndReportedWhereItMatters) {
  struct Case {
    double sweepSeconds;
    bool flatDevice;
    double dcDbfs;
    bool reported;
  };
  const Case cases[] = {{10, false, -200, false}, {2, true, -200, false}, {10, true, -200, false},
                        {10, false, -40, true},   {10, false, -20, true}, {2, true, -20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("DC at " + std::to_string(c.dcDbfs) + " dBFS, sweep of " + std::to_string(c.sweepSeconds) + " s");
    const PlayedSweep s({c.sweepSeconds, 48000, 10, 24000, -12});
    const TransferFunction device = c.flatDevice ? flat() : bandPass(20, 20000);
    std::vector<float> recording = testing::throughFilter(s.sweep, s.plan.rate, device, 0.1, 0.5, 80);
    for (float& sample : recording) sample = static_cast<float>(sample + std::pow(10.0, c.dcDbfs / 20));
    const SweepMeasurement measurement = analyseRecording(s.plan, s.sweep, recording);
    expectBands(measurement, s.plan, device, 0.01);
    EXPECT_GT(measurement.snrDb, WARNING_SNR_DB);
    const std::string line = levelsLine(measurement);
    EXPECT_EQ(line.find("(low"), std::string::npos) << line;
    const std::size_t dc = line.find(", DC ");
    ASSERT_EQ(dc != std::string::npos, c.reported) << line;
    if (c.reported) {
      EXPECT_TRUE(line.ends_with(" dBFS removed")) << line;
      EXPECT_NEAR(std::stod(line.substr(dc + 5)), c.dcDbfs, 0.15) << line;
    }
  }
}

// The ratio the recording holds: the device's output over the sweep's span against the noise
// added, both known here.
double trueSnrDb(std::span<const float> clean, std::span<const float> noisy, std::size_t from, std::size_t samples) {
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    const double n = static_cast<double>(noisy[i]) - clean[i];
    noise += n * n;
    if (i >= from && i < from + samples) signal += static_cast<double>(clean[i]) * clean[i];
  }
  return 10 * std::log10(signal / static_cast<double>(samples) / (noise / static_cast<double>(clean.size())));
}

// A room: Gaussian noise under an exponential decay of 60 dB in rt60 seconds, after a direct
// sound of unit gain.
std::vector<double> room(double rt60, double rate) {
  std::vector<double> h(static_cast<std::size_t>(1.5 * rt60 * rate));
  std::mt19937_64 generator(5);
  std::normal_distribution<double> gauss(0.0, 0.02);
  for (std::size_t i = 0; i < h.size(); ++i) {
    h[i] = gauss(generator) * std::pow(10.0, -3 * static_cast<double>(i) / rate / rt60);
  }
  h[0] = 1;
  return h;
}

// Reverberation and echoes inside the window are the device's response, not noise: the figure
// is the recording's ratio whatever comes after the sweep and however long it is recorded.
TEST(SweepTrust, TheNoiseFigureIsTheRecordingsOwnWhateverTheRoomAndTheLength) {
  const PlayedSweep s;
  const std::vector<double> room04 = room(0.4, s.plan.rate);
  const std::vector<double> echo = [&] {
    std::vector<double> h(static_cast<std::size_t>(s.plan.rate) + 1, 0.0);
    h.front() = 1;
    h.back() = 0.5;  // -6 dB, 1 s later
    return h;
  }();
  struct Case {
    const char* name;
    const std::vector<double>* h;
    double tailSeconds;
    double noiseDb;
  };
  const Case cases[] = {
      {"room RT60 0.4 s, 0.5 s more recorded", &room04, 0.5, 85},
      {"room RT60 0.4 s, 5 s more recorded", &room04, 5, 85},
      {"echo -6 dB at 1 s", &echo, 1, 70},
      {"white noise only", nullptr, 0.5, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> unit{1.0};
    const std::span<const double> h = c.h ? std::span<const double>(*c.h) : std::span<const double>(unit);
    const std::vector<float> clean = testing::throughImpulseResponse(s.sweep, s.plan.rate, h, c.tailSeconds, 400);
    const std::vector<float> noisy = testing::throughImpulseResponse(s.sweep, s.plan.rate, h, c.tailSeconds, c.noiseDb);
    const SweepMeasurement measurement = analyseRecording(s.plan, s.sweep, noisy);
    const double expected = trueSnrDb(clean, noisy, 0, s.plan.sweepSamples);
    EXPECT_NEAR(measurement.snrDb, expected, 1.0);
    EXPECT_FALSE(measurement.noiseBelowResolution);
    std::printf("%-40s signal to noise %.2f dB, in the recording %.2f dB\n", c.name, measurement.snrDb, expected);
  }
}

// The refusal below 10 dB and the warning below 40 dB, each tried a few dB either side.
TEST(SweepTrust, TheNoiseThresholdsRefuseAndWarnWhereTheySay) {
  const PlayedSweep s({2, 48000, 10, 24000, -12});
  struct Case {
    double noiseDb;  // below the sweep's RMS
    bool refused;
    bool warned;
  };
  for (const Case c : {Case{6, true, true}, Case{14, false, true}, Case{35, false, true}, Case{45, false, false}}) {
    SCOPED_TRACE("noise " + std::to_string(c.noiseDb) + " dB below the sweep");
    const std::vector<float> recording = testing::throughFilter(s.sweep, s.plan.rate, flat(), 0.1, 0.5, c.noiseDb);
    const std::string refusal = refusalOf(s, recording);
    EXPECT_EQ(!refusal.empty(), c.refused) << refusal;
    if (c.refused) {
      EXPECT_TRUE(refusal.starts_with("the sweep is not found above the noise")) << refusal;
      continue;
    }
    const SweepMeasurement measurement = analyseRecording(s.plan, s.sweep, recording);
    EXPECT_NEAR(measurement.snrDb, c.noiseDb, 1.0);
    EXPECT_EQ(levelsLine(measurement).find("(low: the levels are uncertain)") != std::string::npos, c.warned);
  }
}

// Rounding to 2^-15 without dither leaves an error of variance 2^-30 / 12 during the sweep and
// exact zeros in its silence; TPDF dither of two steps' width adds 2^-30 / 6 more.
TEST(SweepTrust, DigitalSilenceReadsBelowTheRecordingsResolution) {
  const PlayedSweep s;
  const std::vector<float> clean = testing::throughFilter(s.sweep, s.plan.rate, flat(), 0.2, 0.5, 400);
  std::mt19937_64 generator(9);
  std::uniform_real_distribution<double> uniform(-0.5, 0.5);
  const auto sixteenBits = [&](bool dithered) {
    std::vector<float> recording(clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i) {
      const double dither = dithered ? uniform(generator) + uniform(generator) : 0;
      recording[i] = static_cast<float>(std::round(clean[i] * 32768 + dither) / 32768);
    }
    return recording;
  };
  struct Case {
    const char* name;
    std::vector<float> recording;
    bool belowResolution;
  };
  const Case cases[] = {{"float, no noise", clean, true},
                        {"16 bits, no dither", sixteenBits(false), true},
                        {"16 bits, dithered", sixteenBits(true), false}};
  const double rms = testing::sweepRms(s.sweep);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SweepMeasurement measurement = analyseRecording(s.plan, s.sweep, c.recording);
    EXPECT_EQ(measurement.noiseBelowResolution, c.belowResolution);
    const std::string line = levelsLine(measurement);
    EXPECT_EQ(line.find("noise below the recording's resolution") != std::string::npos, c.belowResolution) << line;
    EXPECT_EQ(line.find("above 150"), std::string::npos) << line;
    if (std::string(c.name) == "16 bits, dithered") {
      EXPECT_NEAR(measurement.snrDb, 10 * std::log10(rms * rms / (std::pow(2.0, -30) / 4)), 1.0);
    }
  }
}

TEST(SweepTrust, ANonFiniteSampleIsRefusedNamingTheTimeOfTheFirst) {
  const PlayedSweep s({2, 48000, 10, 24000, -12});
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    std::vector<float> recording = testing::throughFilter(s.sweep, s.plan.rate, flat(), 0.1, 0.5, 80);
    recording[static_cast<std::size_t>(1.25 * 48000)] = bad;
    recording[static_cast<std::size_t>(2.5 * 48000)] = bad;
    EXPECT_TRUE(
        refusalOf(s, recording).starts_with("the recording holds a sample that is not a number (the first at 1.250 s)"))
        << refusalOf(s, recording);
  }
}

// An echo 10 ms after the direct sound: a 30 ms window keeps it (the bands read the comb
// |1 + g e^(-j 2 pi f 10 ms)|^2), a 5 ms one leaves it out (the bands read the direct path's
// 0 dB) and marks the bands whose period is longer than 5 ms, below 200 Hz.
TEST(SweepTrust, TheWindowKeepsAnEchoInsideItAndLeavesOneOutside) {
  const PlayedSweep s;
  const TransferFunction device = withEcho(0.010, -6);
  const std::vector<float> recording = testing::throughFilter(s.sweep, s.plan.rate, device, 0.1, 0.5, 90);
  struct Case {
    double windowSeconds;
    TransferFunction expected;
    int firstResolvedBand;
  };
  const Case cases[] = {{0, device, 1}, {0.030, device, 1}, {0.005, flat(), 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("window " + std::to_string(c.windowSeconds) + " s");
    const SweepMeasurement measurement =
        analyseRecording(s.plan, s.sweep, recording, {.windowSeconds = c.windowSeconds});
    expectBands(measurement, s.plan, c.expected, 0.05, c.firstResolvedBand);
    const auto distortion = bandDistortion(measurement.response, s.plan);
    for (int b = 1; b <= BAND_COUNT; ++b) {
      const std::string line = bandLine(b, distortion[static_cast<std::size_t>(b - 1)], s.plan, measurement);
      EXPECT_EQ(line.find("; not resolved by the 5 ms window") != std::string::npos, b < c.firstResolvedBand) << line;
    }
  }
}

// A device stopping at 19 kHz passes ln(19000 / 17783) / ln(22387 / 17783) = 29 % of the
// 20 kHz band's width on the log axis: -5.4 dB. At 44.1 kHz the sweep stops at
// 21609 / 2^(1/32) = 21146 Hz, and the band is the mean over 17783 to 21146 Hz.
TEST(SweepTrust, TheTopBandIsTheMeanOverWhatTheSweepReaches) {
  const TransferFunction stopsAt19k = [](double f) { return Complex(f < 19000 ? 1 : 0); };
  const double passing =
      std::log(19000 / thirdOctaveBand(13).lower) / std::log(thirdOctaveBand(13).upper / thirdOctaveBand(13).lower);
  EXPECT_NEAR(10 * std::log10(passing), -5.4, 0.05);
  for (const double rate : {48000.0, 44100.0}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    const PlayedSweep s({10, rate, 10, 24000, -12});
    ASSERT_FALSE(sweepProblem(s.plan));
    for (const TransferFunction& device : {flat(), stopsAt19k}) {
      const SweepMeasurement measurement =
          analyseRecording(s.plan, s.sweep, testing::throughFilter(s.sweep, rate, device, 0.1, 0.5, 90));
      expectBands(measurement, s.plan, device, 0.02);
    }
    const SweepMeasurement measurement =
        analyseRecording(s.plan, s.sweep, testing::throughFilter(s.sweep, rate, flat(), 0.1, 0.5, 90));
    const std::string line = bandLine(13, bandDistortion(measurement.response, s.plan)[12], s.plan, measurement);
    EXPECT_EQ(line.find("; level up to 21146 Hz, where the sweep ends") != std::string::npos, rate == 44100) << line;
  }
}

}  // namespace
}  // namespace mirto::measure
