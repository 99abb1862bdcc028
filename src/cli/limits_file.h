// The limits file the bench commands read (check, chart --limits, measure --limits).
#pragma once

#include <string>

#include "model/band_limits.h"

namespace mirto::cli {

// The limits in `path` ("-": standard input). CommandFailure naming the file and, where the
// text is at fault, its line and the reason.
BandLimits readLimitsFile(const std::string& path);

// The limits file named by --limits, where it is given.
std::optional<BandLimits> limitsOption(const std::string& path, bool given);

}  // namespace mirto::cli
