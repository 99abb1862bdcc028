// The response chart screen: grid, labels, heading, curve, and the printout on "P".
#pragma once

#include "console/console.h"
#include "shell/measurement_set.h"

namespace mirto {

void showResponseChart(Console& console, const MeasurementSet& set, DialogState& dialog);

}  // namespace mirto
