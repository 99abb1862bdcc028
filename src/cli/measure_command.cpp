// `mirto measure`: a recording of the sweep, or the sweep played and recorded live, measured
// into an ordinary data file: the 13 band levels and text lines that document the measurement.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include "cli/command_table.h"
#include "cli/csv_table.h"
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

namespace mirto::cli {

namespace {

using measure::SweepMeasurement;
using measure::SweepPlan;

constexpr std::size_t LARGEST_AUDIO_FILE = 1u << 30;
constexpr std::size_t LARGEST_CALIBRATION = 16u << 20;

// What the options ask for, read whole before any file is read or any sound played.
struct MeasureRequest {
  bool live = false;
  std::string recording;  // the file measured; none when live
  std::string output;
  std::optional<int> channel;
  std::optional<int> relativeTo;
  SweepPlan livePlan;
  bool quiet = false;
  Clock clock = localClock;  // the date and time of the conditions line
};

// The most channels an audio file holds.
constexpr int MOST_CHANNELS = 1024;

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
    refuseOptions(options, {"--sweep", "--channel"}, "measuring a recording, not --live");
    request.livePlan = sweepPlanOf(options);
    request.output = options.value("-o", "measurement.dat");
  } else {
    if (options.operands.size() != 1) throw UsageError{"'measure' takes one recording, or --live"};
    if (!options.has("--sweep")) throw UsageError{"'measure' needs the sweep that was played: --sweep SWEEP.wav"};
    refuseOptions(options, {"--seconds", "--rate", "--from", "--to", "--level", "--device", "--save-recording"},
                  "measure --live");
    request.recording = options.operands[0];
    request.output = options.value("-o", defaultDataName(request.recording));
  }
  if (options.has("--channel")) request.channel = wholeNumberOption(options, "--channel", 1, MOST_CHANNELS);
  request.relativeTo = relativeToBand(options);
  request.quiet = options.flag("--quiet");
  refuseTwoReadsOfStandardInput(options);
  if (options.has("--save-recording")) refuseBinaryOntoTerminal(options.value("--save-recording"), "a WAV file");
  return request;
}

CommandFailure failure(const std::string& path, const std::string& reason) {
  return CommandFailure{path + ": " + reason};
}

measure::AudioClip readClip(const std::string& path) {
  const std::string bytes = readInput(path, LARGEST_AUDIO_FILE);
  try {
    return measure::decodeAudio(bytes);
  } catch (const measure::AudioFileError& error) {
    throw failure(path, error.reason);
  }
}

std::string rateText(double rate) { return std::to_string(std::lround(rate)) + " Hz"; }

struct PlayedSweep {
  SweepPlan plan;
  std::vector<float> samples;
};

PlayedSweep readSweep(const std::string& path) {
  const measure::AudioClip clip = readClip(path);
  if (clip.channels != 1) throw failure(path, "a sweep file has one channel, not " + std::to_string(clip.channels));
  const auto plan = measure::parseSweepDescription(clip.comment, clip.rate, clip.frames());
  if (!plan) throw failure(path, "is no sweep that mirto made (its description is missing); make one with mirto sweep");
  return {*plan, clip.samples};
}

std::vector<float> recordedChannel(const std::string& path, const MeasureRequest& request, const SweepPlan& plan) {
  const measure::AudioClip clip = readClip(path);
  int channel = 1;
  if (request.channel) {
    if (*request.channel > clip.channels) {
      throw failure(path, "has " + std::to_string(clip.channels) + " channels, no channel " +
                              std::to_string(*request.channel));
    }
    channel = *request.channel;
  } else if (clip.channels > 1) {
    throw failure(path, "has " + std::to_string(clip.channels) + " channels; name the one to measure with --channel N");
  }
  if (clip.rate != plan.rate) {
    throw failure(path, "was recorded at " + rateText(clip.rate) + ", the sweep at " + rateText(plan.rate) +
                            ": record at the sweep's rate, or make the sweep at the recording's");
  }
  return measure::channelSamples(clip, channel);
}

SweepMeasurement analysed(const std::string& path, const PlayedSweep& sweep, const std::vector<float>& recording) {
  try {
    return measure::analyseRecording(sweep.plan, sweep.samples, recording);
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
  std::erase_if(points, [](const ResponsePoint& p) { return !(p.frequency > 0); });
  if (points.empty()) throw failure(path, "holds no calibration points (frequency in Hz, level in dB)");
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
    set.text(b + 2) = measure::distortionLine(b, distortion[static_cast<std::size_t>(b - 1)]);
  return set;
}

void warnOfLowNoiseMargin(const std::string& path, const SweepMeasurement& measurement) {
  if (measurement.snrDb >= measure::WARNING_SNR_DB) return;
  char snr[32];
  std::snprintf(snr, sizeof snr, "%.1f", measurement.snrDb);
  reportWarning(shownText(path) + ": the signal to noise ratio is only " + snr + " dB; the levels are uncertain");
}

// What the options measure against, read in before the recording is measured (before a live
// sweep plays): the reference recording's analysis and the calibration's points.
struct Corrections {
  std::optional<SweepMeasurement> reference;
  std::vector<ResponsePoint> calibration;
};

Corrections correctionsOf(const Options& options, const MeasureRequest& request, const PlayedSweep& sweep) {
  Corrections corrections;
  if (options.has("--reference")) {
    const std::string path = options.value("--reference");
    corrections.reference = analysed(path, sweep, recordedChannel(path, request, sweep.plan));
  }
  if (options.has("--calibration")) corrections.calibration = calibrationPoints(options.value("--calibration"));
  return corrections;
}

struct Measured {
  MeasurementSet set;
  SweepMeasurement analysis;
};

// The measurement of `recording` under the measuring rules the options ask for.
Measured measure(const std::string& source, const PlayedSweep& sweep, const std::vector<float>& recording,
                 const MeasureRequest& request, const Corrections& corrections) {
  SweepMeasurement measurement = analysed(source, sweep, recording);
  const measure::MeasurementRules rules{corrections.reference ? &corrections.reference->response : nullptr,
                                        corrections.calibration, request.relativeTo};
  const auto levels = measure::measuredBandLevels(measurement.response, rules);
  warnOfLowNoiseMargin(source, measurement);
  return {measuredSet(sweep.plan, measurement, levels, request.clock), measurement};
}

// The one line that says what was measured and where it went, unless --quiet.
void reportMeasured(const MeasureRequest& request, const std::string& source, const SweepMeasurement& analysis) {
  if (request.quiet) return;
  std::string levels = measure::levelsLine(analysis);
  if (!levels.empty()) levels[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(levels[0])));
  reportError(shownText(source) + ": " + levels + "; " + std::to_string(BAND_COUNT) + " bands written to " +
              shownText(request.output == "-" ? "standard output" : request.output));
}

int measureFile(const Options& options, const MeasureRequest& request) {
  const std::string& recording = request.recording;
  refuseOutputThatIsAnInput(request.output, namedInputs(options));
  const PlayedSweep sweep = readSweep(options.value("--sweep"));
  const Corrections corrections = correctionsOf(options, request, sweep);
  Measured measured =
      measure(inputName(recording), sweep, recordedChannel(recording, request, sweep.plan), request, corrections);
  measured.set.title = titleOf(options, recording == "-" ? "" : fileName(recording));
  writeDataSet(request.output, measured.set);
  reportMeasured(request, inputName(recording), measured.analysis);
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

int measureLive(const Options& options, const MeasureRequest& request) {
  PlayedSweep sweep;
  sweep.plan = request.livePlan;
  sweep.samples = measure::sweepSamples(sweep.plan);
  const std::string& output = request.output;
  refuseOutputThatIsAnInput(output, namedInputs(options));
  const Corrections corrections = correctionsOf(options, request, sweep);
  const bool onTerminal = isatty(STDERR_FILENO) == 1;
  if (onTerminal) progressStream();  // taken while standard error still reaches the terminal
  measure::LivePlan live;
  live.sweep = sweep.samples;
  live.sweepEnd = sweep.plan.sweepSamples;
  live.rate = sweep.plan.rate;
  live.device = options.value("--device");
  std::vector<float> recording;
  try {
    recording = measure::playAndRecord(live, onTerminal ? measure::RecordingProgress(showProgress) : nullptr).samples;
  } catch (const measure::SoundDeviceError& error) {
    if (onTerminal) showProgressEnd();
    throw CommandFailure{error.reason};
  }
  if (onTerminal) showProgressEnd();
  if (options.has("--save-recording")) {
    const std::string path = options.value("--save-recording");
    try {
      writeOutput(path, measure::encodeWav(recording, sweep.plan.rate, 32, ""));
    } catch (const measure::AudioFileError& error) {
      throw failure(path, error.reason);
    }
  }
  Measured measured = measure("the live recording", sweep, recording, request, corrections);
  measured.set.title = titleOf(options, "Live measurement");
  writeDataSet(output, measured.set);
  reportMeasured(request, "the live recording", measured.analysis);
  if (isatty(STDOUT_FILENO) == 1 && output != "-")
    return CHART_COMMAND.run(parseOptions("chart", {output}, CHART_COMMAND.grammar));
  return 0;
}

int runMeasure(const Options& options) {
  const MeasureRequest request = requestOf(options);
  return request.live ? measureLive(options, request) : measureFile(options, request);
}

}  // namespace

const Command MEASURE_COMMAND{
    "measure",
    "the 13 band levels of a recorded or live sweep, as a data file",
    "mirto measure RECORDING.wav --sweep SWEEP.wav [-o OUT.dat] [--title TEXT]\n"
    "                   [--reference REF.wav] [--calibration FILE] [--relative-to HZ] [--channel N]\n"
    "       mirto measure --live [sweep options] [-o OUT.dat] [--device NAME] [--save-recording FILE.wav]",
    "The 13 band levels of a recording of the sweep played through the device, as a\n"
    "data file: each band the mean of |H|^2 over its third octave, 0 dB for unity\n"
    "gain; text lines 1 and 2 the conditions, the peak and the signal to noise ratio,\n"
    "lines 3 to 15 the 2nd and 3rd harmonic distortion per band. --live plays the\n"
    "sweep and records the input on the sound device, and shows the chart on a\n"
    "terminal. A recording too noisy to measure is refused and nothing is written.\n"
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
    "  --channel N        the channel of a recording with several (1 is the first)\n"
    "  --live             play the sweep and record the input on the sound device\n"
    "  --seconds, --rate, --from, --to, --level   the live sweep, as for mirto sweep\n"
    "  --device NAME      the sound device to measure with (default: the system's)\n"
    "  --save-recording FILE  keep the live recording as a WAV file\n"
    "  --quiet            no line on standard error of what was measured\n"
    "\n"
    "Examples:\n"
    "  mirto measure rec.wav --sweep sweep.wav -o amp.dat --relative-to 1000\n"
    "  mirto measure --live --seconds 5 -o amp.dat\n",
    {.valued = {"-o", "--sweep", "--title", "--reference", "--calibration", "--relative-to", "--channel", "--seconds",
                "--rate", "--from", "--to", "--level", "--device", "--save-recording"},
     .flags = {"--live", "--quiet"},
     .leastOperands = 0,
     .mostOperands = 1,
     .operands = "one recording, or --live"},
    runMeasure,
};

}  // namespace mirto::cli
