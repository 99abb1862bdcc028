// A frequency response known at points, as a measurement text or a microphone's calibration
// gives it, and its level between them.
#pragma once

#include <span>

namespace mirto {

struct ResponsePoint {
  double frequency = 0;  // Hz
  double level = 0;      // dB
};

// The level at `frequency` of `points` (ascending by frequency, above 0 Hz, at least one):
// linear over log frequency between the two points that enclose it, the end point's level
// beyond either end.
double levelAt(std::span<const ResponsePoint> points, double frequency);

}  // namespace mirto
