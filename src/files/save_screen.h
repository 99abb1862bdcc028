// The save data screen: file type, name, confirmation, then the chosen writer.
#pragma once

#include "console/console.h"
#include "model/measurement_set.h"

namespace mirto {

void saveScreen(Console& console, const MeasurementSet& set, DialogState& dialog);

}  // namespace mirto
