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
// Band b (1-based): its distortion, as "THD 8,000 Hz  2nd below noise, 3rd above the sweep".
std::string distortionLine(int b, const BandDistortion& distortion);
// Band b's text line: its distortion, and where its level stands on less than the band (a sweep
// ending inside it) or on a window shorter than the band's period.
std::string bandLine(int b, const BandDistortion& distortion, const SweepPlan& plan,
                     const SweepMeasurement& measurement);

}  // namespace mirto::measure
