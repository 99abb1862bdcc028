// What the chart shows of the measurement set: the heading with the title, and the curve.
#pragma once

#include <string_view>
#include <vector>

#include "chart/chart_grid.h"

#include "console/console.h"
#include "model/measurement_set.h"

namespace mirto {

// "Frequency Response" on row 1, the title centred on row 2. A title too long to centre
// starts at column 1 and shows its first 80 characters.
void drawChartHeading(Console& console, std::string_view title);

// The chain of lines from the 0 dB point at 10 Hz through the 13 band points, in the first
// curve's ink, drawn twice, the second copy one pixel higher. A point that has no finite
// place on the chart (a mantissa of 0 or below, a response beyond the single range) is left
// out with both lines touching it.
void drawResponseCurve(Console& console, const MeasurementSet& set);
// Those lines, in the order they are drawn, on the scale of +-rangeDb.
std::vector<ChartLine> responseCurveLines(const MeasurementSet& set, int rangeDb = SCREEN_RANGE_DB);

// The part of each line inside the frame; lines wholly outside are left out.
std::vector<ChartLine> clippedToFrame(const std::vector<ChartLine>& lines);
// The response curve's lines (each followed by its copy one pixel higher) inside the frame:
// each line clipped, its copy the clipped line one pixel higher, so that the copies stay pairs.
std::vector<ChartLine> clippedCurveToFrame(const std::vector<ChartLine>& lines);

}  // namespace mirto
