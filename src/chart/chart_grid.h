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
inline constexpr int PIXELS_PER_DB = 17;

// The column of mantissa x 10^(decade + 1) Hz, as a real pixel coordinate. A mantissa of 0
// gives minus infinity, a negative one NaN.
float chartX(int decade, float mantissa);
// The row of a response in dB, as a real pixel coordinate; beyond the single range it is
// infinite.
float chartY(float response);

// A straight line between two real pixel coordinates, as drawLine takes it.
struct ChartLine {
  float x1, y1, x2, y2;
};

struct ChartGridLines {
  std::vector<ChartLine> frequency;  // 40 vertical, a whole multiple of a decade's base each
  std::vector<ChartLine> decibel;    // 11 horizontal, +5 dB down to -5 dB
  ChartLine zeroDouble;              // the line one pixel above 0 dB that doubles it
};
ChartGridLines chartGridLines();

// Called on the freshly cleared graphics screen: the 40 frequency lines, the 11 decibel lines
// and the doubled 0 dB line.
void drawChartGrid(Console& console);
// The frequency scale on row 25, the response scale and the vertical caption left of the grid.
void drawChartLabels(Console& console);

}  // namespace mirto
