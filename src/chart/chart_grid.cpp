#include "chart/chart_grid.h"

#include <cmath>

#include "console/graphics.h"

namespace mirto {

float chartX(int decade, float mantissa) {
  // The decimal logarithm as a ratio of natural ones, kept as a single before it is scaled,
  // so that every band lands on the same pixel column wherever the chart is drawn.
  const float logarithm = static_cast<float>(std::log(static_cast<double>(mantissa)) / std::log(10.0));
  return static_cast<float>(CHART_LEFT) + static_cast<float>(PIXELS_PER_DECADE * decade) +
         static_cast<float>(PIXELS_PER_DECADE) * logarithm;
}

float chartY(float response) { return static_cast<float>(PIXELS_PER_DB) * (11.0f - (5.0f + response)); }

ChartGridLines chartGridLines() {
  ChartGridLines grid;
  // A line for every whole multiple of each decade's base frequency; the last ones of the
  // top decade fall right of the screen and draw nothing.
  for (int decade = 0; decade <= 3; ++decade) {
    for (int multiple = 1; multiple <= 10; ++multiple) {
      const float x = chartX(decade, static_cast<float>(multiple));
      grid.frequency.push_back({x, CHART_TOP, x, CHART_BOTTOM});
    }
  }
  for (int db = 1; db <= 11; ++db) {
    const auto y = static_cast<float>(PIXELS_PER_DB * db);
    grid.decibel.push_back({CHART_LEFT, y, CHART_RIGHT, y});
  }
  grid.zeroDouble = {CHART_LEFT, 101, CHART_RIGHT, 101};
  return grid;
}

void drawChartGrid(Console& console) {
  const ChartGridLines grid = chartGridLines();
  for (const ChartLine& line : grid.frequency) drawLine(console, line.x1, line.y1, line.x2, line.y2);
  for (const ChartLine& line : grid.decibel) drawLine(console, line.x1, line.y1, line.x2, line.y2);
  drawLine(console, grid.zeroDouble.x1, grid.zeroDouble.y1, grid.zeroDouble.x2, grid.zeroDouble.y2);
}

void drawChartLabels(Console& console) {
  // Row 25 is not ended: ending a line there would scroll the chart up.
  moveCursor(console, 25, 18);
  printText(console, "10           100               1,000              10,000");

  struct Label {
    int row;
    const char* text;
  };
  for (Label label :
       {Label{5, "+4"}, {7, "+3"}, {9, "+2"}, {11, "+1"}, {13, "+0"}, {16, "-1"}, {18, "-2"}, {20, "-3"}, {22, "-4"}}) {
    printAt(console, label.row, 10, label.text);
  }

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
