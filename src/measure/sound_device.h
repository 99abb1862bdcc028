// The sound device through PortAudio, which the program loads when it first measures live:
// one full-duplex stream that plays the sweep and records the input at the same time.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace mirto::measure {

// Why the device could not play and record, naming it, in words for the user.
struct SoundDeviceError {
  std::string reason;
};

// How far the recording is (0 to 1) and the input's peak since the last call (full scale 1).
using RecordingProgress = std::function<void(double done, float inputPeak)>;

// Plays `sweep` on the output of `device` (empty: the system's default output and input; else
// the first device whose name holds it) and records its input, mono, at `rate`, until `sweep`
// has played and `extraSeconds` more have passed. SoundDeviceError for no device, a busy one,
// one without input or output, and for a buffer that ran over or under while recording.
std::vector<float> playAndRecord(std::span<const float> sweep, double rate, const std::string& device,
                                 double extraSeconds, const RecordingProgress& progress);

}  // namespace mirto::measure
