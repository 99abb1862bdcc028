// The tabular report: 18 lines for a reader, the title and a ruled table of the 13 responses.
#pragma once

#include <string>

#include "console/console.h"
#include "model/measurement_set.h"

namespace mirto {

// 79 horizontal lines of code page 437 (byte 0xC4).
inline const std::string REPORT_RULE(79, '\xC4');

// Writes the 18 lines to file number 1, open for output, and closes it.
void writeTabularReport(Console& console, const MeasurementSet& set, Place where = Place::SaveWriteReport);

}  // namespace mirto
