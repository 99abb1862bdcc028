// The load data screen: the listing of data files, the name, the marker check, the load.
#pragma once

#include "console/console.h"
#include "model/measurement_set.h"

namespace mirto {

void loadScreen(Console& console, MeasurementSet& set, DialogState& dialog);

}  // namespace mirto
