#include "measure/sound_device.h"

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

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
  decltype(&Pa_AbortStream) abortStream = nullptr;
  decltype(&Pa_CloseStream) closeStream = nullptr;
  decltype(&Pa_IsStreamActive) isActive = nullptr;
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
  library.bind("Pa_AbortStream", pa->abortStream);
  library.bind("Pa_CloseStream", pa->closeStream);
  library.bind("Pa_IsStreamActive", pa->isActive);
  return library.complete() ? std::move(pa) : nullptr;
}

const PortAudioLibrary& portAudio() {
  // Never destroyed: a sound thread the program gave up on may still call PortAudio while the
  // process ends, after the statics are gone.
  static const PortAudioLibrary* const library = loadPortAudio().release();
  if (!library)
    throw SoundDeviceError{"measuring live needs PortAudio (Debian package libportaudio2), which is missing"};
  return *library;
}

// The sound system's libraries report every device they probe on standard error; while they
// probe, that goes nowhere, so that the one line that counts stays readable. The probing runs
// on the sound thread; when the program gives up on that thread, standard error comes back for
// good, whatever the thread is still doing.
class StandardErrorSilencer {
 public:
  void quiet() {
    const std::lock_guard lock(mutex_);
    if (abandoned_ || depth_++ > 0) return;
    saved_ = dup(STDERR_FILENO);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing >= 0) {
      dup2(nothing, STDERR_FILENO);
      close(nothing);
    }
  }
  void loud() {
    const std::lock_guard lock(mutex_);
    if (abandoned_ || --depth_ > 0) return;
    restore();
  }
  void abandon() {
    const std::lock_guard lock(mutex_);
    if (!abandoned_ && depth_ > 0) restore();
    abandoned_ = true;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::mutex mutex_;
  int depth_ = 0;
  int saved_ = -1;
  bool abandoned_ = false;
};

StandardErrorSilencer& silencer() {
  static StandardErrorSilencer* const instance = new StandardErrorSilencer;  // never destroyed, as above
  return *instance;
}

class QuietStandardError {
 public:
  QuietStandardError() { silencer().quiet(); }
  ~QuietStandardError() { silencer().loud(); }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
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
  ~Session() {
    QuietStandardError quiet;
    pa_.terminate();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  const PortAudioLibrary& pa() const { return pa_; }

 private:
  const PortAudioLibrary& pa_;
};

// How long the sound system may take to open the stream, and how long a running stream may go
// without delivering a sample, before the measurement is given up.
constexpr double OPEN_SECONDS = 6;
constexpr double STALL_SECONDS = 2.5;
// A block is part of the sweep while its peak is within this factor (-40 dB) of the loudest one.
constexpr float SIGNAL_FRACTION = 0.01f;
// Recorded past the silence after the sweep's end, for the end's own spread in time.
constexpr double END_MARGIN_SECONDS = 0.25;

// What the stream's callback shares with the threads that watch it. It lives as long as the
// longest of them: a stream the program gave up on may still call back.
struct Transfer {
  std::vector<float> played;  // the silence before the sweep, the sweep, the silence after it
  std::size_t sweepEndFrame = 0;
  std::size_t tailFrames = 0;
  std::size_t marginFrames = 0;
  std::size_t leastFrames = 0;  // all of `played`: what an arrival without latency needs
  int channels = 1;
  int outputChannels = 1;       // each plays the same sample
  std::vector<float> recorded;  // interleaved; its size is the most that is recorded
  std::atomic<std::size_t> done{0};
  std::atomic<bool> flowing{false};
  std::atomic<bool> lostBuffer{false};
  std::atomic<bool> endArrived{false};
  std::atomic<bool> abort{false};
  std::atomic<float> peak{0};
  float loudest = 0;  // the callback's own
  std::size_t lastSignalFrame = 0;

  std::size_t capacityFrames() const { return recorded.size() / static_cast<std::size_t>(channels); }
};

// The recording holds the sweep's end and the silence after it: the input has been quiet, against
// the loudest it delivered, for the length of that silence since the played sweep ended.
bool endHasArrived(const Transfer& transfer, std::size_t done) {
  if (done < transfer.leastFrames || transfer.loudest <= 0) return false;
  const std::size_t margin = transfer.tailFrames + transfer.marginFrames;
  return transfer.lastSignalFrame > transfer.sweepEndFrame && done >= transfer.lastSignalFrame + margin;
}

float recordBlock(Transfer& transfer, const float* in, std::size_t done, std::size_t frames) {
  const auto channels = static_cast<std::size_t>(transfer.channels);
  float peak = 0;
  for (std::size_t i = 0; i < frames * channels; ++i) {
    const float sample = in != nullptr ? in[i] : 0.0f;
    transfer.recorded[done * channels + i] = sample;
    peak = std::max(peak, std::abs(sample));
  }
  return peak;
}

int transferBlock(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags status, void* data) {
  Transfer& transfer = *static_cast<Transfer*>(data);
  if (transfer.abort) return paAbort;
  constexpr PaStreamCallbackFlags LOST = paInputUnderflow | paInputOverflow | paOutputUnderflow | paOutputOverflow;
  // Until the input delivers its first block, the stream reports the silence it pads with as an
  // underflow; that only lengthens the steady lag. Any loss after it breaks the recording.
  if ((status & LOST) == 0) transfer.flowing = true;
  if ((status & LOST) != 0 && transfer.flowing) transfer.lostBuffer = true;
  auto* out = static_cast<float*>(output);
  const std::size_t done = transfer.done;
  const auto outputs = static_cast<std::size_t>(transfer.outputChannels);
  for (std::size_t i = 0; i < frames; ++i) {
    const float sample = done + i < transfer.played.size() ? transfer.played[done + i] : 0.0f;
    std::fill_n(out + i * outputs, outputs, sample);
  }
  const std::size_t taken = std::min<std::size_t>(frames, transfer.capacityFrames() - done);
  const float peak = recordBlock(transfer, static_cast<const float*>(input), done, taken);
  transfer.peak = std::max(transfer.peak.load(), peak);
  transfer.loudest = std::max(transfer.loudest, peak);
  if (peak > 0 && peak >= SIGNAL_FRACTION * transfer.loudest) transfer.lastSignalFrame = done + taken;
  transfer.done = done + taken;
  if (endHasArrived(transfer, done + taken)) {
    transfer.endArrived = true;
    return paComplete;
  }
  return done + taken == transfer.capacityFrames() ? paComplete : paContinue;
}

std::string deviceName(const PortAudioLibrary& pa, PaDeviceIndex index) {
  const PaDeviceInfo* info = index >= 0 ? pa.deviceInfo(index) : nullptr;
  return info != nullptr && info->name != nullptr ? std::string("'") + info->name + "'" : "the default device";
}

struct Endpoints {
  PaDeviceIndex input = paNoDevice;
  PaDeviceIndex output = paNoDevice;
};

PaDeviceIndex deviceNamed(const PortAudioLibrary& pa, const std::string& wanted) {
  const PaDeviceIndex count = pa.deviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = pa.deviceInfo(i);
    if (info != nullptr && info->name != nullptr && wanted == info->name) return i;
  }
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = pa.deviceInfo(i);
    if (info != nullptr && info->name != nullptr && std::string(info->name).find(wanted) != std::string::npos) return i;
  }
  throw SoundDeviceError{"no sound device named '" + wanted + "'"};
}

Endpoints chooseDevices(const PortAudioLibrary& pa, const std::string& wanted) {
  if (pa.deviceCount() <= 0) throw SoundDeviceError{"no sound device found: is the sound system running?"};
  if (wanted.empty()) {
    Endpoints endpoints{pa.defaultInput(), pa.defaultOutput()};
    if (endpoints.output == paNoDevice) throw SoundDeviceError{"no sound output found to play the sweep on"};
    if (endpoints.input == paNoDevice) throw SoundDeviceError{"no sound input found to record the sweep from"};
    return endpoints;
  }
  const PaDeviceIndex found = deviceNamed(pa, wanted);
  const PaDeviceInfo* info = pa.deviceInfo(found);
  if (info->maxInputChannels < 1) throw SoundDeviceError{"the sound device " + deviceName(pa, found) + " has no input"};
  if (info->maxOutputChannels < 1)
    throw SoundDeviceError{"the sound device " + deviceName(pa, found) + " has no output"};
  return {found, found};
}

std::string endpointsName(const PortAudioLibrary& pa, const Endpoints& endpoints) {
  return endpoints.input == endpoints.output
             ? "the sound device " + deviceName(pa, endpoints.input)
             : "the sound input " + deviceName(pa, endpoints.input) + " or output " + deviceName(pa, endpoints.output);
}

// Enough latency that a loaded machine does not drop blocks.
constexpr double LEAST_LATENCY_SECONDS = 0.25;

PaStreamParameters parameters(const PortAudioLibrary& pa, PaDeviceIndex device, int channels, bool input) {
  const PaDeviceInfo* info = pa.deviceInfo(device);
  const double latency = input ? info->defaultHighInputLatency : info->defaultHighOutputLatency;
  return {device, channels, paFloat32, std::max(latency, LEAST_LATENCY_SECONDS), nullptr};
}

std::string failureText(const PortAudioLibrary& pa, PaError error) {
  return error == paDeviceUnavailable ? "is busy or cannot be opened"
                                      : std::string("cannot be opened (") + pa.errorText(error) + ")";
}

// The stream's side that the sound thread runs and the watching thread reads.
struct LiveState {
  Transfer transfer;
  double rate = 0;
  std::string device;
  std::atomic<bool> running{false};
  std::atomic<bool> finished{false};
  std::mutex mutex;  // for the two texts
  std::string name;
  std::string failure;

  void fail(const std::string& reason) {
    const std::lock_guard lock(mutex);
    failure = reason;
  }
};

PaStream* openStream(const PortAudioLibrary& pa, LiveState& state, const Endpoints& endpoints) {
  const PaDeviceInfo* input = pa.deviceInfo(endpoints.input);
  const int channels = state.transfer.channels;
  if (input->maxInputChannels < channels) {
    throw SoundDeviceError{"the sound input " + deviceName(pa, endpoints.input) + " has " +
                           std::to_string(input->maxInputChannels) + " channels, not " + std::to_string(channels)};
  }
  const PaStreamParameters in = parameters(pa, endpoints.input, channels, true);
  // An output with fewer channels than asked plays the sweep on those it has.
  const int outputs = std::clamp(pa.deviceInfo(endpoints.output)->maxOutputChannels, 1, state.transfer.outputChannels);
  state.transfer.outputChannels = outputs;
  const PaStreamParameters out = parameters(pa, endpoints.output, outputs, false);
  PaStream* stream = nullptr;
  PaError error;
  {
    QuietStandardError quiet;
    error = pa.openStream(&stream, &in, &out, state.rate, paFramesPerBufferUnspecified, paNoFlag, transferBlock,
                          &state.transfer);
  }
  if (error != paNoError) throw SoundDeviceError{state.name + " " + failureText(pa, error)};
  error = pa.startStream(stream);
  if (error != paNoError) {
    pa.closeStream(stream);
    throw SoundDeviceError{state.name + " does not start (" + std::string(pa.errorText(error)) + ")"};
  }
  return stream;
}

// The sound thread: the whole PortAudio session, from its start to its end. The stream is
// aborted, never stopped: stopping waits for the device to drain, which a stopped server never does.
void runStream(const std::shared_ptr<LiveState>& state) {
  // PortAudio reports a failing server on standard error from threads of its own, at any time.
  QuietStandardError quiet;
  try {
    const Session session;
    const PortAudioLibrary& pa = session.pa();
    const Endpoints endpoints = chooseDevices(pa, state->device);
    {
      const std::lock_guard lock(state->mutex);
      state->name = endpointsName(pa, endpoints);
    }
    PaStream* stream = openStream(pa, *state, endpoints);
    state->running = true;
    while (pa.isActive(stream) == 1 && !state->transfer.abort)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pa.abortStream(stream);
    pa.closeStream(stream);
  } catch (const SoundDeviceError& error) {
    state->fail(error.reason);
  }
  state->finished = true;
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

std::string nameOf(LiveState& state) {
  const std::lock_guard lock(state.mutex);
  return state.name.empty() ? "the sound device" : state.name;
}

// Gives up on the sound thread, which may be stuck in the sound system: it is left to itself
// and the reason is thrown.
[[noreturn]] void giveUp(LiveState& state, const std::string& reason) {
  state.transfer.abort = true;
  silencer().abandon();
  throw SoundDeviceError{reason};
}

std::string stoppedText(LiveState& state) {
  const double rate = state.rate;
  return nameOf(state) + " stopped after " + secondsText(static_cast<double>(state.transfer.done) / rate) + " of " +
         secondsText(static_cast<double>(state.transfer.leastFrames) / rate);
}

std::string notOpenedText(LiveState& state) {
  const std::lock_guard lock(state.mutex);
  if (state.name.empty())
    return "the sound system did not answer within " + secondsText(OPEN_SECONDS) + ": is it running?";
  return state.name + " did not open within " + secondsText(OPEN_SECONDS);
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point then) { return std::chrono::duration<double>(Clock::now() - then).count(); }

// Watches the sound thread until it ends: a stream that does not open in time or stops
// delivering samples is given up.
void watch(LiveState& state, const RecordingProgress& progress) {
  const Clock::time_point start = Clock::now();
  Clock::time_point lastChange = start;
  std::size_t lastDone = 0;
  float shownPeak = 0;
  while (!state.finished) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!state.running) {
      if (secondsSince(start) > OPEN_SECONDS && !state.finished) giveUp(state, notOpenedText(state));
      lastChange = Clock::now();
      continue;
    }
    const std::size_t done = state.transfer.done;
    if (done != lastDone) {
      lastChange = Clock::now();
      // The meter holds its reading until the next block arrives: blocks come slower than it is read.
      shownPeak = state.transfer.peak.exchange(0);
    } else if (secondsSince(lastChange) > (done == 0 ? OPEN_SECONDS : STALL_SECONDS) && !state.finished) {
      // A stream takes as long to deliver its first block as it may take to open.
      giveUp(state, stoppedText(state));
    }
    lastDone = done;
    const double expected = static_cast<double>(state.transfer.leastFrames);
    if (progress) progress(std::min(0.99, static_cast<double>(done) / expected), shownPeak);
  }
}

std::shared_ptr<LiveState> liveState(const LivePlan& plan) {
  auto state = std::make_shared<LiveState>();
  Transfer& transfer = state->transfer;
  const auto lead = static_cast<std::size_t>(std::lround(plan.leadSeconds * plan.rate));
  transfer.played.assign(lead, 0.0f);
  transfer.played.insert(transfer.played.end(), plan.sweep.begin(), plan.sweep.end());
  transfer.sweepEndFrame = lead + plan.sweepEnd;
  transfer.tailFrames = plan.sweep.size() - plan.sweepEnd;
  transfer.marginFrames = static_cast<std::size_t>(std::lround(END_MARGIN_SECONDS * plan.rate));
  transfer.leastFrames = transfer.played.size();
  transfer.channels = plan.inputChannels;
  transfer.outputChannels = std::max(plan.outputChannels, 1);
  const auto latency = static_cast<std::size_t>(std::lround(plan.maxLatencySeconds * plan.rate));
  transfer.recorded.assign((transfer.leastFrames + latency) * static_cast<std::size_t>(plan.inputChannels), 0.0f);
  state->rate = plan.rate;
  state->device = plan.device;
  return state;
}

}  // namespace

LiveRecording playAndRecord(const LivePlan& plan, const RecordingProgress& progress) {
  const std::shared_ptr<LiveState> state = liveState(plan);
  std::thread(runStream, state).detach();
  watch(*state, progress);
  {
    const std::lock_guard lock(state->mutex);
    if (!state->failure.empty()) throw SoundDeviceError{state->failure};
  }
  Transfer& transfer = state->transfer;
  if (transfer.done < transfer.leastFrames) throw SoundDeviceError{stoppedText(*state)};
  if (transfer.lostBuffer) {
    throw SoundDeviceError{nameOf(*state) +
                           " lost samples while recording (a buffer ran over or under): close other programs "
                           "that use the sound device or the processor, and measure again"};
  }
  if (progress) progress(1.0, transfer.peak);
  LiveRecording recording;
  recording.channels = transfer.channels;
  recording.leadFrames = transfer.leastFrames - plan.sweep.size();
  recording.endArrived = transfer.endArrived;
  recording.deviceName = nameOf(*state);
  transfer.recorded.resize(transfer.done * static_cast<std::size_t>(transfer.channels));
  recording.samples = std::move(transfer.recorded);
  return recording;
}

namespace {

struct Listing {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::vector<SoundDeviceInfo> devices;
  std::string failure;
};

std::vector<SoundDeviceInfo> listDevices() {
  const Session session;
  const PortAudioLibrary& pa = session.pa();
  std::vector<SoundDeviceInfo> devices;
  const PaDeviceIndex count = pa.deviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = pa.deviceInfo(i);
    if (info == nullptr) continue;
    devices.push_back({info->name != nullptr ? info->name : "", info->maxInputChannels, info->maxOutputChannels,
                       info->defaultSampleRate, i == pa.defaultInput(), i == pa.defaultOutput()});
  }
  return devices;
}

}  // namespace

std::vector<SoundDeviceInfo> soundDevices() {
  auto listing = std::make_shared<Listing>();
  std::thread([listing] {
    std::vector<SoundDeviceInfo> devices;
    std::string failure;
    try {
      devices = listDevices();
    } catch (const SoundDeviceError& error) {
      failure = error.reason;
    }
    const std::lock_guard lock(listing->mutex);
    listing->devices = std::move(devices);
    listing->failure = std::move(failure);
    listing->done = true;
    listing->ended.notify_all();
  }).detach();
  std::unique_lock lock(listing->mutex);
  const auto deadline = std::chrono::duration<double>(OPEN_SECONDS);
  if (!listing->ended.wait_for(lock, deadline, [&] { return listing->done; })) {
    silencer().abandon();
    throw SoundDeviceError{"the sound system did not answer within " + secondsText(OPEN_SECONDS) + ": is it running?"};
  }
  if (!listing->failure.empty()) throw SoundDeviceError{listing->failure};
  return std::move(listing->devices);
}

}  // namespace mirto::measure
