#include "measure/sweep_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>

#include "measure/fft.h"
#include "model/measurement_set.h"
#include "model/third_octave.h"

namespace mirto::measure {

namespace {

// What a full-scale sample reads as in every format libsndfile decodes: 16-bit 32767 is
// 0.99997, float files hold 1.0.
constexpr float FULL_SCALE = 0.99996f;
// The inverse filter's regularisation, relative to the sweep's strongest bin: keeps the noise
// where the sweep plays nothing from swamping the impulse response.
constexpr double REGULARISATION = 1e-6;
constexpr double RING_OUT_SECONDS = 0.05;
constexpr double SHORTEST_SILENCE_SECONDS = 0.1;

std::string seconds(double value, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string decibels(double value) { return seconds(value, "%.1f"); }

// The mean of value(i) over the bins i (bin i at i * binWidth Hz) in each band.
template <typename Value>
std::array<double, BAND_COUNT> bandMeans(Value value, std::size_t bins, double binWidth) {
  std::array<double, BAND_COUNT> sums{};
  std::array<std::size_t, BAND_COUNT> counts{};
  for (int b = 1; b <= BAND_COUNT; ++b) {
    const BandEdges edges = thirdOctaveBand(b);
    const auto first = static_cast<std::size_t>(std::ceil(edges.lower / binWidth));
    for (std::size_t i = first; i < bins && static_cast<double>(i) * binWidth < edges.upper; ++i) {
      sums[static_cast<std::size_t>(b - 1)] += value(i);
      ++counts[static_cast<std::size_t>(b - 1)];
    }
  }
  for (std::size_t b = 0; b < sums.size(); ++b) sums[b] = counts[b] > 0 ? sums[b] / static_cast<double>(counts[b]) : 0;
  return sums;
}

// A window over lags [-before, after) of a peak: flat in its middle, half-cosine ramps over the
// outer halves of both sides.
struct Window {
  std::size_t before = 0;
  std::size_t after = 0;

  double at(long j) const {
    const double rise = static_cast<double>(before) / 2, fall = static_cast<double>(after) / 2;
    if (j < 0 && static_cast<double>(-j) > rise) {
      const double x = (static_cast<double>(before) + static_cast<double>(j)) / rise;
      return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
    }
    if (j >= 0 && static_cast<double>(j) > fall) {
      const double x = (static_cast<double>(after) - static_cast<double>(j)) / fall;
      return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
    }
    return 1;
  }
};

std::size_t powerOfTwoAtLeast(double value) {
  std::size_t n = 1;
  while (static_cast<double>(n) < value) n <<= 1;
  return n;
}

// The window's values over its lags, -before first.
std::vector<double> windowValues(const Window& window) {
  std::vector<double> values(window.before + window.after);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = window.at(static_cast<long>(i) - static_cast<long>(window.before));
  return values;
}

// The transform of `samples` (circular, of its array's length) around `centre` under the
// window, lag 0 at the segment's first sample.
void windowedSpectrum(const RealArray& samples, long centre, const Window& window, const std::vector<double>& values,
                      const RealFft& fft, RealArray& segment, ComplexArray& spectrum) {
  const long n = static_cast<long>(samples.size()), m = static_cast<long>(fft.length());
  std::fill(segment.data(), segment.data() + m, 0.0);
  const long first = -static_cast<long>(window.before);
  long at = ((centre + first) % n + n) % n;
  for (long j = first; j < static_cast<long>(window.after); ++j, at = at + 1 == n ? 0 : at + 1) {
    segment[static_cast<std::size_t>(j < 0 ? j + m : j)] =
        samples[static_cast<std::size_t>(at)] * values[static_cast<std::size_t>(j - first)];
  }
  fft.forward(segment, spectrum);
}

// |part|^2 / |reference|^2 bin by bin; 0 where the reference holds (next to) nothing.
std::vector<double> powerRatio(const ComplexArray& part, const ComplexArray& reference) {
  double strongest = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) strongest = std::max(strongest, std::norm(reference[i]));
  std::vector<double> ratio(reference.size(), 0.0);
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const double below = std::norm(reference[i]);
    if (below > 1e-12 * strongest) ratio[i] = std::norm(part[i]) / below;
  }
  return ratio;
}

// The sweep's regularised inverse filter, conj(X) / (|X|^2 + e), on a transform long enough
// that the recording's circular convolution with it does not wrap onto itself.
class InverseFilter {
 public:
  InverseFilter(std::span<const float> sweep, std::size_t recordingSamples)
      : fft_(fftOfLength(fastFftLength(sweep.size() + recordingSamples))),
        inverse_(fft_.bins(), false),
        passed_(fft_.bins()) {
    RealArray samples(fft_.length());
    std::copy(sweep.begin(), sweep.end(), samples.data());
    fft_.forward(samples, inverse_);
    double strongest = 0;
    for (std::size_t i = 0; i < inverse_.size(); ++i) strongest = std::max(strongest, std::norm(inverse_[i]));
    const double floor = REGULARISATION * strongest;
    for (std::size_t i = 0; i < inverse_.size(); ++i) {
      const double power = std::norm(inverse_[i]);
      passed_[i] = power / (power + floor);
      inverse_[i] = std::conj(inverse_[i]) / (power + floor);
    }
  }

  // The whole sweep through the filter: a band-limited impulse at lag 0, from the spectra
  // already at hand.
  RealArray sweepImpulse() const {
    ComplexArray spectrum(fft_.bins(), false);
    const double scale = 1.0 / static_cast<double>(fft_.length());
    for (std::size_t i = 0; i < spectrum.size(); ++i) spectrum[i] = passed_[i] * scale;
    RealArray impulse(fft_.length(), false);
    fft_.inverse(spectrum, impulse);
    return impulse;
  }

  std::size_t length() const { return fft_.length(); }

  // `samples` less `offset` through the filter, those before `first` taken as silence.
  RealArray through(std::span<const float> samples, double offset, std::size_t first = 0) const {
    RealArray input(fft_.length());
    for (std::size_t i = first; i < samples.size(); ++i) input[i] = static_cast<double>(samples[i]) - offset;
    ComplexArray spectrum(fft_.bins(), false);
    fft_.forward(input, spectrum);
    const double scale = 1.0 / static_cast<double>(fft_.length());
    for (std::size_t i = 0; i < spectrum.size(); ++i) spectrum[i] *= inverse_[i] * scale;
    fft_.inverse(spectrum, input);
    return input;
  }

  // The mean of |conj(X) / (|X|^2 + e)|^2 over each band's bins: how much the filter raises
  // white noise of unit power there.
  std::array<double, BAND_COUNT> bandNoiseGains(double rate) const {
    return bandMeans([&](std::size_t i) { return std::norm(inverse_[i]); }, inverse_.size(),
                     rate / static_cast<double>(fft_.length()));
  }

 private:
  const RealFft& fft_;
  ComplexArray inverse_;
  std::vector<double> passed_;  // |X|^2 / (|X|^2 + e)
};

// The recording's strongest response in lags from minus the sweep's length (a recording started
// after the sweep) to the recording's end.
long arrivalLag(const RealArray& response, std::size_t recordingSamples, std::size_t sweepSamples) {
  const std::size_t n = response.size();
  long best = 0;
  double strongest = std::abs(response[0]);
  const auto consider = [&](std::size_t index, long lag) {
    if (std::abs(response[index]) > strongest) strongest = std::abs(response[index]), best = lag;
  };
  for (std::size_t i = 1; i < recordingSamples; ++i) consider(i, static_cast<long>(i));
  for (std::size_t d = 1; d < std::min(sweepSamples, n - recordingSamples); ++d) consider(n - d, -static_cast<long>(d));
  return best;
}

double meanSquare(std::span<const float> samples, double offset) {
  double sum = 0;
  for (float s : samples) sum += (static_cast<double>(s) - offset) * (static_cast<double>(s) - offset);
  return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

double mean(std::span<const float> samples) {
  double sum = 0;
  for (float s : samples) sum += s;
  return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

void refuseNonFinite(const SweepPlan& plan, std::span<const float> recording) {
  const auto first = std::find_if(recording.begin(), recording.end(), [](float s) { return !std::isfinite(s); });
  if (first == recording.end()) return;
  throw MeasureRefusal{"the recording holds a sample that is not a number (the first at " +
                       seconds(static_cast<double>(first - recording.begin()) / plan.rate, "%.3f") +
                       " s): the file is damaged, or a program wrote it wrongly; record it again"};
}

void refuseUnusable(const SweepPlan& plan, std::span<const float> recording) {
  refuseNonFinite(plan, recording);
  float peak = 0;
  std::size_t clipped = 0, firstClipped = 0;
  for (std::size_t i = 0; i < recording.size(); ++i) {
    const float magnitude = std::abs(recording[i]);
    peak = std::max(peak, magnitude);
    if (magnitude >= FULL_SCALE && clipped++ == 0) firstClipped = i;
  }
  if (recording.size() < plan.sweepSamples) {
    throw MeasureRefusal{"the recording lasts " + decibels(static_cast<double>(recording.size()) / plan.rate) +
                         " s, shorter than the sweep (" + decibels(plan.seconds) +
                         " s): record from before the sweep starts until after it ends"};
  }
  if (peak == 0) throw MeasureRefusal{"the recording is silent: check the wiring and the input's level"};
  if (clipped > 0) {
    throw MeasureRefusal{
        "the recording is clipped (" + std::to_string(clipped) + " samples at full scale, the first at " +
        decibels(static_cast<double>(firstClipped) / plan.rate) + " s): lower the sweep's level or the input's gain"};
  }
}

// Seconds into the sweep at which it plays `frequency`.
double sweepTimeOf(const SweepPlan& plan, double frequency) {
  return static_cast<double>(plan.sweepSamples) / plan.rate * std::log(frequency / plan.from) /
         std::log(plan.to / plan.from);
}

// A recording that starts `missing` samples into the sweep holds every band's part of it while
// the sweep had not yet reached the lowest band.
void refuseMissingStart(const SweepPlan& plan, long lag) {
  if (lag >= 0) return;
  const double missing = static_cast<double>(-lag) / plan.rate;
  const double reached =
      plan.from * std::pow(plan.to / plan.from, missing * plan.rate / static_cast<double>(plan.sweepSamples));
  const double lowest = thirdOctaveBand(1).lower;
  if (reached <= lowest) return;
  throw MeasureRefusal{"the recording lacks the sweep's first " + seconds(missing, "%.2f") + " s (up to " +
                       seconds(reached, "%.0f") + " Hz; the 31.5 Hz band needs it from " +
                       seconds(sweepTimeOf(plan, lowest), "%.2f") +
                       " s on): start recording before the sweep plays, or play a longer sweep"};
}

// The smallest step of the recording's sample format: 8, 16 or 24 bits where every sample lies
// on that grid, else a float's rounding at the peak.
double sampleResolution(std::span<const float> recording, float peak) {
  for (int bits : {8, 16, 24}) {
    const double steps = std::ldexp(1.0, bits - 1);
    const bool onGrid = std::all_of(recording.begin(), recording.end(), [&](float s) {
      const double scaled = static_cast<double>(s) * steps;
      return scaled == std::round(scaled);
    });
    if (onGrid) return 1 / steps;
  }
  return std::ldexp(static_cast<double>(peak), -23);
}

// The recording's noise power as recorded, from the impulse response past the linear part's
// window: there it holds neither the device's response and its reverberation (which the window
// keeps) nor the harmonics (which stand before the arrival), only the noise, raised by the
// inverse filter as its band gains say. Frequency f at lag m comes from the recording's samples
// around m + sweepTimeOf(f); a band counts where those all lie in the recording. Nullopt where
// none does (a recording that ends right after the sweep).
std::optional<double> noiseFromImpulseResponse(const SweepPlan& plan, const RealArray& response, long lag,
                                               std::size_t recordingSamples, const InverseFilter& filter,
                                               const RealFft& segments, std::size_t start) {
  const std::size_t length = segments.length() / 4;
  std::vector<double> hann(length);
  double windowEnergy = 0;
  for (std::size_t j = 0; j < length; ++j) {
    hann[j] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(j) + 0.5) / static_cast<double>(length));
    windowEnergy += hann[j] * hann[j];
  }
  RealArray segment(segments.length());
  ComplexArray spectrum(segments.bins(), false);
  const long first = lag + static_cast<long>(start);
  windowedSpectrum(response, first, Window{0, length}, hann, segments, segment, spectrum);
  const auto found = bandMeans([&](std::size_t i) { return std::norm(spectrum[i]); }, spectrum.size(),
                               plan.rate / static_cast<double>(segments.length()));
  const auto gains = filter.bandNoiseGains(plan.rate);
  std::vector<double> estimates;
  for (int b = 1; b <= BAND_COUNT; ++b) {
    const BandEdges edges = thirdOctaveBand(b);
    const double earliest = static_cast<double>(first) + sweepTimeOf(plan, edges.lower) * plan.rate;
    const double latest =
        static_cast<double>(first) + static_cast<double>(length) + sweepTimeOf(plan, edges.upper) * plan.rate;
    const std::size_t i = static_cast<std::size_t>(b - 1);
    if (earliest < 0 || latest > static_cast<double>(recordingSamples) || !(gains[i] > 0)) continue;
    estimates.push_back(found[i] / (windowEnergy * gains[i]));
  }
  if (estimates.empty()) return std::nullopt;
  // The median of the bands': the lowest band may still hold the ringing of the sweep's start
  // below it, which a mean would take for noise.
  std::sort(estimates.begin(), estimates.end());
  const std::size_t middle = estimates.size() / 2;
  return estimates.size() % 2 == 1 ? estimates[middle] : (estimates[middle - 1] + estimates[middle]) / 2;
}

// The noise's mean square in the recording itself where the impulse response cannot give it:
// the silence after the sweep once the device has rung out, else the lead-in before it.
double noiseOfTheSilence(const SweepPlan& plan, std::span<const float> recording, long lag, double dc) {
  const auto ringOut = static_cast<long>(RING_OUT_SECONDS * plan.rate);
  const auto shortest = static_cast<long>(SHORTEST_SILENCE_SECONDS * plan.rate);
  const long size = static_cast<long>(recording.size());
  const long after = lag + static_cast<long>(plan.sweepSamples) + ringOut;
  if (after + shortest <= size) return meanSquare(recording.subspan(static_cast<std::size_t>(after)), dc);
  if (lag > ringOut + shortest) return meanSquare(recording.first(static_cast<std::size_t>(lag - ringOut)), dc);
  throw MeasureRefusal{"the recording holds no silence after the sweep to measure the noise against: record " +
                       decibels(SHORTEST_SILENCE_SECONDS + RING_OUT_SECONDS) + " s or more past its end"};
}

// The windows over the impulse response, on segments of at least two seconds (zero-padded:
// their bins, 0.37 Hz apart at 48 kHz, sample the lowest band's 6.5 Hz finely). The linear
// part's window reaches back half the way to the 2nd harmonic's place and on for half a segment
// (a room's reverberation up to about 1.4 s), or for the window asked for. The k-th harmonic's
// reaches back half the way to the (k+1)-th's place and on half the way to the (k-1)-th's, so
// that no two parts overlap; every ramp is a half cosine over the outer half of its side,
// whose transform leaks far less than a cut's would.
struct Windows {
  Window linear;
  std::array<Window, 2> harmonic;
};

Windows windowsOf(const SweepPlan& plan, const RealFft& segments, const AnalysisSettings& settings) {
  const std::size_t quarter = segments.length() / 4;
  const auto lead = [&](int k) { return static_cast<std::size_t>(plan.harmonicLead(k)); };
  std::size_t after = 2 * quarter;
  if (settings.windowSeconds > 0)
    after =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::llround(settings.windowSeconds * plan.rate)), 2, after);
  return {Window{std::min(lead(2) / 2, quarter), after},
          {Window{std::min((lead(3) - lead(2)) / 2, quarter), std::min(lead(2) / 2, quarter)},
           Window{std::min((lead(4) - lead(3)) / 2, quarter), std::min((lead(3) - lead(2)) / 2, quarter)}}};
}

const RealFft& segmentFft(double rate) { return fftOfLength(powerOfTwoAtLeast(2 * rate)); }

// The linear and the harmonic responses, `recorded` and `reference` the recording and the sweep
// as the recording holds it, each through the inverse filter.
SweepResponse responsesOf(const SweepPlan& plan, const RealArray& recorded, const RealArray& reference, long lag,
                          const Windows& windows) {
  const RealFft& segments = segmentFft(plan.rate);
  const auto lead = [&](int k) { return static_cast<long>(plan.harmonicLead(k)); };
  RealArray segment(segments.length());
  ComplexArray part(segments.bins(), false), sweep(segments.bins(), false);
  SweepResponse response;
  response.binWidth = plan.rate / static_cast<double>(segments.length());
  const std::vector<double> linearValues = windowValues(windows.linear);
  windowedSpectrum(recorded, lag, windows.linear, linearValues, segments, segment, part);
  windowedSpectrum(reference, 0, windows.linear, linearValues, segments, segment, sweep);
  response.linear = powerRatio(part, sweep);
  for (int k = 2; k <= 3; ++k) {
    const auto i = static_cast<std::size_t>(k - 2);
    const Window& window = windows.harmonic[i];
    const std::vector<double> values = windowValues(window);
    windowedSpectrum(reference, 0, window, values, segments, segment, sweep);
    windowedSpectrum(recorded, lag - lead(k), window, values, segments, segment, part);
    response.harmonics[i] = powerRatio(part, sweep);
    // The mirror image of the harmonic's place, after the linear response has died away: noise only.
    windowedSpectrum(recorded, lag + lead(k), window, values, segments, segment, part);
    response.harmonicNoise[i] = powerRatio(part, sweep);
  }
  return response;
}

void refuseIncomplete(const SweepPlan& plan, long lag, std::size_t analysed, std::size_t recorded) {
  if (lag + static_cast<long>(plan.sweepSamples) <= static_cast<long>(analysed)) return;
  if (analysed < recorded) {
    throw MeasureRefusal{"the sweep does not arrive complete within the first " +
                         decibels(static_cast<double>(analysed) / plan.rate) +
                         " s: allow a longer latency, or start recording closer to the sweep"};
  }
  throw MeasureRefusal{"the recording ends before the sweep does: record until after it ends"};
}

// The noise power and the signal to noise ratio, with the judgement of the sample format.
void judgeNoise(SweepMeasurement& measurement, double signal, double noise, double resolution) {
  const double rounding = resolution * resolution / 12;
  // Up to twice the format's rounding is the format's own: 3 dB over it shows real noise.
  measurement.noiseBelowResolution = noise <= 2 * rounding;
  const double floor = std::max(noise, measurement.noiseBelowResolution ? rounding : 0.0);
  // The recording holds the sweep and the noise together; a sweep lost in the noise reads -30 dB.
  measurement.snrDb = 10 * std::log10(std::max(signal - floor, 1e-3 * floor) / floor);
  if (measurement.snrDb < LOWEST_SNR_DB) {
    throw MeasureRefusal{"the sweep is not found above the noise (signal to noise ratio " +
                         decibels(measurement.snrDb) + " dB, at least " + decibels(LOWEST_SNR_DB) +
                         " dB needed): raise the sweep's level or the input's gain"};
  }
}

}  // namespace

std::size_t analysedSamples(const SweepPlan& plan, double maxLatencySeconds) {
  const double latency = std::isfinite(maxLatencySeconds) ? std::max(0.0, maxLatencySeconds) : 0;
  return plan.totalSamples + static_cast<std::size_t>(std::ceil(2 * latency * plan.rate));
}

double defaultWindowSeconds(double rate) { return static_cast<double>(powerOfTwoAtLeast(2 * rate) / 2) / rate; }

SweepMeasurement analyseRecording(const SweepPlan& plan, std::span<const float> sweep, std::span<const float> recording,
                                  const AnalysisSettings& settings) {
  const std::span<const float> analysedPart =
      recording.first(std::min(recording.size(), analysedSamples(plan, settings.maxLatencySeconds)));
  refuseUnusable(plan, analysedPart);
  SweepMeasurement measurement;
  const double dc = mean(analysedPart);
  measurement.dcDbfs = dc != 0 ? 20 * std::log10(std::abs(dc)) : -std::numeric_limits<double>::infinity();
  const InverseFilter filter(sweep, analysedPart.size());
  const RealArray recorded = filter.through(analysedPart, dc);
  const long lag = arrivalLag(recorded, analysedPart.size(), plan.sweepSamples);
  measurement.lag = lag;
  measurement.latencySeconds = static_cast<double>(lag) / plan.rate;
  refuseMissingStart(plan, lag);
  refuseIncomplete(plan, lag, analysedPart.size(), recording.size());
  float peak = 0;
  for (float s : analysedPart) peak = std::max(peak, std::abs(s));
  measurement.peakDbfs = 20 * std::log10(static_cast<double>(peak));
  // What of the sweep the recording holds: all of it, or all but a start cut off.
  const std::size_t cut = lag < 0 ? static_cast<std::size_t>(-lag) : 0;
  const RealArray reference = cut == 0 ? filter.sweepImpulse() : filter.through(sweep, 0, cut);
  const double signal =
      meanSquare(analysedPart.subspan(static_cast<std::size_t>(std::max(0L, lag)), plan.sweepSamples - cut), dc);
  const RealFft& segments = segmentFft(plan.rate);
  const Windows windows = windowsOf(plan, segments, settings);
  const std::size_t noiseStart = std::max(windows.linear.after, segments.length() / 2);
  const auto noise = noiseFromImpulseResponse(plan, recorded, lag, analysedPart.size(), filter, segments, noiseStart);
  judgeNoise(measurement, signal, noise ? *noise : noiseOfTheSilence(plan, analysedPart, lag, dc),
             sampleResolution(analysedPart, peak));
  if (settings.windowSeconds > 0) measurement.windowSeconds = static_cast<double>(windows.linear.after) / plan.rate;
  measurement.response = responsesOf(plan, recorded, reference, lag, windows);
  return measurement;
}

}  // namespace mirto::measure
