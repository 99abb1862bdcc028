/*
 * Makes test recordings by taking the sweep into the frequency domain, changing its spectrum and
 * coming back. The two linear routes multiply the spectrum by a device's response, cut the result
 * to the recording's length and add noise last, so the noise itself is unfiltered. The polynomial
 * route applies its curve in the time domain between two transforms and adds no noise. Lengths are
 * kept even throughout, so that a spectrum's last bin is the Nyquist frequency.
 */
#include "synthetic_recording.h"

#include <fftw3.h>

#include <cmath>
#include <numbers>
#include <random>

namespace mirto::testing {

namespace {

using Spectrum = std::vector<std::complex<double>>;

Spectrum forward(std::vector<double> samples) {
  Spectrum spectrum(samples.size() / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(samples.size()), samples.data(),
                                        reinterpret_cast<fftw_complex*>(spectrum.data()), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  return spectrum;
}

// Scaled by 1 / length, so that inverse(forward(x)) is x.
std::vector<double> inverse(Spectrum spectrum, std::size_t length) {
  std::vector<double> samples(length);
  fftw_plan plan = fftw_plan_dft_c2r_1d(static_cast<int>(length), reinterpret_cast<fftw_complex*>(spectrum.data()),
                                        samples.data(), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  for (double& s : samples) s /= static_cast<double>(length);
  return samples;
}

// Rounds up to an even count: 7 gives 2 * ceil(3.5) = 8.
std::size_t evenLength(double samples) { return 2 * static_cast<std::size_t>(std::ceil(samples / 2)); }

}  // namespace

// Needs at least one nonzero sample, or the division is 0 / 0.
double sweepRms(std::span<const float> sweep) {
  double sweepPower = 0;
  std::size_t active = 0;
  for (float s : sweep) {
    if (s != 0) ++active;
    sweepPower += static_cast<double>(s) * s;
  }
  return std::sqrt(sweepPower / static_cast<double>(active));
}

void addNoise(std::span<float> recording, std::span<const float> sweep, double noiseDb) {
  if (noiseDb >= 300) return;
  // At noiseDb = 20 the deviation is 10^-1, a tenth of the sweep's RMS.
  std::normal_distribution<double> noise(0.0, sweepRms(sweep) * std::pow(10.0, -noiseDb / 20));
  std::mt19937_64 generator(17);
  for (float& s : recording) s = static_cast<float>(s + noise(generator));
}

namespace {}  // namespace

std::vector<float> throughFilter(std::span<const float> sweep, double rate, const TransferFunction& h,
                                 double delaySeconds, double tailSeconds, double noiseDb) {
  const std::size_t length = evenLength(static_cast<double>(sweep.size()) + (delaySeconds + tailSeconds) * rate);
  // Room after the recording, so that the filter's ringing does not wrap round into it.
  const std::size_t padded = length + evenLength(rate);
  std::vector<double> samples(padded, 0.0);
  std::copy(sweep.begin(), sweep.end(), samples.begin());
  Spectrum spectrum = forward(samples);
  for (std::size_t k = 0; k < spectrum.size(); ++k) {
    const double f = static_cast<double>(k) * rate / static_cast<double>(padded);
    // Delaying by phase allows delays that are not whole samples.
    spectrum[k] *= h(f) * std::polar(1.0, -2 * std::numbers::pi * f * delaySeconds);
  }
  spectrum.back() = spectrum.back().real();  // the Nyquist bin of a real signal is real
  const std::vector<double> filtered = inverse(spectrum, padded);
  std::vector<float> recording(length);
  for (std::size_t i = 0; i < length; ++i) recording[i] = static_cast<float>(filtered[i]);
  addNoise(recording, sweep, noiseDb);
  return recording;
}

std::vector<float> throughImpulseResponse(std::span<const float> sweep, double rate, std::span<const double> h,
                                          double tailSeconds, double noiseDb) {
  const std::size_t length = evenLength(static_cast<double>(sweep.size()) + tailSeconds * rate);
  // Long enough for the whole convolution, so the response's end does not wrap round onto the
  // start.
  const std::size_t padded = evenLength(static_cast<double>(length + h.size()));
  std::vector<double> input(padded, 0.0), response(padded, 0.0);
  std::copy(sweep.begin(), sweep.end(), input.begin());
  std::copy(h.begin(), h.end(), response.begin());
  Spectrum spectrum = forward(input);
  const Spectrum filter = forward(response);
  for (std::size_t k = 0; k < spectrum.size(); ++k) spectrum[k] *= filter[k];
  const std::vector<double> convolved = inverse(spectrum, padded);
  std::vector<float> recording(length);
  for (std::size_t i = 0; i < length; ++i) recording[i] = static_cast<float>(convolved[i]);
  addNoise(recording, sweep, noiseDb);
  return recording;
}

std::vector<float> throughPolynomial(std::span<const float> sweep, double a, double b) {
  // Cubing triples the bandwidth, from rate / 2 to 1.5 * rate, still below the 2 * rate that four
  // times the samples can hold, so nothing folds back.
  const std::size_t length = evenLength(static_cast<double>(sweep.size())), oversampled = 4 * length;
  std::vector<double> samples(length, 0.0);
  std::copy(sweep.begin(), sweep.end(), samples.begin());
  Spectrum spectrum = forward(samples);
  // In the longer spectrum this bin gains a mirror image at the negative frequency; halving it
  // keeps its sum unchanged.
  spectrum.back() *= 0.5;
  spectrum.resize(oversampled / 2 + 1, 0.0);
  std::vector<double> fine = inverse(spectrum, oversampled);
  for (double& x : fine) x = 4 * x + a * 16 * x * x + b * 64 * x * x * x;  // inverse() scaled by 1/(4 length)
  Spectrum curved = forward(fine);
  curved.resize(length / 2 + 1);
  curved.back() = 0;  // above the converter's band
  const std::vector<double> back = inverse(curved, length);
  std::vector<float> recording(length);
  // The forward transform ran over 4 * length samples but inverse() divided by length only, which
  // leaves a factor of 4.
  for (std::size_t i = 0; i < length; ++i) recording[i] = static_cast<float>(back[i] / 4);
  return recording;
}

}  // namespace mirto::testing
