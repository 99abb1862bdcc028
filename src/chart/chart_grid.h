// The chart's coordinate mappings and its fixed background: grid, frame, scales and caption.
#pragma once

#include <vector>

#include "console/console.h"

namespace mirto {

inline constexpr int CHART_LEFT = 100;    // column of 10 Hz
inline constexpr int CHART_RIGHT = 622;   // right end of the horizontal lines, about 30 kHz
inline constexpr int CHART_TOP = 17;      // row of +5 dB
inline constexpr int CHART_BOTTOM = 187;  // row of -5 dB
inline constexpr int PIXELS_PER_DECADE = 150;
inline constexpr int PIXELS_PER_DB = 17;  // at the screens' range of +-5 dB

// The response scale runs from +range dB on the top row of the frame to -range dB on the
// bottom row. The screens keep +-5 dB; the command line also draws +-10, 20 and 40 dB.
inline constexpr int SCREEN_RANGE_DB = 5;
inline constexpr int CHART_RANGES_DB[] = {5, 10, 20, 40};
inline constexpr int WIDEST_CHART_RANGE_DB = 40;
bool isChartRange(int rangeDb);
// The step of the labelled decibel lines: 1, 2, 5 and 10 dB.
int chartLabelStep(int rangeDb);
// The smallest range that holds every level from `lowest` to `highest`; the widest where none does.
int chartRangeHolding(double lowest, double highest);

// The column of mantissa x 10^(decade + 1) Hz, as a real pixel coordinate. A mantissa of 0
// gives minus infinity, a negative one NaN.
float chartX(int decade, float mantissa);
// The row of a response in dB, as a real pixel coordinate; beyond the single range it is
// infinite.
float chartY(float response, int rangeDb = SCREEN_RANGE_DB);

// A straight line between two real pixel coordinates, as drawLine takes it.
struct ChartLine {
  float x1, y1, x2, y2;
};

struct ChartGridLines {
  std::vector<ChartLine> frequency;  // 40 vertical, a whole multiple of a decade's base each
  std::vector<ChartLine> decibel;    // horizontal, one a label step from +range down to -range
  ChartLine zeroDouble;              // the line one pixel above 0 dB that doubles it
};
ChartGridLines chartGridLines(int rangeDb = SCREEN_RANGE_DB);

// Called on the freshly cleared graphics screen: the 40 frequency lines, the decibel lines
// and the doubled 0 dB line.
void drawChartGrid(Console& console, int rangeDb = SCREEN_RANGE_DB);
// The frequency scale on row 25, the response scale and the vertical caption left of the grid.
// Each decibel line inside the frame has its signed level in column 10 of the text row that
// holds the line, or of the row below where the line is that row's bottom pixel.
void drawChartLabels(Console& console, int rangeDb = SCREEN_RANGE_DB);

}  // namespace mirto
