// Recordings with known answers, made from the program's sweep in the frequency domain:
// through an analytic transfer function, or through a memoryless nonlinearity evaluated at four
// times the rate and brought back as a converter's anti-alias filter would.
#pragma once

#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace mirto::testing {

using TransferFunction = std::function<std::complex<double>(double frequency)>;

// The sweep's RMS over its samples that are not silence.
double sweepRms(std::span<const float> sweep);

// White Gaussian noise `noiseDb` below the sweep's RMS added to `recording` (none for noiseDb
// >= 300), the same noise on every call.
void addNoise(std::span<float> recording, std::span<const float> sweep, double noiseDb);

// `sweep` through `h`, `delaySeconds` later, `tailSeconds` longer than the sweep's file, with
// white Gaussian noise `noiseDb` below the sweep's RMS (none for noiseDb >= 300).
std::vector<float> throughFilter(std::span<const float> sweep, double rate, const TransferFunction& h,
                                 double delaySeconds, double tailSeconds, double noiseDb);

// `sweep` convolved with the impulse response `h` (at the sweep's rate), `tailSeconds` longer than
// the sweep's file, with noise as throughFilter adds it.
std::vector<float> throughImpulseResponse(std::span<const float> sweep, double rate, std::span<const double> h,
                                          double tailSeconds, double noiseDb);

// y = x + a x^2 + b x^3 of the band-limited signal, band-limited again.
std::vector<float> throughPolynomial(std::span<const float> sweep, double a, double b);

}  // namespace mirto::testing
