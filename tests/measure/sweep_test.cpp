/*
 * Checks the generated sweep, the settings it refuses and the text that describes it. Each test
 * starts from planSweep(); the plan then goes to sweepSamples(), sweepProblem() or
 * describeSweep(). Frequencies are measured from the samples themselves, so the shape of the sweep
 * is tested independently of the formula that made it.
 */
#include "measure/sweep.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mirto::measure {
namespace {

// The frequency of the sweep around sample `at`, from the zero crossings of the 0.2 s there.
double localFrequency(const std::vector<float>& samples, double rate, std::size_t at) {
  // The window reads samples from at - half up to at + half, so both must lie inside the
  // recording, and it needs two crossings or more for a nonzero span.
  const auto half = static_cast<std::size_t>(0.1 * rate);
  std::size_t first = 0, last = 0, crossings = 0;
  for (std::size_t i = at - half; i < at + half; ++i) {
    if ((samples[i] < 0) != (samples[i + 1] < 0)) {
      if (crossings++ == 0) first = i;
      last = i;
    }
  }
  // N crossings enclose N - 1 half cycles. At 100 Hz and 48000 samples per second, 40 crossings
  // span 39 * 240 = 9360 samples or 0.195 s, and 39 / 2 / 0.195 gives 100 Hz.
  return (static_cast<double>(crossings) - 1) / 2 / (static_cast<double>(last - first) / rate);
}

TEST(Sweep, RisesExponentiallyAtItsLevelAndEndsInASecondOfSilence) {
  const SweepPlan plan = planSweep(SweepSettings{});
  EXPECT_DOUBLE_EQ(plan.to, 0.49 * 48000);
  const std::vector<float> samples = sweepSamples(plan);
  ASSERT_EQ(samples.size(), 11u * 48000);
  for (double t : {1.0, 3.0, 5.0, 7.5, 9.0}) {
    // Equal times multiply the frequency by equal factors: halfway through, it is the geometric
    // mean of from and to.
    const double expected = plan.from * std::pow(plan.to / plan.from, t / plan.seconds);
    EXPECT_NEAR(localFrequency(samples, plan.rate, static_cast<std::size_t>(t * plan.rate)), expected, 0.01 * expected)
        << "at " << t << " s";
  }
  float peak = 0;
  for (std::size_t i = 0; i < plan.sweepSamples; ++i) peak = std::max(peak, std::abs(samples[i]));
  EXPECT_NEAR(20 * std::log10(peak), -12, 0.01);
  EXPECT_EQ(samples.front(), 0.0f);  // faded in
  for (std::size_t i = plan.sweepSamples; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0.0f) << "sample " << i;
}

TEST(Sweep, SettingsThatCannotCoverEveryBandAreRefusedWithAReason) {
  struct Case {
    SweepSettings settings;
    const char* reason;  // a part of it; empty where the settings serve
  };
  // The numbers are seconds, rate, start, end and level in dBFS. The lowest band begins at 31.62 /
  // 10^0.05 = 28.18 Hz, so a start at 20 Hz serves and one at 30 Hz does not; band 13 reaches
  // 22387 Hz, beyond an end at 20000 Hz.
  const Case cases[] = {
      {{}, ""},
      {{10, 96000, 10, 24000, -12}, ""},
      {{2, 48000, 20, 24000, -3}, ""},
      {{10, 44100, 10, 24000, -12}, "take a rate of 48000 Hz or more"},
      {{10, 48000, 10, 20000, -12}, "end it at 24000 Hz"},
      {{10, 48000, 30, 24000, -12}, "the 31.5 Hz band's lower edge"},
      {{10, 48000, 10, 24000, 1}, "from -60 to 0 dBFS"},
      {{0.5, 48000, 10, 24000, -12}, "from 1 to 600 seconds"},
      {{10, 48000, 30000, 24000, -12}, "the sweep must rise"},
  };
  for (const Case& c : cases) {
    const auto problem = sweepProblem(planSweep(c.settings));
    if (std::string(c.reason).empty()) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      // ASSERT stops the test here, as the next line dereferences problem.
      ASSERT_TRUE(problem) << c.reason;
      EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
    }
  }
}

TEST(Sweep, ItsDescriptionNamesThePlanBack) {
  // Fractional values show that the description keeps them; they are compared exactly below,
  // without a tolerance.
  const SweepPlan plan = planSweep({2.5, 96000, 12.5, 30000, -18.5});
  const auto back = parseSweepDescription(describeSweep(plan), 96000, plan.totalSamples);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->from, 12.5);
  EXPECT_EQ(back->to, 30000);
  EXPECT_EQ(back->seconds, 2.5);
  EXPECT_EQ(back->levelDbfs, -18.5);
  EXPECT_EQ(back->sweepSamples, plan.sweepSamples);
  EXPECT_FALSE(parseSweepDescription(describeSweep(plan), 48000, plan.totalSamples));      // another rate
  EXPECT_FALSE(parseSweepDescription(describeSweep(plan), 96000, plan.totalSamples - 1));  // cut
  EXPECT_FALSE(parseSweepDescription("recorded with another program", 96000, plan.totalSamples));
}

}  // namespace
}  // namespace mirto::measure
