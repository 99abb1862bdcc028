// The data entry screen: the title, the 13 responses and, on request, the 15 printout lines.
#pragma once

#include "console/console.h"
#include "model/measurement_set.h"

namespace mirto {

void dataEntryScreen(Console& console, MeasurementSet& set);

}  // namespace mirto
