// `mirto sweep -o SWEEP.wav`: the exponential sweep as a mono WAV file.
#pragma once

#include "cli/measure_options.h"

namespace mirto::cli {

int sweepCommand(const CommandOptions& options);

}  // namespace mirto::cli
