// `mirto measure`: a recording of the sweep, or the sweep played and recorded live, measured
// into an ordinary data file: the 13 band levels and text lines that document the measurement.
#pragma once

#include "cli/measure_options.h"

namespace mirto::cli {

int measureCommand(const CommandOptions& options);

}  // namespace mirto::cli
