// The response chart screen: grid, labels, heading, curve, and the printout on "P".
#pragma once

#include "console/console.h"
#include "model/measurement_set.h"

namespace mirto {

// Draws the chart of `set` on the graphics screen and waits for a key, kept in
// dialog.lastKey; "P" or "p" sends the printout. The chart stays on the screen until the
// main menu clears it.
void showResponseChart(Console& console, const MeasurementSet& set, DialogState& dialog);

// Clears the text screen, enters graphics mode and draws grid, labels, heading and curve.
void drawResponseChart(Console& console, const MeasurementSet& set);

// The chart of `set` as the likely next screen, for the terminal to draw and paint ahead.
void prepareResponseChart(Console& console, const MeasurementSet& set);

// The 15 printed-text lines, each ended, to the printer as one job.
void sendPrintout(Console& console, const MeasurementSet& set);

}  // namespace mirto
