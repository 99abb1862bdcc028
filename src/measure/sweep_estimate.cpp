#include "measure/sweep_estimate.h"

#include <algorithm>
#include <cmath>

namespace mirto::measure {

namespace {

// Where the instantaneous frequency is read, as parts of the sweep's length, and over how much
// of it around each: long enough for many zero crossings at the low end, short enough that the
// sweep's curve over it is corrected in closed form.
constexpr double EARLY = 0.25, LATE = 0.75, CHECKED = 0.5, SPAN = 0.1;
// How far the frequency in the sweep's middle may stand from the plan's, relatively.
constexpr double FREQUENCY_TOLERANCE = 2e-3;
// The silence after the sweep holds nothing above this part of its peak (a converter's dither).
constexpr double SILENCE = 1e-3;

struct Crossings {
  double first = 0, last = 0;  // seconds, interpolated between samples
  long count = 0;
};

Crossings zeroCrossings(std::span<const float> samples, double rate, double from, double to) {
  Crossings found;
  const auto begin = static_cast<std::size_t>(std::max(0.0, from * rate));
  const auto end = std::min(samples.size() - 1, static_cast<std::size_t>(to * rate));
  for (std::size_t i = begin; i < end; ++i) {
    const double a = samples[i], b = samples[i + 1];
    if ((a < 0) == (b < 0) || a == b) continue;
    const double at = (static_cast<double>(i) + a / (a - b)) / rate;
    if (found.count++ == 0) found.first = at;
    found.last = at;
  }
  return found;
}

// The sweep's frequency f(t) = f1 e^(c t) at the middle of the crossings around `t`, given the
// rate of rise c: the half cycles between the crossings give the mean frequency over them, which
// is f(middle) sinh(c h) / (c h) for a half-width h.
struct Reading {
  double time = 0, meanFrequency = 0, halfWidth = 0;
};

std::optional<Reading> readFrequency(std::span<const float> samples, double rate, double t, double width) {
  const Crossings c = zeroCrossings(samples, rate, t - width / 2, t + width / 2);
  if (c.count < 8 || !(c.last > c.first)) return std::nullopt;
  return Reading{(c.first + c.last) / 2, static_cast<double>(c.count - 1) / 2 / (c.last - c.first),
                 (c.last - c.first) / 2};
}

double atMiddle(const Reading& reading, double rise) {
  const double x = rise * reading.halfWidth;
  return x > 0 ? reading.meanFrequency * x / std::sinh(x) : reading.meanFrequency;
}

double roundedTo(double value, int digits) {
  if (!(value > 0)) return value;
  const double scale = std::pow(10.0, digits - 1 - std::floor(std::log10(value)));
  return std::round(value * scale) / scale;
}

}  // namespace

std::optional<SweepPlan> estimateSweep(std::span<const float> samples, double rate) {
  const auto silence = static_cast<std::size_t>(std::llround(rate));
  if (!(rate > 0) || samples.size() <= silence + static_cast<std::size_t>(rate)) return std::nullopt;
  const std::size_t sweepSamples = samples.size() - silence;
  float peak = 0;
  for (std::size_t i = 0; i < sweepSamples; ++i) peak = std::max(peak, std::abs(samples[i]));
  const auto loud = [&](float s) { return !(std::abs(s) <= SILENCE * peak); };
  if (!(peak > 0) || std::any_of(samples.begin() + static_cast<long>(sweepSamples), samples.end(), loud))
    return std::nullopt;
  const double seconds = static_cast<double>(sweepSamples) / rate, width = SPAN * seconds;
  const auto early = readFrequency(samples, rate, EARLY * seconds, width);
  const auto late = readFrequency(samples, rate, LATE * seconds, width);
  const auto middle = readFrequency(samples, rate, CHECKED * seconds, width);
  if (!early || !late || !middle || !(late->meanFrequency > early->meanFrequency)) return std::nullopt;
  double rise = 0;
  for (int pass = 0; pass < 4; ++pass)
    rise = std::log(atMiddle(*late, rise) / atMiddle(*early, rise)) / (late->time - early->time);
  const double from = atMiddle(*early, rise) * std::exp(-rise * early->time);
  const double expected = from * std::exp(rise * middle->time);
  if (!(std::abs(atMiddle(*middle, rise) / expected - 1) < FREQUENCY_TOLERANCE)) return std::nullopt;
  SweepSettings settings{seconds, rate, roundedTo(from, 5), roundedTo(from * std::exp(rise * seconds), 5),
                         std::round(200 * std::log10(static_cast<double>(peak))) / 10};
  const SweepPlan plan = planSweep(settings);
  if (plan.sweepSamples != sweepSamples || sweepProblem(plan)) return std::nullopt;
  return plan;
}

}  // namespace mirto::measure
