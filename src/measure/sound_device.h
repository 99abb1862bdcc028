// The sound device through PortAudio, which the program loads when it first measures live:
// one full-duplex stream that plays the sweep and records the input at the same time. PortAudio
// runs on a thread of its own, watched against deadlines, so that a sound server that stops
// answering is an error within seconds, never a hang.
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

struct LivePlan {
  std::span<const float> sweep;  // the sweep's file: the sweep, then the silence after it
  std::size_t sweepEnd = 0;      // where in `sweep` the sweep itself ends
  double rate = 48000;
  std::string device;  // empty: the system's default input and output; else a device's name or part of it
  int inputChannels = 1;
  int outputChannels = 1;        // the sweep played alike on each, as far as the output has them
  double leadSeconds = 0.5;      // silence played before the sweep, while the device wakes
  double maxLatencySeconds = 3;  // how long the sweep may take to come back
};

struct LiveRecording {
  int channels = 1;
  std::vector<float> samples;  // interleaved
  std::size_t leadFrames = 0;  // the silence played before the sweep
  // The sweep's end came back, followed by the silence, before the latency allowed ran out.
  bool endArrived = false;
  std::string deviceName;  // "the sound device 'pulse'", for messages
};

// Plays the silence, the sweep and the silence after it on the device and records its input
// until the sweep's end has come back and the silence after it with it, or until
// maxLatencySeconds more have passed. SoundDeviceError for no device, a busy one, one without
// input or output or with fewer input channels than asked, a buffer that ran over or under, and a
// stream that does not open, stalls or ends before it has recorded the sweep's length.
LiveRecording playAndRecord(const LivePlan& plan, const RecordingProgress& progress);

struct SoundDeviceInfo {
  std::string name;
  int inputChannels = 0;
  int outputChannels = 0;
  double defaultRate = 0;
  bool defaultInput = false;
  bool defaultOutput = false;
};

// Every device the sound system offers, in its order.
std::vector<SoundDeviceInfo> soundDevices();

}  // namespace mirto::measure
