#include "measure/sweep_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "measure/fft.h"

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

std::string decibels(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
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

struct ImpulseResponses {
  RealArray recording;  // the recording through the inverse filter
  RealArray sweep;      // the sweep through it: a band-limited impulse at lag 0
};

// Both through the regularised inverse of the sweep's spectrum, conj(X) / (|X|^2 + e).
ImpulseResponses deconvolve(std::span<const float> sweep, std::span<const float> recording) {
  const RealFft& fft = fftOfLength(fastFftLength(sweep.size() + recording.size()));
  RealArray samples(fft.length());
  ComplexArray played(fft.bins(), false), recorded(fft.bins(), false);
  std::copy(sweep.begin(), sweep.end(), samples.data());
  fft.forward(samples, played);
  std::fill(samples.data(), samples.data() + samples.size(), 0.0);
  std::copy(recording.begin(), recording.end(), samples.data());
  fft.forward(samples, recorded);
  double strongest = 0;
  for (std::size_t i = 0; i < played.size(); ++i) strongest = std::max(strongest, std::norm(played[i]));
  const double floor = REGULARISATION * strongest, scale = 1.0 / static_cast<double>(fft.length());
  for (std::size_t i = 0; i < played.size(); ++i) {
    const double power = std::norm(played[i]);
    const std::complex<double> inverse = std::conj(played[i]) * (scale / (power + floor));
    recorded[i] *= inverse;
    played[i] = power * scale / (power + floor);
  }
  ImpulseResponses responses{std::move(samples), RealArray(fft.length(), false)};
  fft.inverse(recorded, responses.recording);
  fft.inverse(played, responses.sweep);
  return responses;
}

std::size_t strongestLag(const RealArray& response, std::size_t searched) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < searched; ++i) {
    if (std::abs(response[i]) > std::abs(response[best])) best = i;
  }
  return best;
}

double meanSquare(std::span<const float> samples) {
  double sum = 0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

void refuseUnusable(const SweepPlan& plan, std::span<const float> recording) {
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

// The noise's mean square: the silence after the sweep once the device has rung out, else the
// lead-in before it.
double noiseMeanSquare(const SweepPlan& plan, std::span<const float> recording, std::size_t lag) {
  const auto ringOut = static_cast<std::size_t>(RING_OUT_SECONDS * plan.rate);
  const auto shortest = static_cast<std::size_t>(SHORTEST_SILENCE_SECONDS * plan.rate);
  const std::size_t after = lag + plan.sweepSamples + ringOut;
  if (after + shortest <= recording.size()) return meanSquare(recording.subspan(after));
  if (lag > ringOut + shortest) return meanSquare(recording.first(lag - ringOut));
  throw MeasureRefusal{"the recording holds no silence after the sweep to measure the noise against: record " +
                       decibels(SHORTEST_SILENCE_SECONDS + RING_OUT_SECONDS) + " s or more past its end"};
}

}  // namespace

SweepMeasurement analyseRecording(const SweepPlan& plan, std::span<const float> sweep,
                                  std::span<const float> recording) {
  refuseUnusable(plan, recording);
  SweepMeasurement measurement;
  const ImpulseResponses impulses = deconvolve(sweep, recording);
  measurement.lag = strongestLag(impulses.recording, recording.size());
  if (measurement.lag + plan.sweepSamples > recording.size()) {
    throw MeasureRefusal{"the recording ends before the sweep does"};
  }
  float peak = 0;
  for (float s : recording) peak = std::max(peak, std::abs(s));
  measurement.peakDbfs = 20 * std::log10(static_cast<double>(peak));
  const double signal = meanSquare(recording.subspan(measurement.lag, plan.sweepSamples));
  const double noise = noiseMeanSquare(plan, recording, measurement.lag);
  // The recording holds the sweep and the noise together; a sweep lost in the noise reads -30 dB.
  measurement.snrDb = noise > 0 ? 10 * std::log10(std::max(signal - noise, 1e-3 * noise) / noise)
                                : std::numeric_limits<double>::infinity();
  if (measurement.snrDb < LOWEST_SNR_DB) {
    throw MeasureRefusal{"the sweep is not found above the noise (signal to noise ratio " +
                         decibels(measurement.snrDb) + " dB, at least " + decibels(LOWEST_SNR_DB) +
                         " dB needed): raise the sweep's level or the input's gain"};
  }

  // Segments of a few seconds' transform, zero-padded, sample the band edges finely enough.
  const RealFft& segments = fftOfLength(powerOfTwoAtLeast(2 * plan.rate));
  const std::size_t quarter = segments.length() / 4;
  const auto lead = [&](int k) { return static_cast<std::size_t>(plan.harmonicLead(k)); };
  const Window linear{std::min(lead(2) / 2, quarter), 2 * quarter};
  const std::array<Window, 2> harmonic{Window{std::min((lead(3) - lead(2)) / 2, quarter),
                                              std::min(lead(2) / 2, quarter)},
                                       Window{std::min((lead(4) - lead(3)) / 2, quarter),
                                              std::min((lead(3) - lead(2)) / 2, quarter)}};
  RealArray segment(segments.length());
  ComplexArray part(segments.bins(), false), reference(segments.bins(), false);
  const long lag = static_cast<long>(measurement.lag);
  SweepResponse& response = measurement.response;
  response.binWidth = plan.rate / static_cast<double>(segments.length());
  const std::vector<double> linearValues = windowValues(linear);
  windowedSpectrum(impulses.recording, lag, linear, linearValues, segments, segment, part);
  windowedSpectrum(impulses.sweep, 0, linear, linearValues, segments, segment, reference);
  response.linear = powerRatio(part, reference);
  for (int k = 2; k <= 3; ++k) {
    const Window& window = harmonic[static_cast<std::size_t>(k - 2)];
    const std::vector<double> values = windowValues(window);
    windowedSpectrum(impulses.sweep, 0, window, values, segments, segment, reference);
    windowedSpectrum(impulses.recording, lag - static_cast<long>(lead(k)), window, values, segments, segment, part);
    response.harmonics[static_cast<std::size_t>(k - 2)] = powerRatio(part, reference);
    // The mirror image of the harmonic's place, after the linear response has died away: noise only.
    windowedSpectrum(impulses.recording, lag + static_cast<long>(lead(k)), window, values, segments, segment, part);
    response.harmonicNoise[static_cast<std::size_t>(k - 2)] = powerRatio(part, reference);
  }
  return measurement;
}

}  // namespace mirto::measure
