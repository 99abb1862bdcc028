/*
 * Checks the sweep from its settings to its samples and its text. Settings become a plan, which is
 * either refused with a reason or turned into samples, and whose description must lead back to the
 * same plan. The sample test measures frequency, peak and silence on the signal itself, while the
 * refusal tests hold settings and descriptions to the same limits.
 */
#include "measure/sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mirto::measure {
namespace {

// The frequency of the sweep around sample `at`, from the zero crossings of the 0.2 s there.
double localFrequency(const std::vector<float>& samples, double rate, std::size_t at) {
  // Samples from at - half up to at + half are read, so the caller must stay over 0.1 s away from
  // either end.
  const auto half = static_cast<std::size_t>(0.1 * rate);
  std::size_t first = 0, last = 0, crossings = 0;
  for (std::size_t i = at - half; i < at + half; ++i) {
    if ((samples[i] < 0) != (samples[i + 1] < 0)) {
      if (crossings++ == 0) first = i;
      last = i;
    }
  }
  // n crossings span n - 1 half periods. At 100 Hz and 48 kHz, 40 crossings lie 9360 samples
  // apart: 19.5 periods in 0.195 s, which gives 100 Hz. Fewer than two crossings would leave
  // nothing to divide by.
  return (static_cast<double>(crossings) - 1) / 2 / (static_cast<double>(last - first) / rate);
}

TEST(Sweep, RisesExponentiallyAtItsLevelAndEndsInASecondOfSilence) {
  const SweepPlan plan = planSweep(SweepSettings{});
  EXPECT_DOUBLE_EQ(plan.to, 0.49 * 48000);
  const std::vector<float> samples = sweepSamples(plan);
  ASSERT_EQ(samples.size(), 11u * 48000);
  for (double t : {1.0, 3.0, 5.0, 7.5, 9.0}) {
    // Equal times multiply the frequency by equal factors: a sweep from 10 to 23520 Hz passes
    // their geometric mean, 485 Hz, at half time. Such a sweep of 10 s rises by about 17 % within
    // the 0.2 s window, yet its mean there is only 0.1 % above the frequency at the centre, well
    // inside the 1 % allowed.
    const double expected = plan.from * std::pow(plan.to / plan.from, t / plan.seconds);
    EXPECT_NEAR(localFrequency(samples, plan.rate, static_cast<std::size_t>(t * plan.rate)), expected, 0.01 * expected)
        << "at " << t << " s";
  }
  float peak = 0;
  for (std::size_t i = 0; i < plan.sweepSamples; ++i) peak = std::max(peak, std::abs(samples[i]));
  EXPECT_NEAR(20 * std::log10(peak), -12, 0.01);
  EXPECT_EQ(samples.front(), 0.0f);  // faded in
  // An assertion, so that one stray tail does not print a failure for each of 48000 samples.
  for (std::size_t i = plan.sweepSamples; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0.0f) << "sample " << i;
}

// The fade-in takes a sixth of an octave, so the sweep plays the 31.5 Hz band's lower edge,
// 10^(1.45) / 10^(1/20) = 28.18 Hz, at full level from a start at 28.18 / 2^(1/6) = 25.1 Hz.
// The fade-out takes a 32nd, so a sweep at 44.1 kHz (ending at 0.49 of it) reaches
// 21609 / 2^(1/32) = 21146 Hz: past the 20 kHz band's centre, short of its upper edge.
TEST(Sweep, SettingsThatCannotCoverEveryBandAreRefusedWithAReason) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    SweepSettings settings;
    const char* reason;  // a part of it; empty where the settings serve
  };
  // The settings read seconds, rate, start, end, level. A start at 25.2 Hz reaches full level at
  // 28.29 Hz, just too late. An end at 20400 Hz holds full level up to 19963 Hz and serves; one at
  // 20000 Hz holds it to 19571 Hz and does not. The NaN rows matter because comparisons with NaN
  // are false, so a check for values outside a range would let it pass. With the silent second, 21
  // s at 768 kHz and 349 s at 48 kHz are 16.9 and 16.8 million samples.
  const Case cases[] = {
      {{}, ""},
      {{10, 96000, 10, 24000, -12}, ""},
      {{2, 48000, 20, 24000, -3}, ""},
      {{10, 44100, 10, 24000, -12}, ""},
      {{10, 48000, 25.1, 24000, -12}, ""},
      {{10, 48000, 25.2, 24000, -12}, "the 31.5 Hz band's lower edge"},
      {{10, 48000, 30, 24000, -12}, "start it at 20 Hz or lower"},
      {{10, 32000, 10, 24000, -12}, "take a rate of 44100 Hz or more"},
      {{10, 48000, 10, 20000, -12}, "end it at 24000 Hz"},
      {{10, 48000, 10, 20400, -12}, ""},
      {{10, 48000, 10, 24000, 1}, "from -60 to 0 dBFS"},
      {{10, 48000, 10, 24000, nan}, "from -60 to 0 dBFS"},
      {{0.5, 48000, 10, 24000, -12}, "from 1 to 600 seconds"},
      {{nan, 48000, 10, 24000, -12}, "from 1 to 600 seconds"},
      {{10, 48000, 30000, 24000, -12}, "the sweep must rise"},
      {{10, 48000, 0, 24000, -12}, "the sweep must rise"},
      {{10, 48000, -5, 24000, -12}, "the sweep must rise"},
      {{10, 48000, nan, 24000, -12}, "the sweep must rise"},
      {{10, 48000, 10, nan, -12}, "the sweep must rise"},
      {{10, 1, 10, 24000, -12}, "a rate of 1 Hz is not one to play"},
      {{10, nan, 10, 24000, -12}, "is not one to play"},
      {{1e300, 1e300, 10, 24000, -12}, "is not one to play"},
      {{600, 768000, 10, 24000, -12}, "make it 21 s or shorter"},
      {{349, 48000, 10, 24000, -12}, ""},
  };
  for (const Case& c : cases) {
    const auto problem = sweepProblem(planSweep(c.settings));
    if (std::string(c.reason).empty()) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      ASSERT_TRUE(problem) << c.reason;
      // Matching a part leaves the rest of the message free to change.
      EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
    }
  }
}

TEST(Sweep, ItsDescriptionNamesThePlanBack) {
  // The fractions show that the text does not round to whole numbers, and the end lies below 0.49
  // of the rate, 47040 Hz.
  const SweepPlan plan = planSweep({2.5, 96000, 12.5, 30000, -18.5});
  const auto back = parseSweepDescription(describeSweep(plan), 96000, plan.totalSamples);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->from, 12.5);
  EXPECT_EQ(back->to, 30000);
  EXPECT_EQ(back->seconds, 2.5);
  EXPECT_EQ(back->levelDbfs, -18.5);
  EXPECT_EQ(back->sweepSamples, plan.sweepSamples);
  // The description must also fit the file that carries it: after resampling or cutting, the
  // samples are no longer the sweep it names.
  EXPECT_FALSE(parseSweepDescription(describeSweep(plan), 48000, plan.totalSamples));      // another rate
  EXPECT_FALSE(parseSweepDescription(describeSweep(plan), 96000, plan.totalSamples - 1));  // cut
  EXPECT_FALSE(parseSweepDescription("recorded with another program", 96000, plan.totalSamples));
}

// A description is held to the same rules as the options: one naming a sweep mirto would not
// make is not taken, whatever its samples.
TEST(Sweep, ADescriptionOfASweepMirtoWouldNotMakeIsNotTaken) {
  const SweepPlan plan = planSweep(SweepSettings{});
  // Counts samples as a plan does, the sweep plus one second: 11 for 10 s at 1 Hz. The rows with
  // unusual rates thus have a fitting length and must be refused for what they describe.
  const auto total = [](double seconds, double rate) {
    return static_cast<std::size_t>(std::llround(seconds * rate) + std::llround(rate));
  };
  struct Case {
    const char* text;
    double rate;
    std::size_t totalSamples;
  };
  const Case cases[] = {
      {"mirto sweep 0 Hz to 23520 Hz, 10 s at 48000 Hz, -12 dBFS", 48000, plan.totalSamples},
      {"mirto sweep -5 Hz to 23520 Hz, 10 s at 48000 Hz, -12 dBFS", 48000, plan.totalSamples},
      {"mirto sweep nan Hz to 23520 Hz, 10 s at 48000 Hz, -12 dBFS", 48000, plan.totalSamples},
      {"mirto sweep 23520 Hz to 10 Hz, 10 s at 48000 Hz, -12 dBFS", 48000, plan.totalSamples},
      {"mirto sweep 10 Hz to 23520 Hz, 10 s at 48000 Hz, nan dBFS", 48000, plan.totalSamples},
      {"mirto sweep 10 Hz to 23520 Hz, 10 s at 48000 Hz, 6 dBFS", 48000, plan.totalSamples},
      {"mirto sweep 10 Hz to 0.49 Hz, 10 s at 1 Hz, -12 dBFS", 1, total(10, 1)},
      {"mirto sweep 10 Hz to 23520 Hz, 1e300 s at 48000 Hz, -12 dBFS", 48000, plan.totalSamples},
      {"mirto sweep 10 Hz to 23520 Hz, inf s at 48000 Hz, -12 dBFS", 48000, plan.totalSamples},
      {"mirto sweep 10 Hz to 376320 Hz, 600 s at 768000 Hz, -12 dBFS", 768000, total(600, 768000)},
  };
  for (const Case& c : cases) EXPECT_FALSE(parseSweepDescription(c.text, c.rate, c.totalSamples)) << c.text;
  // The same wording with valid values is taken, which shows that the rows above fail by their
  // values and not by their form.
  EXPECT_TRUE(
      parseSweepDescription("mirto sweep 10 Hz to 23520 Hz, 10 s at 48000 Hz, -12 dBFS", 48000, plan.totalSamples));
}

}  // namespace
}  // namespace mirto::measure
