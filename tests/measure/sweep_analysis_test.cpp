// Recordings whose answers are known in closed form, made from the program's own sweep: the
// band levels against the analytic |H|^2 integrated over each third octave, the distortion
// against the harmonics a polynomial makes of a sine.
#include "measure/sweep_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "measure/band_levels.h"
#include "measure/sweep.h"
#include "model/third_octave.h"
#include "synthetic_recording.h"

namespace mirto::measure {
namespace {

using testing::TransferFunction;
using Complex = std::complex<double>;

Complex jOmega(double f) { return {0, 2 * std::numbers::pi * f}; }

TransferFunction peaking(double centre, double gainDb, double q) {
  return [=](double f) {
    const Complex s = jOmega(f);
    const double w = 2 * std::numbers::pi * centre, a = std::pow(10.0, gainDb / 40);
    return (s * s + s * (a * w / q) + w * w) / (s * s + s * (w / (a * q)) + w * w);
  };
}

TransferFunction highPass(double corner) {
  return [=](double f) {
    const Complex s = jOmega(f);
    const double w = 2 * std::numbers::pi * corner;
    return s * s / (s * s + s * (std::numbers::sqrt2 * w) + w * w);
  };
}

TransferFunction lowPass(double corner) {
  return [=](double f) {
    const Complex s = jOmega(f);
    const double w = 2 * std::numbers::pi * corner;
    return w * w / (s * s + s * (std::numbers::sqrt2 * w) + w * w);
  };
}

TransferFunction gain(double db) {
  return [=](double) { return Complex(std::pow(10.0, db / 20)); };
}

TransferFunction chain(const std::vector<TransferFunction>& parts) {
  return [=](double f) {
    Complex h = 1;
    for (const TransferFunction& part : parts) h *= part(f);
    return h;
  };
}

// The mean of |H|^2 over the band on a log axis, by Simpson's rule in ln f, in dB.
double analyticBandLevel(const TransferFunction& h, int b) {
  const BandEdges edges = thirdOctaveBand(b);
  const double from = std::log(edges.lower), to = std::log(edges.upper);
  constexpr int STEPS = 4000;
  double sum = 0;
  for (int i = 0; i <= STEPS; ++i) {
    const double weight = i == 0 || i == STEPS ? 1 : i % 2 == 1 ? 4 : 2;
    sum += weight * std::norm(h(std::exp(from + (to - from) * i / STEPS)));
  }
  return 10 * std::log10(sum / (3 * STEPS));
}

struct FilterCase {
  std::string name;
  TransferFunction h;
  double delaySeconds;
  double noiseDb;  // below the sweep's RMS
};

TEST(SweepAnalysis, BandLevelsMatchTheAnalyticFiltersWithinFiveHundredthsOfADecibel) {
  const SweepPlan plan = planSweep(SweepSettings{});
  const std::vector<float> sweep = sweepSamples(plan);
  const std::vector<FilterCase> cases{
      {"unity", gain(0), 0, 400},
      {"peaking +6 dB at 1 kHz", peaking(1000, 6, 1.4), 0.2, 400},
      {"high-pass 60 Hz", highPass(60), 0.2, 400},
      {"low-pass 16 kHz", lowPass(16000), 0.2, 400},
      {"gain -20 dB", gain(-20), 0.2, 400},
      {"all of them, 1.3 s late, noise 70 dB below",
       chain({peaking(1000, 6, 1.4), highPass(60), lowPass(16000), gain(-20)}), 1.3, 70},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> recording = testing::throughFilter(sweep, plan.rate, c.h, c.delaySeconds, 0.5, c.noiseDb);
    const SweepMeasurement measurement = analyseRecording(plan, sweep, recording);
    // The strongest sample of the impulse response, a sample or two late behind a low-pass.
    EXPECT_NEAR(static_cast<double>(measurement.lag), c.delaySeconds * plan.rate, 2);
    const auto levels = bandLevelsDb(measurement.response.linear, measurement.response.binWidth);
    double worst = 0;
    for (int b = 1; b <= BAND_COUNT; ++b) {
      const double expected = analyticBandLevel(c.h, b);
      EXPECT_NEAR(levels[static_cast<std::size_t>(b - 1)], expected, 0.05) << "band " << b;
      worst = std::max(worst, std::abs(levels[static_cast<std::size_t>(b - 1)] - expected));
    }
    std::printf("%-45s worst band %.4f dB from the analytic level\n", c.name.c_str(), worst);
  }
}

// x = A sin(p): x^2 = A^2 (1 - cos 2p) / 2 and x^3 = A^3 (3 sin p - sin 3p) / 4, so the
// fundamental is A (1 + 3 b A^2 / 4), the 2nd harmonic a A^2 / 2 and the 3rd b A^3 / 4. A
// harmonic is measured where all of the band's k-th multiple lies within the sweep's full
// level: a sweep to 22900 Hz plays at full level up to 22900 / 2^(1/32) = 22407 Hz, so the
// 10 kHz band's 2nd harmonic (17825 to 22440 Hz) lies partly past it, though its centre's
// (20000 Hz) does not.
TEST(SweepAnalysis, DistortionOfAPolynomialMatchesItsClosedFormWithinTenPercent) {
  for (const double to : {24000.0, 22900.0}) {
    SCOPED_TRACE("sweep to " + std::to_string(to));
    const SweepPlan plan = planSweep(SweepSettings{10, 48000, 10, to, -12});
    const std::vector<float> sweep = sweepSamples(plan);
    constexpr double a = 0.2, b = 0.8;
    const double amplitude = std::pow(10.0, plan.levelDbfs / 20);
    const double fundamental = 1 + 0.75 * b * amplitude * amplitude;
    const std::array<double, 2> expected{100 * a * amplitude / 2 / fundamental,
                                         100 * b * amplitude * amplitude / 4 / fundamental};
    const SweepMeasurement measurement = analyseRecording(plan, sweep, testing::throughPolynomial(sweep, a, b));
    const auto levels = bandLevelsDb(measurement.response.linear, measurement.response.binWidth);
    const auto distortion = bandDistortion(measurement.response, plan);
    EXPECT_EQ(distortion[9].findings[0], to == 22900 ? HarmonicFinding::BeyondSweep : HarmonicFinding::Measured);
    double worst = 0;
    for (int band = 1; band <= BAND_COUNT; ++band) {
      SCOPED_TRACE("band " + std::to_string(band));
      const BandDistortion& d = distortion[static_cast<std::size_t>(band - 1)];
      EXPECT_NEAR(levels[static_cast<std::size_t>(band - 1)], 20 * std::log10(fundamental), 0.05);
      for (std::size_t k = 0; k < 2; ++k) {
        const bool inSweep = thirdOctaveBand(band).upper * static_cast<double>(k + 2) <= to / std::pow(2.0, 1.0 / 32);
        EXPECT_EQ(d.findings[k], inSweep ? HarmonicFinding::Measured : HarmonicFinding::BeyondSweep)
            << "harmonic " << k + 2;
        if (!inSweep) continue;
        EXPECT_NEAR(d.percent[k], expected[k], 0.1 * expected[k]) << "harmonic " << k + 2;
        worst = std::max(worst, std::abs(d.percent[k] / expected[k] - 1));
      }
    }
    std::printf("distortion: worst harmonic %.2f %% from its closed form\n", 100 * worst);
  }
}

TEST(SweepAnalysis, ACleanRecordingHasNoDistortionAboveTheNoise) {
  const SweepPlan plan = planSweep(SweepSettings{});
  const std::vector<float> sweep = sweepSamples(plan);
  const SweepMeasurement measurement =
      analyseRecording(plan, sweep, testing::throughFilter(sweep, plan.rate, gain(-6), 0.3, 0.5, 60));
  for (const BandDistortion& d : bandDistortion(measurement.response, plan)) EXPECT_FALSE(d.anyMeasured());
  EXPECT_NEAR(measurement.snrDb, 54, 1.0);  // noise 60 dB below the sweep, which the gain lowers by 6
}

}  // namespace
}  // namespace mirto::measure
