// The exponential sine sweep the program plays: its plan, its samples and the one-line
// description kept in the sweep's file, from which a measurement learns what was played.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirto::measure {

struct SweepSettings {
  double seconds = 10;
  double rate = 48000;
  double from = 10;        // Hz
  double to = 24000;       // Hz; clipped to just under half the rate
  double levelDbfs = -12;  // the sweep's peak
};

struct SweepPlan {
  double rate = 0;
  double from = 0;  // Hz, where the sweep starts
  double to = 0;    // Hz, where it ends
  double seconds = 0;
  double levelDbfs = 0;
  std::size_t sweepSamples = 0;  // the sweep itself, fades included
  std::size_t totalSamples = 0;  // with the second of silence after it

  // The range the sweep plays at full level, between its fades.
  double fullLevelFrom() const;
  double fullLevelTo() const;
  // How long before the linear response the k-th harmonic's response stands after the
  // deconvolution, in samples.
  double harmonicLead(int k) const;
};

// The most samples a sweep may have: what its analysis, of about twice as many points, holds in
// memory stays within a few hundred megabytes.
inline constexpr std::size_t LONGEST_SWEEP_SAMPLES = std::size_t{1} << 24;

// The highest frequency a sweep may reach at `rate`.
double highestSweepFrequency(double rate);

// The plan of the settings: `to` clipped, lengths in samples. Does not judge the settings.
SweepPlan planSweep(const SweepSettings& settings);

// Why a plan cannot measure the 13 bands (the words for the user), or nullopt when it can. The
// one rule for the options of `mirto sweep` and for a sweep file's description.
std::optional<std::string> sweepProblem(const SweepPlan& plan);

// sweepSamples followed by the silence: A sin(2 pi f1 T / L (e^(t L / T) - 1)), L = ln(f2 / f1),
// with half-cosine fades at both ends.
std::vector<float> sweepSamples(const SweepPlan& plan);

// "mirto sweep 10 Hz to 23520 Hz, 10 s at 48000 Hz, -12 dBFS": the text kept in the file.
std::string describeSweep(const SweepPlan& plan);
// The plan the description `text` names, given the file's rate and length; nullopt for another
// text, for one that does not match the file, and for one naming a sweep sweepProblem refuses.
std::optional<SweepPlan> parseSweepDescription(std::string_view text, double rate, std::size_t totalSamples);

}  // namespace mirto::measure
