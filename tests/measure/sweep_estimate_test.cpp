// Sweep files whose description was lost, as conversions leave them: the plan read back from
// the samples alone.
#include "measure/sweep_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <utility>

namespace mirto::measure {
namespace {

// The samples as a converter to `bits` writes them, with TPDF dither or without.
std::vector<float> converted(std::vector<float> samples, int bits, bool dithered) {
  // Full scale is 2^(bits - 1) steps: 32768 for 16 bits, 8388608 for 24.
  const double steps = std::ldexp(1.0, bits - 1);
  std::mt19937_64 generator(11);
  std::uniform_real_distribution<double> uniform(-0.5, 0.5);
  for (float& s : samples) {
    // Two uniform values of up to half a step each add up to a triangular distribution from -1 to
    // 1 step. The fixed seed makes each run dither alike.
    const double dither = dithered ? uniform(generator) + uniform(generator) : 0;
    s = static_cast<float>(std::round(static_cast<double>(s) * steps + dither) / steps);
  }
  return samples;
}

TEST(SweepEstimate, APlanIsReadBackFromTheSamplesOfAConvertedCopy) {
  const SweepSettings settings[] = {
      {},
      {2, 96000, 20, 30000, -18},
      {5, 44100, 12.5, 24000, -6},
  };
  for (const SweepSettings& s : settings) {
    const SweepPlan plan = planSweep(s);
    for (const auto& [bits, dithered] : {std::pair{16, true}, std::pair{16, false}, std::pair{24, true}}) {
      SCOPED_TRACE(describeSweep(plan) + " in " + std::to_string(bits) + " bits" + (dithered ? "" : ", undithered"));
      const auto estimate = estimateSweep(converted(sweepSamples(plan), bits, dithered), plan.rate);
      ASSERT_TRUE(estimate);
      // Counts and duration must come back exactly, since the estimate works in whole samples of a
      // known rate. The frequencies may be off by one part in 10,000: 0.002 Hz at 20 Hz, 3 Hz at
      // 30000 Hz.
      EXPECT_EQ(estimate->sweepSamples, plan.sweepSamples);
      EXPECT_EQ(estimate->totalSamples, plan.totalSamples);
      EXPECT_EQ(estimate->seconds, plan.seconds);
      EXPECT_NEAR(estimate->from, plan.from, 1e-4 * plan.from);
      EXPECT_NEAR(estimate->to, plan.to, 1e-4 * plan.to);
      EXPECT_NEAR(estimate->levelDbfs, plan.levelDbfs, 0.1);
    }
  }
}

TEST(SweepEstimate, SamplesThatHoldNoSweepGiveNoPlan) {
  const double rate = 48000;
  std::mt19937_64 generator(3);
  std::normal_distribution<double> gauss(0, 0.1);
  // Each signal fills 10 of its 11 seconds and leaves a silent last second, as a sweep file does.
  // The refusal therefore has to come from the signal itself, not from a missing pause.
  std::vector<float> noise(11 * 48000, 0.0f), sine(11 * 48000, 0.0f), linear(11 * 48000, 0.0f);
  for (std::size_t i = 0; i < 10 * 48000; ++i) {
    const double t = static_cast<double>(i) / rate;
    noise[i] = static_cast<float>(gauss(generator));
    sine[i] = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 1000 * t));
    // This one rises by the same number of hertz each second, where a sweep of the program rises
    // by the same ratio.
    linear[i] = static_cast<float>(0.25 * std::sin(std::numbers::pi * (10 + 2400 * t) * t));  // 10 Hz + 2400 Hz/s
  }
  std::vector<float> unbroken = sweepSamples(planSweep({}));
  unbroken.back() = 0.2f;  // no silence after it
  EXPECT_FALSE(estimateSweep(noise, rate));
  EXPECT_FALSE(estimateSweep(sine, rate));
  EXPECT_FALSE(estimateSweep(linear, rate));
  EXPECT_FALSE(estimateSweep(unbroken, rate));
  // All silence, and far shorter than the one second that follows a sweep.
  EXPECT_FALSE(estimateSweep(std::vector<float>(100, 0.0f), rate));
}

}  // namespace
}  // namespace mirto::measure
