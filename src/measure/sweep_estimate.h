// The plan of a sweep file whose description was lost (a copy converted to 16 or 24 bits, to
// FLAC, or kept by a program that drops comments), read back from its samples.
#pragma once

#include <optional>
#include <span>

#include "measure/sweep.h"

namespace mirto::measure {

// The plan whose sweep `samples` (at `rate`) hold, from the sweep's length before its second of
// silence, its peak, and its instantaneous frequency a quarter and three quarters of the way
// through; nullopt where the samples hold no exponential sweep of that shape, or one that
// sweepProblem refuses.
std::optional<SweepPlan> estimateSweep(std::span<const float> samples, double rate);

}  // namespace mirto::measure
