// The chart on the terminal of standard output, as `mirto chart` without -o shows it.
#pragma once

#include <vector>

#include "cli/chart_image.h"
#include "model/measurement_set.h"

namespace mirto::cli {

// Whether curves on the terminal may have colours: NO_COLOR unset and options.colour on.
bool terminalColour(const ImageOptions& options);

// The chart of `sets` (one to eight; one is the chart screen's own picture) on standard
// output, each screen pixel options.across x options.down.
void showChartOnTerminal(const std::vector<MeasurementSet>& sets, const ImageOptions& options);

}  // namespace mirto::cli
