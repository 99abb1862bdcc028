// A recording of the sweep turned into responses: the recording convolved with the sweep's
// inverse filter is the impulse response, in which each harmonic's response stands apart
// before the linear one; each part, windowed out and transformed, is a power response.
//
// The method: A. Farina, "Simultaneous measurement of impulse response and distortion with a
// swept-sine technique", AES 108th Convention, Paris, 2000, preprint 5093.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "measure/sweep.h"

namespace mirto::measure {

// Why a recording cannot be measured, in words for the user (without the file's name).
struct MeasureRefusal {
  std::string reason;
};

// Power responses on one grid of frequencies, bin i at i * binWidth Hz.
struct SweepResponse {
  double binWidth = 0;
  std::vector<double> linear;  // |H(f)|^2 against the played sweep
  // |H_k(g)|^2 for k = 2, 3: the k-th harmonic's level at g relative to the sweep's level at
  // g / k; and the same window's power where the impulse response holds only noise.
  std::array<std::vector<double>, 2> harmonics;
  std::array<std::vector<double>, 2> harmonicNoise;
};

struct SweepMeasurement {
  SweepResponse response;
  // Samples from the recording's start to the sweep's arrival; negative where the recording
  // started after the sweep did.
  long lag = 0;
  double latencySeconds = 0;  // lag in seconds
  double peakDbfs = 0;
  double dcDbfs = 0;  // the mean removed before the analysis; -infinity for none
  double snrDb = 0;   // the sweep's power over the noise's, both as recorded
  // The noise found is no more than the rounding of the recording's own sample format (16 bits,
  // 24 bits or float); snrDb is then the least the ratio is.
  bool noiseBelowResolution = false;
  // How long after the arrival the linear response was kept, where it was asked for; 0 for the
  // default window.
  double windowSeconds = 0;
};

struct AnalysisSettings {
  // How long after the arrival the linear response is kept: flat over its first half, faded out
  // over the second. 0 for the default, which keeps a room's reverberation.
  double windowSeconds = 0;
  // How late the sweep may arrive after the recording's start.
  double maxLatencySeconds = 5;
};

// Below this the sweep is not found above the noise; below the warning level it is measured
// with a warning.
inline constexpr double LOWEST_SNR_DB = 10;
inline constexpr double WARNING_SNR_DB = 40;
// DC below this is left unmentioned: it is far below what the converters' own offsets are.
inline constexpr double LEAST_REPORTED_DC_DBFS = -60;

// How many samples from the recording's start the analysis reads: the sweep's file, with up to
// the latency allowed before the sweep and as much after its end (where the noise is read). A
// recording may hold more (a long take), whose rest is never needed.
std::size_t analysedSamples(const SweepPlan& plan, double maxLatencySeconds);

// The default window's length after the arrival at `rate`, and the longest a window may be.
double defaultWindowSeconds(double rate);
// The lowest rate a sweep is played at: where the default window is shortest.
inline constexpr double LOWEST_WINDOW_RATE = 8000;

// `sweep` is the played file's samples, `recording` one channel of what came back, both at
// plan.rate; only its first analysedSamples() are used. MeasureRefusal for a recording that
// is silent, clipped, holds a non-finite sample, lacks part of the sweep a band needs, ends
// before the sweep does, or holds no sweep above its noise.
SweepMeasurement analyseRecording(const SweepPlan& plan, std::span<const float> sweep, std::span<const float> recording,
                                  const AnalysisSettings& settings = {});

}  // namespace mirto::measure
