// A recording of the sweep turned into responses: the recording convolved with the sweep's
// inverse filter is the impulse response, in which each harmonic's response stands apart
// before the linear one; each part, windowed out and transformed, is a power response.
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
  std::size_t lag = 0;  // samples from the recording's start to the sweep's
  double peakDbfs = 0;
  double snrDb = 0;  // the sweep's power over the silence's after it; infinite for digital silence
};

// Below this the sweep is not found above the noise; below the warning level it is measured
// with a warning.
inline constexpr double LOWEST_SNR_DB = 10;
inline constexpr double WARNING_SNR_DB = 40;

// `sweep` is the played file's samples, `recording` one channel of what came back, both at
// plan.rate. MeasureRefusal for a recording that is silent, clipped, shorter than the sweep,
// ends before the sweep does, or holds no sweep above its noise.
SweepMeasurement analyseRecording(const SweepPlan& plan, std::span<const float> sweep,
                                  std::span<const float> recording);

}  // namespace mirto::measure
