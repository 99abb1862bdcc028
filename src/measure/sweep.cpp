#include "measure/sweep.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "model/measurement_set.h"
#include "model/third_octave.h"

namespace mirto::measure {

namespace {

// The fades, as parts of an octave of the sweep: long enough not to click, short enough to
// leave the bands' third octaves at full level with room to spare.
constexpr double FADE_IN_OCTAVES = 1.0 / 6;
constexpr double FADE_OUT_OCTAVES = 1.0 / 32;
constexpr double SILENCE_SECONDS = 1;
// Just under half the rate: a converter's anti-alias filter is flat to about 0.45 of the rate and
// steep above, so the sweep ends where the filter still passes it, and never folds back.
constexpr double HIGHEST_FRACTION_OF_RATE = 0.49;
// A starting frequency advised a fifth lower than just enough, so that the rounded figure shown
// serves with room to spare.
constexpr double ADVISED_START_MARGIN = 1.2;
// The rates a sweep may be played at: the lowest telephone rate to the highest converters'.
constexpr double LOWEST_RATE = 8000, HIGHEST_RATE = 768000;
constexpr double LOWEST_LEVEL_DBFS = -60, HIGHEST_LEVEL_DBFS = 0;
constexpr double SHORTEST_SECONDS = 1, LONGEST_SECONDS = 600;

double octaveRatio(double octaves) { return std::pow(2.0, octaves); }

// Writes at most ten significant digits and drops trailing zeros, so 48000.0 reads 48000.
std::string formatted(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The number at the start of `text` and the text after it; nullopt when none stands there.
std::optional<double> leadingNumber(std::string_view& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// Takes `expected` off the front of `text`; on a mismatch `text` stays as it was.
bool skip(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

}  // namespace

double SweepPlan::fullLevelFrom() const { return from * octaveRatio(FADE_IN_OCTAVES); }
double SweepPlan::fullLevelTo() const { return to / octaveRatio(FADE_OUT_OCTAVES); }

// The sweep passes f before k * f, so a harmonic at k * f sounds ahead of the sweep's own k * f by
// the same time for every f. For 480000 samples from 10 to 23520 Hz the second harmonic leads by
// 480000 * ln 2 / ln 2352, about 42858 samples.
double SweepPlan::harmonicLead(int k) const {
  return static_cast<double>(sweepSamples) * std::log(static_cast<double>(k)) / std::log(to / from);
}

double highestSweepFrequency(double rate) { return HIGHEST_FRACTION_OF_RATE * rate; }

SweepPlan planSweep(const SweepSettings& settings) {
  SweepPlan plan;
  plan.rate = settings.rate;
  plan.from = settings.from;
  plan.to = std::min(settings.to, highestSweepFrequency(settings.rate));
  plan.seconds = settings.seconds;
  plan.levelDbfs = settings.levelDbfs;
  // Lengths only for settings the checks may pass: a cast of NaN or of a huge product is undefined.
  const double samples = settings.seconds * settings.rate;
  const bool lengthsMeaningful = std::isfinite(samples) && samples >= 0 && samples <= LONGEST_SECONDS * HIGHEST_RATE &&
                                 settings.rate >= 0 && settings.rate <= HIGHEST_RATE;
  if (!lengthsMeaningful) return plan;
  plan.sweepSamples = static_cast<std::size_t>(std::llround(samples));
  plan.totalSamples = plan.sweepSamples + static_cast<std::size_t>(std::llround(SILENCE_SECONDS * settings.rate));
  return plan;
}

namespace {

std::optional<std::string> settingsProblem(const SweepPlan& plan) {
  if (!(plan.rate >= LOWEST_RATE && plan.rate <= HIGHEST_RATE))
    return "a rate of " + formatted(plan.rate) + " Hz is not one to play";
  if (!(plan.levelDbfs <= HIGHEST_LEVEL_DBFS && plan.levelDbfs >= LOWEST_LEVEL_DBFS))
    return "the level must lie from -60 to 0 dBFS";
  if (!(plan.seconds >= SHORTEST_SECONDS && plan.seconds <= LONGEST_SECONDS))
    return "the sweep must last from 1 to 600 seconds";
  if (!(plan.from > 0) || !(plan.to > plan.from)) return "the sweep must rise: --from below --to, above 0 Hz";
  if (plan.sweepSamples > LONGEST_SWEEP_SAMPLES) {
    return "a sweep of " + formatted(plan.seconds) + " s at " + formatted(plan.rate) +
           " Hz is longer than a measurement analyses: make it " +
           formatted(std::floor(static_cast<double>(LONGEST_SWEEP_SAMPLES) / plan.rate)) + " s or shorter";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> sweepProblem(const SweepPlan& plan) {
  if (auto problem = settingsProblem(plan)) return problem;
  const double lowest = thirdOctaveBand(1).lower;
  if (plan.fullLevelFrom() > lowest) {
    return "a sweep from " + formatted(plan.from) + " Hz does not reach the 31.5 Hz band's lower edge (" +
           formatted(std::round(lowest * 10) / 10) + " Hz) at full level: start it at " +
           formatted(std::floor(lowest / octaveRatio(FADE_IN_OCTAVES) / ADVISED_START_MARGIN)) + " Hz or lower";
  }
  // The 20 kHz band may be measured in part, over its half below the centre at the least: the
  // highest a sweep at 44.1 kHz reaches lies between its centre and its upper edge.
  const double centre = thirdOctaveBand(BAND_COUNT).centre;
  if (plan.fullLevelTo() < centre) {
    const bool rateTooLow = highestSweepFrequency(plan.rate) / octaveRatio(FADE_OUT_OCTAVES) < centre;
    return "a sweep to " + formatted(std::round(plan.to)) + " Hz does not reach the 20 kHz band's centre (" +
           formatted(std::round(centre)) + " Hz) at full level" +
           (rateTooLow ? ": take a rate of 44100 Hz or more" : ": end it at 24000 Hz");
  }
  return std::nullopt;
}

std::vector<float> sweepSamples(const SweepPlan& plan) {
  // The silence is the zeros that the loop below leaves untouched past sweepSamples.
  std::vector<float> samples(plan.totalSamples, 0.0f);
  const double amplitude = std::pow(10.0, plan.levelDbfs / 20);
  const double duration = static_cast<double>(plan.sweepSamples) / plan.rate;
  const double logRatio = std::log(plan.to / plan.from);
  // Comes from integrating the frequency from * e^(t L / T), so that the pitch runs from `from` at
  // t = 0 to `to` at t = T.
  const double phaseScale = 2 * std::numbers::pi * plan.from * duration / logRatio;
  // The pitch climbs by equal parts of an octave in equal times, so each fade is a fixed time: for
  // 10 s from 10 to 23520 Hz about 0.149 s in and 0.028 s out.
  const double fadeInSeconds = duration * std::log(octaveRatio(FADE_IN_OCTAVES)) / logRatio;
  const double fadeOutSeconds = duration * std::log(octaveRatio(FADE_OUT_OCTAVES)) / logRatio;
  for (std::size_t n = 0; n < plan.sweepSamples; ++n) {
    const double t = static_cast<double>(n) / plan.rate;
    double gain = 1;
    if (t < fadeInSeconds) gain = 0.5 - 0.5 * std::cos(std::numbers::pi * t / fadeInSeconds);
    const double left = duration - t;
    if (left < fadeOutSeconds) gain *= 0.5 - 0.5 * std::cos(std::numbers::pi * left / fadeOutSeconds);
    // expm1 keeps the digits that exp(x) - 1 loses for the tiny x of the first samples.
    samples[n] = static_cast<float>(amplitude * gain * std::sin(phaseScale * std::expm1(t * logRatio / duration)));
  }
  return samples;
}

std::string describeSweep(const SweepPlan& plan) {
  return "mirto sweep " + formatted(plan.from) + " Hz to " + formatted(plan.to) + " Hz, " + formatted(plan.seconds) +
         " s at " + formatted(plan.rate) + " Hz, " + formatted(plan.levelDbfs) + " dBFS";
}

std::optional<SweepPlan> parseSweepDescription(std::string_view text, double rate, std::size_t totalSamples) {
  SweepSettings settings;
  if (!skip(text, "mirto sweep ")) return std::nullopt;
  auto from = leadingNumber(text);
  if (!from || !skip(text, " Hz to ")) return std::nullopt;
  auto to = leadingNumber(text);
  if (!to || !skip(text, " Hz, ")) return std::nullopt;
  auto seconds = leadingNumber(text);
  if (!seconds || !skip(text, " s at ")) return std::nullopt;
  auto playedRate = leadingNumber(text);
  if (!playedRate || !skip(text, " Hz, ")) return std::nullopt;
  auto level = leadingNumber(text);
  if (!level || !skip(text, " dBFS")) return std::nullopt;
  settings = {*seconds, *playedRate, *from, *to, *level};
  SweepPlan plan = planSweep(settings);
  // A description is held to the rules `mirto sweep` holds its options to: a file that names
  // another sweep than its samples hold, or one mirto would not make, is not taken at its word.
  if (*playedRate != rate || plan.totalSamples != totalSamples || plan.to != *to || sweepProblem(plan))
    return std::nullopt;
  return plan;
}

}  // namespace mirto::measure
