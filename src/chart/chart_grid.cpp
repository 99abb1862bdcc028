#include "chart/chart_grid.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "console/graphics.h"

namespace mirto {

float chartX(int decade, float mantissa) {
  // The decimal logarithm as a ratio of natural ones, kept as a single before it is scaled,
  // so that every band lands on the same pixel column wherever the chart is drawn.
  const float logarithm = static_cast<float>(std::log(static_cast<double>(mantissa)) / std::log(10.0));
  return static_cast<float>(CHART_LEFT) + static_cast<float>(PIXELS_PER_DECADE * decade) +
         static_cast<float>(PIXELS_PER_DECADE) * logarithm;
}

bool isChartRange(int rangeDb) {
  for (int range : CHART_RANGES_DB)
    if (range == rangeDb) return true;
  return false;
}

int chartLabelStep(int rangeDb) {
  switch (rangeDb) {
    case 10: return 2;
    case 20: return 5;
    case 40: return 10;
    default: return 1;
  }
}

int chartRangeHolding(double lowest, double highest) {
  for (int range : CHART_RANGES_DB)
    if (lowest >= -range && highest <= range) return range;
  return WIDEST_CHART_RANGE_DB;
}

float chartY(float response, int rangeDb) {
  // 0 dB stays on row 102 whatever the range: 102 pixels are 6/5 of the range's pixels per
  // dB, so the row is (11/5 range - (range + response)) of them, the screens' 17 x (11 - (5 +
  // response)) at +-5 dB, each step exact in single precision.
  const float pixelsPerDb = static_cast<float>(PIXELS_PER_DB * SCREEN_RANGE_DB) / static_cast<float>(rangeDb);
  const auto range = static_cast<float>(rangeDb);
  return pixelsPerDb * (static_cast<float>(11 * rangeDb / 5) - (range + response));
}

ChartGridLines chartGridLines(int rangeDb) {
  ChartGridLines grid;
  // A line for every whole multiple of each decade's base frequency; the last ones of the
  // top decade fall right of the screen and draw nothing.
  for (int decade = 0; decade <= 3; ++decade) {
    for (int multiple = 1; multiple <= 10; ++multiple) {
      const float x = chartX(decade, static_cast<float>(multiple));
      grid.frequency.push_back({x, CHART_TOP, x, CHART_BOTTOM});
    }
  }
  const int step = chartLabelStep(rangeDb);
  for (int db = rangeDb; db >= -rangeDb; db -= step) {
    const float y = chartY(static_cast<float>(db), rangeDb);
    grid.decibel.push_back({CHART_LEFT, y, CHART_RIGHT, y});
  }
  grid.zeroDouble = {CHART_LEFT, 101, CHART_RIGHT, 101};
  return grid;
}

void drawChartGrid(Console& console, int rangeDb) {
  const ChartGridLines grid = chartGridLines(rangeDb);
  for (const ChartLine& line : grid.frequency) drawLine(console, line.x1, line.y1, line.x2, line.y2);
  for (const ChartLine& line : grid.decibel) drawLine(console, line.x1, line.y1, line.x2, line.y2);
  drawLine(console, grid.zeroDouble.x1, grid.zeroDouble.y1, grid.zeroDouble.x2, grid.zeroDouble.y2);
}

void drawChartLabels(Console& console, int rangeDb) {
  // Row 25 is not ended: ending a line there would scroll the chart up.
  moveCursor(console, 25, 18);
  printText(console, "10           100               1,000              10,000");

  const int step = chartLabelStep(rangeDb);
  for (int db = rangeDb - step; db > -rangeDb; db -= step) {
    const auto y = static_cast<int>(std::nearbyint(chartY(static_cast<float>(db), rangeDb)));
    printAt(console, (y + 1) / CELL_PIXELS + 1, 10, (db < 0 ? "-" : "+") + std::to_string(std::abs(db)));
  }

  struct Label {
    int row;
    const char* text;
  };
  for (Label letter : {Label{6, "R"},
                       {7, "e"},
                       {8, "s"},
                       {9, "p"},
                       {10, "o"},
                       {11, "n"},
                       {12, "c"},
                       {13, "e"},
                       {15, "i"},
                       {16, "n"},
                       {18, "d"},
                       {19, "B"}}) {
    printAt(console, letter.row, 8, letter.text);
  }
}

}  // namespace mirto
