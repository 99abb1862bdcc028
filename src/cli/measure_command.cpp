// `mirto measure`: a recording of the sweep, or the sweep played and recorded live, measured
// into an ordinary data file: the 13 band levels and text lines that document the measurement.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "cli/command_table.h"
#include "cli/csv_table.h"
#include "cli/limits_file.h"
#include "model/band_average.h"
#include "cli/response_import.h"
#include "cli/set_files.h"
#include "cli/text_fields.h"
#include "console/cp437.h"
#include "console/error_report.h"
#include "measure/audio_file.h"
#include "measure/band_levels.h"
#include "measure/measurement.h"
#include "measure/measurement_text.h"
#include "measure/sound_device.h"
#include "measure/sweep_analysis.h"
#include "measure/sweep_estimate.h"

namespace mirto::cli {

namespace {

using measure::SweepMeasurement;
using measure::SweepPlan;

constexpr std::size_t LARGEST_AUDIO_FILE = 1u << 30;
constexpr std::size_t LARGEST_CALIBRATION = 16u << 20;
// How long the sweep may take to come back, or to start in a recording, unless --max-latency says.
constexpr double DEFAULT_MAX_LATENCY_SECONDS = 5;

// Recordings of one sweep averaged in one run: far more positions than a room has.
constexpr std::size_t MOST_RECORDINGS = 256;

// What the options ask for, read whole before any file is read or any sound played.
struct MeasureRequest {
  bool live = false;
  std::string recording;                // the file measured; none when live
  std::vector<std::string> recordings;  // several recordings of one sweep: their power mean
  std::string output;
  std::string saveRecording;  // live: where the recording is kept; empty for nowhere
  std::optional<int> channel;
  std::vector<int> channels;         // --channel 1,2: each measured into its own output, in order
  std::vector<std::string> outputs;  // those outputs, one -o each
  std::optional<int> referenceChannel;
  std::optional<int> relativeTo;
  double maxLatency = DEFAULT_MAX_LATENCY_SECONDS;
  SweepPlan livePlan;
  bool quiet = false;
  Clock clock = localClock;  // the date and time of the conditions line
  measure::AnalysisSettings analysis;
  std::optional<SweepPlan> givenPlan;  // the sweep file's, as the options describe it
};

// --window MS: at least a millisecond, at most the default window.
double windowSeconds(const Options& options) {
  if (!options.has("--window")) return 0;
  const double milliseconds = numberOption(options, "--window");
  const double longest = 1000 * measure::defaultWindowSeconds(measure::LOWEST_WINDOW_RATE);
  if (!(milliseconds >= 1 && milliseconds <= longest)) {
    char range[64];
    std::snprintf(range, sizeof range, "from 1 to %.0f ms", std::floor(longest));
    throw UsageError{"--window takes the window's length " + std::string(range) + "; not " +
                     quoted(options.value("--window"))};
  }
  return milliseconds / 1000;
}

// The most channels an audio file holds.
constexpr int MOST_CHANNELS = 1024;
constexpr double MOST_LATENCY_SECONDS = 60;

// --channel 1,2: the channels of one recording, each into the -o of its place.
void readSeveralChannels(const Options& options, MeasureRequest& request) {
  const std::string list = options.value("--channel");
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string piece = list.substr(start, comma - start);
    const auto number = fieldNumber(piece);
    if (!number || *number != std::floor(*number) || *number < 1 || *number > MOST_CHANNELS ||
        std::ranges::count(request.channels, static_cast<int>(*number)) != 0) {
      throw UsageError{"--channel takes channels from 1 to 1024 apart by commas, each once; not " + quoted(list)};
    }
    request.channels.push_back(static_cast<int>(*number));
    start = comma + 1;
  }
  if (request.recordings.size() > 1) {
    throw UsageError{"several channels are measured from one recording, not several recordings"};
  }
  request.outputs = options.values("-o");
  if (request.outputs.size() != request.channels.size()) {
    throw UsageError{"--channel " + quoted(list) + " measures " + std::to_string(request.channels.size()) +
                     " channels: name a data file for each with -o, in their order"};
  }
  request.channel = request.channels.front();
}

void readChannelChoice(const Options& options, MeasureRequest& request) {
  if (options.value("--channel").find(',') != std::string::npos) {
    readSeveralChannels(options, request);
  } else if (options.has("--channel")) {
    request.channel = wholeNumberOption(options, "--channel", 1, MOST_CHANNELS);
  }
  if (options.has("--reference-channel"))
    request.referenceChannel = wholeNumberOption(options, "--reference-channel", 1, MOST_CHANNELS);
  if (request.referenceChannel && !options.has("--reference") &&
      (request.referenceChannel == request.channel.value_or(1) ||
       std::ranges::count(request.channels, *request.referenceChannel) != 0))
    throw UsageError{"--reference-channel names the channel measured; the loopback is another channel"};
  if (options.has("--max-latency")) {
    request.maxLatency = numberOption(options, "--max-latency");
    if (!(request.maxLatency >= 0 && request.maxLatency <= MOST_LATENCY_SECONDS))
      throw UsageError{"--max-latency takes seconds from 0 to 60"};
  }
}

std::vector<std::string> namedInputs(const Options& options) {
  std::vector<std::string> inputs = options.operands;
  for (const char* option : {"--sweep", "--reference", "--calibration"}) {
    if (options.has(option)) inputs.push_back(options.value(option));
  }
  return inputs;
}

// Standard input is read once: at most one of the inputs may be "-".
void refuseTwoReadsOfStandardInput(const Options& options) {
  const std::vector<std::string> inputs = namedInputs(options);
  if (std::count(inputs.begin(), inputs.end(), "-") > 1) {
    throw UsageError{"standard input ('-') can be only one of the inputs"};
  }
}

MeasureRequest requestOf(const Options& options) {
  MeasureRequest request;
  request.live = options.flag("--live");
  if (request.live) {
    if (!options.operands.empty()) throw UsageError{"'measure --live' records its own input; it takes no recording"};
    refuseOptions(options, {"--sweep"}, "measuring a recording, not --live");
    request.livePlan = sweepPlanOf(options);
    request.output = options.value("-o", "measurement.dat");
    request.saveRecording = options.value("--save-recording");
  } else {
    if (options.operands.empty()) throw UsageError{"'measure' takes one recording or more, or --live"};
    if (!options.has("--sweep")) throw UsageError{"'measure' needs the sweep that was played: --sweep SWEEP.wav"};
    refuseOptions(options, {"--device", "--save-recording"}, "measure --live");
    // The sweep's options describe a sweep file that kept neither its description nor samples
    // its plan can be read from.
    const std::vector<std::string_view> sweepOptions{"--seconds", "--rate", "--from", "--to", "--level"};
    if (std::ranges::any_of(sweepOptions, [&](std::string_view option) { return options.has(option); }))
      request.givenPlan = sweepPlanOf(options);
    request.recording = options.operands[0];
    request.recordings = options.operands;
    request.output = options.value("-o", defaultDataName(request.recording));
  }
  readChannelChoice(options, request);
  request.relativeTo = relativeToBand(options);
  request.quiet = options.flag("--quiet");
  refuseTwoReadsOfStandardInput(options);
  if (!request.saveRecording.empty()) refuseBinaryOntoTerminal(request.saveRecording, "a WAV file");
  request.analysis.windowSeconds = windowSeconds(options);
  request.analysis.maxLatencySeconds = request.maxLatency;
  return request;
}

CommandFailure failure(const std::string& path, const std::string& reason) {
  return CommandFailure{path + ": " + reason};
}

measure::AudioClip readClip(const std::string& path, std::size_t mostFrames) {
  measure::AudioClip clip;
  readInputAt(path, LARGEST_AUDIO_FILE, [&](InputFile& file) {
    const measure::AudioSource source{file.size(), [&](std::uint64_t offset, char* into, std::size_t count) {
                                        return file.readAt(offset, into, count);
                                      }};
    try {
      clip = measure::decodeAudio(source, mostFrames);
    } catch (const measure::AudioFileError& error) {
      if (error.tooLong) {
        throw failure(path, error.reason + ": cut it to the sweep and a few seconds around it, or raise --max-latency");
      }
      throw failure(path, error.reason);
    }
  });
  return clip;
}

std::string rateText(double rate) { return std::to_string(std::lround(rate)) + " Hz"; }

// The plan and the samples must describe the same sweep, since the analysis takes both. They are
// read together from one file, or the samples are generated from the plan.
struct PlayedSweep {
  SweepPlan plan;
  std::vector<float> samples;
};

// The plan the options give, which must match the file.
SweepPlan givenSweep(const std::string& path, const measure::AudioClip& clip, const SweepPlan& given) {
  if (given.rate != clip.rate || given.totalSamples != clip.frames()) {
    throw failure(path, "holds " + std::to_string(clip.frames()) + " samples at " + rateText(clip.rate) +
                            ", not the sweep the options describe (" + std::to_string(given.totalSamples) + " at " +
                            rateText(given.rate) + ", its second of silence included)");
  }
  return given;
}

PlayedSweep readSweep(const std::string& path, const std::optional<SweepPlan>& given) {
  const measure::AudioClip clip = readClip(path, measure::ANY_LENGTH);
  if (clip.channels != 1) throw failure(path, "a sweep file has one channel, not " + std::to_string(clip.channels));
  if (given) return {givenSweep(path, clip, *given), clip.samples};
  // A copy converted to another format may have lost the description: its samples tell the plan.
  auto plan = measure::parseSweepDescription(clip.comment, clip.rate, clip.frames());
  if (!plan) plan = measure::estimateSweep(clip.samples, clip.rate);
  if (!plan) {
    throw failure(path,
                  "is no sweep that mirto made (no description, and its samples hold no sweep of mirto's); make one "
                  "with mirto sweep, or describe it with --seconds, --rate, --from, --to and --level");
  }
  return {*plan, clip.samples};
}

// The most of a recording that is analysed: the sweep's file, with up to the latency allowed
// before the sweep and as much after its end.
std::size_t mostRecordedFrames(const SweepPlan& plan, double maxLatency) {
  return measure::analysedSamples(plan, maxLatency);
}

// A recording of the sweep, refused where its rate is not the sweep's.
measure::AudioClip readRecording(const std::string& path, const SweepPlan& plan, double maxLatency) {
  measure::AudioClip clip = readClip(path, mostRecordedFrames(plan, maxLatency));
  if (clip.rate != plan.rate) {
    throw failure(path, "was recorded at " + rateText(clip.rate) + ", the sweep at " + rateText(plan.rate) +
                            ": record at the sweep's rate, or make the sweep at the recording's");
  }
  return clip;
}

// Channel `wanted` of a recording of `channels`; without one named, its only channel.
int channelOf(const std::string& path, int channels, std::optional<int> wanted, const char* option) {
  if (wanted) {
    if (*wanted > channels)
      throw failure(path, "has " + std::to_string(channels) + " channels, no channel " + std::to_string(*wanted));
    return *wanted;
  }
  if (channels > 1) {
    throw failure(path, "has " + std::to_string(channels) + " channels; name the one to measure with " + option + " N");
  }
  return 1;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return a == b;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

SweepMeasurement analysed(const std::string& path, const PlayedSweep& sweep, const std::vector<float>& recording,
                          const measure::AnalysisSettings& settings) {
  try {
    return measure::analyseRecording(sweep.plan, sweep.samples, recording, settings);
  } catch (const measure::MeasureRefusal& refusal) {
    throw failure(path, refusal.reason);
  }
}

std::vector<ResponsePoint> calibrationPoints(const std::string& path) {
  std::vector<ResponsePoint> points;
  try {
    points = readMeasurement(readInput(path, LARGEST_CALIBRATION)).points;
  } catch (const ImportRefusal& refusal) {
    throw failure(path + (refusal.line > 0 ? ":" + std::to_string(refusal.line) : ""), refusal.reason);
  }
  // Written as a negation so that NaN goes too. The logarithms in calibrationAt need frequencies
  // above 0.
  std::erase_if(points, [](const ResponsePoint& p) { return !(p.frequency > 0); });
  if (points.empty()) throw failure(path, "holds no calibration points (frequency in Hz, level in dB)");
  // Stable, so points of equal frequency keep the file's order: from below the curve runs to the
  // first one's level, and above it goes on from the last one's.
  std::stable_sort(points.begin(), points.end(),
                   [](const ResponsePoint& a, const ResponsePoint& b) { return a.frequency < b.frequency; });
  return points;
}

// The date and time a measurement is made, as its conditions line gives them.
std::string dateAndTime(const Clock& clock) {
  const std::tm now = clock();
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &now);
  return text;
}

std::string titleOf(const Options& options, const std::string& otherwise) {
  if (options.has("--title")) return commandLineText(options.value("--title"), "the title");
  return commandLineText(otherwise, "the title (the recording's name)");
}

MeasurementSet measuredSet(const SweepPlan& plan, const SweepMeasurement& measurement,
                           const std::array<double, BAND_COUNT>& levels, const Clock& clock) {
  MeasurementSet set;
  fillBandMantissas(set);
  for (int b = 1; b <= BAND_COUNT; ++b) set.response(b) = static_cast<float>(levels[static_cast<std::size_t>(b - 1)]);
  set.text(1) = measure::conditionsLine(plan, dateAndTime(clock));
  set.text(2) = measure::levelsLine(measurement);
  const auto distortion = measure::bandDistortion(measurement.response, plan);
  for (int b = 1; b <= BAND_COUNT; ++b)
    set.text(b + 2) = measure::bandLine(b, distortion[static_cast<std::size_t>(b - 1)], plan, measurement);
  return set;
}

void warnOfLowNoiseMargin(const std::string& path, const SweepMeasurement& measurement) {
  if (measurement.snrDb >= measure::WARNING_SNR_DB) return;
  char snr[32];
  std::snprintf(snr, sizeof snr, "%.1f", measurement.snrDb);
  reportWarning(shownText(path) + ": the signal to noise ratio is only " + snr + " dB; the levels are uncertain");
}

// The mean power of the response from `low` to `high` Hz.
double meanPower(const measure::SweepResponse& response, double low, double high) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 1; i < response.linear.size(); ++i) {
    const double frequency = static_cast<double>(i) * response.binWidth;
    if (frequency < low || frequency > high) continue;
    sum += response.linear[i];
    ++count;
  }
  return count > 0 ? sum / static_cast<double>(count) : 0;
}

// A sound server running at 44100 Hz resamples the sweep it is given and back: nothing above
// 22050 Hz comes back, a wall no device of the measured kind has, and the 20 kHz band reads low.
void warnOfResampling(const measure::SweepResponse& response, const SweepPlan& plan) {
  constexpr double CD_NYQUIST = 22050;
  if (plan.fullLevelTo() < CD_NYQUIST + 500) return;
  // Against the octave below, which the resampler passes whole: 40 dB down is no roll-off.
  const double passed = meanPower(response, 8000, 16000);
  const double above = meanPower(response, CD_NYQUIST + 200, plan.fullLevelTo());
  if (!(passed > 0) || above > 1e-4 * passed) return;
  reportWarning(
      "the sound path passes nothing above 22050 Hz, as a sound server running at 44100 Hz does when it "
      "resamples the sweep, and the 20 kHz band reads low: record the loopback beside the device and name "
      "it with --reference-channel N, or measure with --rate 44100");
}

// Which channels of a recording are measured: the device's, and the loopback's where it was
// recorded beside it (none where the reference is another file, or there is none).
struct ChannelChoice {
  int device = 1;
  std::optional<int> loopback;
};

ChannelChoice channelChoice(const std::string& path, int channels, const Options& options,
                            const MeasureRequest& request) {
  ChannelChoice choice;
  // A live recording holds the channels asked for, the device's first unless named.
  const std::optional<int> device = request.live ? request.channel.value_or(1) : request.channel;
  choice.device = channelOf(path, channels, device, "--channel");
  if (!options.has("--reference") && request.referenceChannel)
    choice.loopback = channelOf(path, channels, request.referenceChannel, "--reference-channel");
  return choice;
}

// The reference's response: the loopback channel of the same recording, or another file.
SweepMeasurement referenceOf(const std::string& source, const measure::AudioClip& recording,
                             const ChannelChoice& channels, const PlayedSweep& sweep, const Options& options,
                             const MeasureRequest& request) {
  if (channels.loopback) {
    return analysed(source + " (its channel " + std::to_string(*channels.loopback) + ")", sweep,
                    measure::channelSamples(recording, *channels.loopback), request.analysis);
  }
  const std::string path = options.value("--reference");
  const measure::AudioClip clip = readRecording(path, sweep.plan, request.maxLatency);
  // A reference of one channel is that channel, whichever the device's is; of several, the one
  // named for it, else the device's own channel number, as two recordings wired alike are.
  std::optional<int> wanted = request.referenceChannel;
  if (!wanted && clip.channels > 1) wanted = request.channel;
  const int channel = channelOf(path, clip.channels, wanted, "--reference-channel");
  if (!request.live && sameFile(path, source) && channel == channels.device) {
    throw failure(path, "is the recording measured and its channel " + std::to_string(channel) +
                            " the device's own: name the loopback's with --reference-channel N");
  }
  return analysed(path, sweep, measure::channelSamples(clip, channel), request.analysis);
}

struct Measured {
  MeasurementSet set;
  SweepMeasurement analysis;
};

// The measurement of the device's channel of `recording` under the measuring rules the options
// ask for: against the reference, without the microphone's `calibration`, relative to a band.
Measured measure(const std::string& source, const PlayedSweep& sweep, const measure::AudioClip& recording,
                 const Options& options, const MeasureRequest& request, const std::vector<ResponsePoint>& calibration) {
  const ChannelChoice channels = channelChoice(source, recording.channels, options, request);
  SweepMeasurement measurement =
      analysed(source, sweep, measure::channelSamples(recording, channels.device), request.analysis);
  if (request.live && !request.referenceChannel && !options.has("--reference"))
    warnOfResampling(measurement.response, sweep.plan);
  std::optional<SweepMeasurement> reference;
  if (options.has("--reference") || request.referenceChannel) {
    reference = referenceOf(source, recording, channels, sweep, options, request);
  }
  const measure::MeasurementRules rules{reference ? &reference->response : nullptr, calibration, request.relativeTo,
                                        measure::highestMeasuredFrequency(sweep.plan)};
  const auto levels = measure::measuredBandLevels(measurement.response, rules);
  warnOfLowNoiseMargin(source, measurement);
  return {measuredSet(sweep.plan, measurement, levels, request.clock), measurement};
}

// The calibration's points, read before the recording is (before a live sweep plays).
std::vector<ResponsePoint> calibrationOf(const Options& options) {
  return options.has("--calibration") ? calibrationPoints(options.value("--calibration"))
                                      : std::vector<ResponsePoint>{};
}

// The one line that says what was measured and where it went, unless --quiet.
void reportMeasured(const MeasureRequest& request, const std::string& source, const SweepMeasurement& analysis) {
  if (request.quiet) return;
  std::string levels = measure::levelsLine(analysis);
  if (!levels.empty()) levels[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(levels[0])));
  reportError(shownText(source) + ": " + levels + "; " + std::to_string(BAND_COUNT) + " bands written to " +
              shownText(request.output == "-" ? "standard output" : request.output));
}

// Several recordings of one sweep (a microphone at several positions) as one data file: each
// measured as one would be, then their power mean with each band's spread in the text lines.
int measureSeveral(const Options& options, const MeasureRequest& request, const PlayedSweep& sweep,
                   const std::vector<ResponsePoint>& calibration) {
  std::vector<MeasurementSet> sets;
  std::vector<std::string> names;
  for (const std::string& recording : request.recordings) {
    const measure::AudioClip clip = readRecording(recording, sweep.plan, request.maxLatency);
    Measured measured = measure(inputName(recording), sweep, clip, options, request, calibration);
    names.push_back(commandLineText(recording == "-" ? "standard input" : fileName(recording), "a file's name"));
    measured.set.title = titleOf(options, names.back());
    sets.push_back(std::move(measured.set));
  }
  writeDataSet(request.output, averageSets(sets, names, BandMean::Power, std::nullopt));
  if (!request.quiet) {
    reportError(request.output + ": the power mean of " + std::to_string(sets.size()) + " recordings; " +
                std::to_string(BAND_COUNT) + " bands written");
  }
  return 0;
}

// The channels of one recording (the two of a stereo device), each into its own data file, its
// title naming the channel.
int measureChannels(const Options& options, const MeasureRequest& request, const PlayedSweep& sweep,
                    const std::vector<ResponsePoint>& calibration) {
  const std::string source = inputName(request.recording);
  const measure::AudioClip clip = readRecording(request.recording, sweep.plan, request.maxLatency);
  for (std::size_t k = 0; k < request.channels.size(); ++k) {
    MeasureRequest one = request;
    one.channel = request.channels[k];
    one.output = request.outputs[k];
    Measured measured = measure(source, sweep, clip, options, one, calibration);
    measured.set.title = titleOf(options, request.recording == "-" ? "" : fileName(request.recording)) + ", channel " +
                         std::to_string(request.channels[k]);
    writeDataSet(one.output, measured.set);
    reportMeasured(one, source, measured.analysis);
  }
  return 0;
}

int measureFile(const Options& options, const MeasureRequest& request) {
  const std::string& recording = request.recording;
  for (const std::string& output : request.outputs) refuseOutputThatIsAnInput(output, namedInputs(options));
  refuseOutputThatIsAnInput(request.output, namedInputs(options));
  const PlayedSweep sweep = readSweep(options.value("--sweep"), request.givenPlan);
  const std::vector<ResponsePoint> calibration = calibrationOf(options);
  if (request.recordings.size() > 1) return measureSeveral(options, request, sweep, calibration);
  if (request.channels.size() > 1) return measureChannels(options, request, sweep, calibration);
  const std::string source = inputName(recording);
  const measure::AudioClip clip = readRecording(recording, sweep.plan, request.maxLatency);
  Measured measured = measure(source, sweep, clip, options, request, calibration);
  measured.set.title = titleOf(options, recording == "-" ? "" : fileName(recording));
  writeDataSet(request.output, measured.set);
  reportMeasured(request, source, measured.analysis);
  return 0;
}

// Standard error as it was when the measurement started: the sound system's libraries, which
// report on standard error from threads of their own, see it go nowhere while the stream runs.
std::FILE* progressStream() {
  static std::FILE* const stream = [] {
    const int copy = dup(STDERR_FILENO);
    std::FILE* opened = copy >= 0 ? fdopen(copy, "w") : nullptr;
    return opened != nullptr ? opened : stderr;
  }();
  return stream;
}

// On a terminal: how far the recording is and the input's level, on one line of standard error.
void showProgress(double done, float peak) {
  constexpr int WIDTH = 40;
  const int filled = static_cast<int>(std::clamp(done, 0.0, 1.0) * WIDTH);
  const double level = peak > 0 ? 20 * std::log10(peak) : -120;
  std::fprintf(progressStream(), "\rMeasuring [%s%s] %3d %%  input %6.1f dBFS",
               std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(WIDTH - filled), ' ').c_str(), static_cast<int>(done * 100 + 0.5),
               std::max(level, -99.9));
  std::fflush(progressStream());
}

void showProgressEnd() {
  std::fputs("\n", progressStream());
  std::fflush(progressStream());
}

// The sweep played and recorded on the sound device, with every input channel the request
// names.
measure::LiveRecording recordLive(const Options& options, const MeasureRequest& request, const PlayedSweep& sweep) {
  const bool onTerminal = isatty(STDERR_FILENO) == 1;
  if (onTerminal) progressStream();  // taken while standard error still reaches the terminal
  measure::LivePlan live;
  live.sweep = sweep.samples;
  live.sweepEnd = sweep.plan.sweepSamples;
  live.rate = sweep.plan.rate;
  live.device = options.value("--device");
  live.inputChannels = std::max(request.channel.value_or(1), request.referenceChannel.value_or(1));
  if (!request.channels.empty()) live.inputChannels = std::max(live.inputChannels, std::ranges::max(request.channels));
  // A stereo device measured in one run hears the one sweep on both its inputs.
  if (request.channels.size() > 1) live.outputChannels = 2;
  live.maxLatencySeconds = request.maxLatency;
  try {
    measure::LiveRecording recording =
        measure::playAndRecord(live, onTerminal ? measure::RecordingProgress(showProgress) : nullptr);
    if (onTerminal) showProgressEnd();
    return recording;
  } catch (const measure::SoundDeviceError& error) {
    if (onTerminal) showProgressEnd();
    throw CommandFailure{error.reason};
  }
}

void saveRecording(const std::string& path, const measure::LiveRecording& recording, double rate) {
  try {
    writeOutput(path, measure::encodeWav(recording.samples, rate, 32, "", recording.channels));
  } catch (const measure::AudioFileError& error) {
    throw failure(path, error.reason);
  }
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// The live recording's channel `request.channel` measured into `request.output`.
Measured measureLiveChannel(const Options& options, const MeasureRequest& request, const PlayedSweep& sweep,
                            const measure::LiveRecording& recording, const std::vector<ResponsePoint>& calibration) {
  const measure::AudioClip clip{sweep.plan.rate, recording.channels, recording.samples, ""};
  Measured measured;
  try {
    measured = measure("the live recording", sweep, clip, options, request, calibration);
  } catch (const CommandFailure& refused) {
    if (recording.endArrived) throw;
    throw CommandFailure{refused.message + " (the sweep's end had not come back within --max-latency " +
                         secondsText(request.maxLatency) + ": raise it)"};
  }
  measured.set.title = titleOf(options, "Live measurement");
  if (request.channels.size() > 1) measured.set.title += ", channel " + std::to_string(*request.channel);
  return measured;
}

void refuseLiveOutputs(const Options& options, const MeasureRequest& request, const std::vector<std::string>& outputs) {
  for (const std::string& output : outputs) {
    refuseOutputThatIsAnInput(output, namedInputs(options));
    if (request.saveRecording.empty()) continue;
    refuseOutputThatIsAnInput(request.saveRecording, namedInputs(options), "--save-recording");
    if (request.saveRecording == output || sameFile(request.saveRecording, output))
      throw failure(request.saveRecording, "is the data file -o names too; name another file with --save-recording");
  }
}

// The chart of what was measured, where the terminal can show it. The data files are written
// by then, so a window too small for the chart is a warning, not a failed measurement.
void showClosingChart(const std::vector<std::string>& outputs) {
  try {
    CHART_COMMAND.run(parseOptions("chart", outputs, CHART_COMMAND.grammar));
  } catch (const CommandFailure& failure) {
    reportWarning(failure.message);
  }
}

// Every channel asked for is recorded in one stream, then each measured as a recording's is;
// nothing is written until all of them measured.
int measureLive(const Options& options, const MeasureRequest& request) {
  PlayedSweep sweep;
  sweep.plan = request.livePlan;
  sweep.samples = measure::sweepSamples(sweep.plan);
  const std::vector<std::string> outputs = request.outputs.empty() ? std::vector{request.output} : request.outputs;
  refuseLiveOutputs(options, request, outputs);
  const std::vector<ResponsePoint> calibration = calibrationOf(options);
  const measure::LiveRecording recording = recordLive(options, request, sweep);
  if (!request.saveRecording.empty()) saveRecording(request.saveRecording, recording, sweep.plan.rate);
  std::vector<MeasureRequest> channels;
  std::vector<Measured> measured;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    channels.push_back(request);
    if (!request.channels.empty()) channels.back().channel = request.channels[k];
    channels.back().output = outputs[k];
    measured.push_back(measureLiveChannel(options, channels.back(), sweep, recording, calibration));
  }
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    writeDataSet(outputs[k], measured[k].set);
    reportMeasured(channels[k], "the live recording", measured[k].analysis);
  }
  if (isatty(STDOUT_FILENO) == 1 && std::ranges::count(outputs, "-") == 0) showClosingChart(outputs);
  return 0;
}

// A unit outside its limits: told apart from a measurement that failed (1) and a wrong
// argument (2).
constexpr int UNIT_FAILED = 3;

// The data file as written, against the limits: the verdict on standard output.
int verdictOn(const std::string& output, const BandLimits& limits) {
  const LimitsVerdict verdict = checkBandLimits(readDataSet(output), limits);
  writeOutput("-", shownText(output) + ": " + verdictText(verdict) + "\n");
  return verdict.passed() ? 0 : UNIT_FAILED;
}

int runMeasure(const Options& options) {
  const MeasureRequest request = requestOf(options);
  const std::vector<std::string> outputs = request.outputs.empty() ? std::vector{request.output} : request.outputs;
  if (options.has("--limits") && std::ranges::count(outputs, "-") != 0) {
    throw UsageError{"with --limits the verdict goes to standard output: name the data file with -o FILE.dat"};
  }
  const std::optional<BandLimits> limits = limitsOption(options.value("--limits"), options.has("--limits"));
  const int status = request.live ? measureLive(options, request) : measureFile(options, request);
  if (status != 0 || !limits) return status;
  int verdict = 0;
  for (const std::string& output : outputs) verdict = std::max(verdict, verdictOn(output, *limits));
  return verdict;
}

}  // namespace

const Command MEASURE_COMMAND{
    "measure",
    "the 13 band levels of a recorded or live sweep, as a data file",
    "mirto measure RECORDING.wav --sweep SWEEP.wav [-o OUT.dat] [--title TEXT]\n"
    "                   [--reference REF.wav] [--calibration FILE] [--relative-to HZ] [--channel N[,N...]]\n"
    "                   [--reference-channel N] [--max-latency S] [--window MS] [--limits MASK.csv] [--quiet]\n"
    "       mirto measure --live [--seconds S] [--rate HZ] [--from HZ] [--to HZ] [--level DBFS] [-o OUT.dat]\n"
    "                   [--device NAME] [--save-recording FILE.wav] [--channel N[,N...]] [--reference-channel N]\n"
    "                   [--max-latency S] [--limits MASK.csv] [--quiet]",
    "The 13 band levels of a recording of the sweep played through the device, as a\n"
    "data file: each band the mean of |H|^2 over its third octave, 0 dB for unity\n"
    "gain; text lines 1 and 2 the conditions, the peak and the signal to noise ratio,\n"
    "lines 3 to 15 the 2nd and 3rd harmonic distortion per band. --live plays the\n"
    "sweep and records the input on the sound device, and shows the chart on a\n"
    "terminal. A recording too noisy to measure is refused and nothing is written.\n"
    "Several recordings of the one sweep (a microphone at several positions) give\n"
    "their power mean, as average does, with each band's spread in the text lines.\n"
    "\n"
    "Options:\n"
    "  -o FILE            the data file to write (default: the recording's name ending\n"
    "                     in .dat; with --live, measurement.dat); '-' is standard\n"
    "                     output\n"
    "  --sweep FILE       the sweep file that was played\n"
    "  --title TEXT       the set's title (default: the recording's name)\n"
    "  --reference FILE   a recording of the sweep without the device; its response\n"
    "                     cancels\n"
    "  --calibration FILE a microphone's calibration, frequency/dB text as import reads\n"
    "                     ('-': standard input, as for the recording)\n"
    "  --relative-to HZ   shift the levels so that this band reads 0 dB\n"
    "  --channel N        the channel of a recording with several (1 is the first);\n"
    "                     with --live, the input channel the device is wired to;\n"
    "                     1,2: each channel of a recording into the -o of its place\n"
    "                     (live: both recorded in one stream, the sweep played on\n"
    "                     both outputs)\n"
    "  --reference-channel N  the loopback: channel N of the same recording (with\n"
    "                     --live, of the same input) or of the --reference file; its\n"
    "                     response cancels the card, its latency, clock and resampling\n"
    "  --max-latency S    how long the sweep may take to come back (default 5 s); a\n"
    "                     recording may hold as much before and after the sweep\n"
    "  --window MS        keep the response for MS ms after the sweep's arrival (default\n"
    "                     about 1.4 s, which keeps a room's reverberation); bands whose\n"
    "                     period is longer are marked as not resolved\n"
    "  --live             play the sweep and record the input on the sound device\n"
    "  --seconds, --rate, --from, --to, --level   the live sweep, as for mirto sweep; or\n"
    "                     the sweep file's, where it lost its description\n"
    "  --device NAME      the sound device to measure with (default: the system's)\n"
    "  --save-recording FILE  keep the live recording as a WAV file\n"
    "  --quiet            no line on standard error of what was measured\n"
    "  --limits FILE      check the measurement against a limits file (its form:\n"
    "                     check --help): PASS or FAIL on standard output, exit\n"
    "                     status 3 for FAIL\n"
    "\n"
    "Examples:\n"
    "  mirto measure rec.wav --sweep sweep.wav -o amp.dat --relative-to 1000\n"
    "  mirto measure --live --seconds 5 -o amp.dat\n"
    "  mirto measure both.wav --sweep sweep.wav --channel 2 --reference-channel 1\n"
    "  mirto measure --live --channel 1,2 -o left.dat -o right.dat\n"
    "  mirto measure seat1.wav seat2.wav seat3.wav --sweep sweep.wav -o room.dat\n",
    {.valued = {"-o", "--sweep", "--title", "--reference", "--calibration", "--relative-to", "--channel", "--seconds",
                "--rate", "--from", "--to", "--level", "--device", "--save-recording", "--reference-channel",
                "--max-latency", "--window", "--limits"},
     .flags = {"--live", "--quiet"},
     .leastOperands = 0,
     .mostOperands = MOST_RECORDINGS,
     .operands = "recordings, or --live"},
    runMeasure,
};

}  // namespace mirto::cli
