#include "measure/sound_device.h"

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "console/shared_library.h"

namespace mirto::measure {

namespace {

// The functions taken from PortAudio, loaded at the first live measurement so that starting the
// program loads neither it nor ALSA and JACK behind it.
struct PortAudioLibrary {
  decltype(&Pa_Initialize) initialize = nullptr;
  decltype(&Pa_Terminate) terminate = nullptr;
  decltype(&Pa_GetErrorText) errorText = nullptr;
  decltype(&Pa_GetDeviceCount) deviceCount = nullptr;
  decltype(&Pa_GetDeviceInfo) deviceInfo = nullptr;
  decltype(&Pa_GetDefaultInputDevice) defaultInput = nullptr;
  decltype(&Pa_GetDefaultOutputDevice) defaultOutput = nullptr;
  decltype(&Pa_OpenStream) openStream = nullptr;
  decltype(&Pa_StartStream) startStream = nullptr;
  decltype(&Pa_StopStream) stopStream = nullptr;
  decltype(&Pa_CloseStream) closeStream = nullptr;
  decltype(&Pa_IsStreamActive) isActive = nullptr;
  decltype(&Pa_Sleep) sleep = nullptr;
};

std::unique_ptr<PortAudioLibrary> loadPortAudio() {
  SharedLibrary library{"libportaudio.so.2"};
  auto pa = std::make_unique<PortAudioLibrary>();
  library.bind("Pa_Initialize", pa->initialize);
  library.bind("Pa_Terminate", pa->terminate);
  library.bind("Pa_GetErrorText", pa->errorText);
  library.bind("Pa_GetDeviceCount", pa->deviceCount);
  library.bind("Pa_GetDeviceInfo", pa->deviceInfo);
  library.bind("Pa_GetDefaultInputDevice", pa->defaultInput);
  library.bind("Pa_GetDefaultOutputDevice", pa->defaultOutput);
  library.bind("Pa_OpenStream", pa->openStream);
  library.bind("Pa_StartStream", pa->startStream);
  library.bind("Pa_StopStream", pa->stopStream);
  library.bind("Pa_CloseStream", pa->closeStream);
  library.bind("Pa_IsStreamActive", pa->isActive);
  library.bind("Pa_Sleep", pa->sleep);
  return library.complete() ? std::move(pa) : nullptr;
}

const PortAudioLibrary& portAudio() {
  static const std::unique_ptr<PortAudioLibrary> library = loadPortAudio();
  if (!library)
    throw SoundDeviceError{"measuring live needs PortAudio (Debian package libportaudio2), which is missing"};
  return *library;
}

// The sound system's libraries report every device they probe on standard error; while they
// probe, that goes nowhere, so that the one line that counts stays readable.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(dup(STDERR_FILENO)) {
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing >= 0) {
      dup2(nothing, STDERR_FILENO);
      close(nothing);
    }
  }
  ~QuietStandardError() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

class Session {
 public:
  Session() : pa_(portAudio()) {
    PaError error;
    {
      QuietStandardError quiet;
      error = pa_.initialize();
    }
    if (error != paNoError)
      throw SoundDeviceError{std::string("the sound system does not start (") + pa_.errorText(error) + ")"};
  }
  ~Session() { pa_.terminate(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  const PortAudioLibrary& pa() const { return pa_; }

 private:
  const PortAudioLibrary& pa_;
};

struct Transfer {
  std::span<const float> sweep;
  std::vector<float> recorded;
  std::atomic<std::size_t> played{0};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> flowing{false};
  std::atomic<bool> lostBuffer{false};
  std::atomic<float> peak{0};
};

int transferBlock(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags status, void* data) {
  Transfer& transfer = *static_cast<Transfer*>(data);
  constexpr PaStreamCallbackFlags LOST = paInputUnderflow | paInputOverflow | paOutputUnderflow | paOutputOverflow;
  // Until the input delivers its first block, the stream reports the silence it pads with as an
  // underflow; that only lengthens the steady lag. Any loss after it breaks the recording.
  if ((status & LOST) == 0) transfer.flowing = true;
  if ((status & LOST) != 0 && transfer.flowing) transfer.lostBuffer = true;
  auto* out = static_cast<float*>(output);
  const std::size_t played = transfer.played;
  for (unsigned long i = 0; i < frames; ++i)
    out[i] = played + i < transfer.sweep.size() ? transfer.sweep[played + i] : 0.0f;
  transfer.played = played + frames;
  const std::size_t done = transfer.done;
  const std::size_t taken = std::min<std::size_t>(frames, transfer.recorded.size() - done);
  const auto* in = static_cast<const float*>(input);
  float peak = transfer.peak;
  for (std::size_t i = 0; i < taken; ++i) {
    const float sample = in != nullptr ? in[i] : 0.0f;
    transfer.recorded[done + i] = sample;
    peak = std::max(peak, std::abs(sample));
  }
  transfer.peak = peak;
  transfer.done = done + taken;
  return transfer.done == transfer.recorded.size() ? paComplete : paContinue;
}

std::string deviceName(const PortAudioLibrary& pa, PaDeviceIndex index) {
  const PaDeviceInfo* info = index >= 0 ? pa.deviceInfo(index) : nullptr;
  return info != nullptr && info->name != nullptr ? std::string("'") + info->name + "'" : "the default device";
}

struct Endpoints {
  PaDeviceIndex input = paNoDevice;
  PaDeviceIndex output = paNoDevice;
};

Endpoints chooseDevices(const PortAudioLibrary& pa, const std::string& wanted) {
  const PaDeviceIndex count = pa.deviceCount();
  if (count <= 0) throw SoundDeviceError{"no sound device found: is the sound system running?"};
  if (wanted.empty()) {
    Endpoints endpoints{pa.defaultInput(), pa.defaultOutput()};
    if (endpoints.output == paNoDevice) throw SoundDeviceError{"no sound output found to play the sweep on"};
    if (endpoints.input == paNoDevice) throw SoundDeviceError{"no sound input found to record the sweep from"};
    return endpoints;
  }
  PaDeviceIndex found = paNoDevice;
  for (PaDeviceIndex i = 0; i < count && found == paNoDevice; ++i) {
    const PaDeviceInfo* info = pa.deviceInfo(i);
    if (info != nullptr && info->name != nullptr && wanted == info->name) found = i;
  }
  for (PaDeviceIndex i = 0; i < count && found == paNoDevice; ++i) {
    const PaDeviceInfo* info = pa.deviceInfo(i);
    if (info != nullptr && info->name != nullptr && std::string(info->name).find(wanted) != std::string::npos)
      found = i;
  }
  if (found == paNoDevice) throw SoundDeviceError{"no sound device named '" + wanted + "'"};
  const PaDeviceInfo* info = pa.deviceInfo(found);
  if (info->maxInputChannels < 1) throw SoundDeviceError{"the sound device " + deviceName(pa, found) + " has no input"};
  if (info->maxOutputChannels < 1)
    throw SoundDeviceError{"the sound device " + deviceName(pa, found) + " has no output"};
  return {found, found};
}

// Enough latency that a loaded machine does not drop blocks.
constexpr double LEAST_LATENCY_SECONDS = 0.25;
constexpr double STALL_SECONDS = 5;

PaStreamParameters parameters(const PortAudioLibrary& pa, PaDeviceIndex device, bool input) {
  const PaDeviceInfo* info = pa.deviceInfo(device);
  const double latency = input ? info->defaultHighInputLatency : info->defaultHighOutputLatency;
  return {device, 1, paFloat32, std::max(latency, LEAST_LATENCY_SECONDS), nullptr};
}

std::string failureText(const PortAudioLibrary& pa, PaError error) {
  return error == paDeviceUnavailable ? "is busy or cannot be opened"
                                      : std::string("cannot be opened (") + pa.errorText(error) + ")";
}

}  // namespace

std::vector<float> playAndRecord(std::span<const float> sweep, double rate, const std::string& device,
                                 double extraSeconds, const RecordingProgress& progress) {
  const Session session;
  const PortAudioLibrary& pa = session.pa();
  const Endpoints endpoints = chooseDevices(pa, device);
  const PaStreamParameters in = parameters(pa, endpoints.input, true), out = parameters(pa, endpoints.output, false);
  Transfer transfer;
  transfer.sweep = sweep;
  const double latency = std::max(in.suggestedLatency, out.suggestedLatency);
  transfer.recorded.assign(sweep.size() + static_cast<std::size_t>((2 * latency + extraSeconds) * rate), 0.0f);
  PaStream* stream = nullptr;
  PaError error;
  {
    QuietStandardError quiet;
    error = pa.openStream(&stream, &in, &out, rate, paFramesPerBufferUnspecified, paNoFlag, transferBlock, &transfer);
  }
  const std::string name = endpoints.input == endpoints.output ? "the sound device " + deviceName(pa, endpoints.input)
                                                               : "the sound input " + deviceName(pa, endpoints.input) +
                                                                     " or output " + deviceName(pa, endpoints.output);
  if (error != paNoError) throw SoundDeviceError{name + " " + failureText(pa, error)};
  error = pa.startStream(stream);
  if (error != paNoError) {
    pa.closeStream(stream);
    throw SoundDeviceError{name + " does not start (" + std::string(pa.errorText(error)) + ")"};
  }
  std::size_t lastDone = 0;
  double stalled = 0;
  float shownPeak = 0;
  while (pa.isActive(stream) == 1 && stalled < STALL_SECONDS) {
    pa.sleep(50);
    const std::size_t done = transfer.done;
    stalled = done == lastDone ? stalled + 0.05 : 0;
    // The meter holds its reading until the next block arrives: blocks come slower than it is read.
    if (done != lastDone) shownPeak = transfer.peak.exchange(0);
    lastDone = done;
    if (progress) progress(static_cast<double>(done) / static_cast<double>(transfer.recorded.size()), shownPeak);
  }
  {
    QuietStandardError quiet;  // ALSA reports the poll that the end of the stream cuts short
    pa.stopStream(stream);
    pa.closeStream(stream);
  }
  if (stalled >= STALL_SECONDS) throw SoundDeviceError{name + " stopped delivering samples"};
  if (transfer.lostBuffer) {
    throw SoundDeviceError{name +
                           " lost samples while recording (a buffer ran over or under): close other programs "
                           "that use the sound device or the processor, and measure again"};
  }
  return std::move(transfer.recorded);
}

}  // namespace mirto::measure
