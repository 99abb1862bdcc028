// The third octave each of the 13 bands stands for, and the mean of a power response over it.
// The sweep measurement and the averaging import both take a band's level this way, so the
// two give the same number for the same response.
#pragma once

#include <span>

namespace mirto {

struct BandEdges {
  double lower;   // centre * 10^(-1/20)
  double centre;  // 10^(n/10) Hz, the exact frequency behind the nominal one (31.5 Hz is 10^1.5)
  double upper;   // centre * 10^(1/20)
};

// Band b (1-based, as the user numbers them).
BandEdges thirdOctaveBand(int b);

// The mean of a power response over the band on a logarithmic frequency axis:
//   integral of P(f) df/f from lower to upper, divided by ln(upper / lower).
// P is known at `frequencies` (ascending, above 0 Hz) as `powers` (linear, not dB) and taken as
// linear in log f between them. Returns a negative number where the samples do not reach both
// edges of the band.
double meanPowerOverBand(std::span<const double> frequencies, std::span<const double> powers, const BandEdges& band);

}  // namespace mirto
