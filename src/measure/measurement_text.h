// The text lines a measured data file carries, so that its printout documents the measurement:
// line 1 the conditions, line 2 the recording's levels, lines 3 to 15 each band's distortion.
#pragma once

#include <string>

#include "measure/band_levels.h"
#include "measure/sweep.h"
#include "measure/sweep_analysis.h"

namespace mirto::measure {

// `when` is the local date and time of the measurement, as "2026-12-24 10:30".
std::string conditionsLine(const SweepPlan& plan, const std::string& when);
std::string levelsLine(const SweepMeasurement& measurement);
// Band b (1-based).
std::string distortionLine(int b, const BandDistortion& distortion);

}  // namespace mirto::measure
