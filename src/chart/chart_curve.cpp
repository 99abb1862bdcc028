#include "chart/chart_curve.h"

#include <cmath>

#include "chart/chart_grid.h"
#include "console/graphics.h"

namespace mirto {

namespace {

// Titles up to this length are centred on row 2; longer ones would start left of column 1.
constexpr std::size_t LONGEST_CENTRED_TITLE = 78;

int titleColumn(std::size_t length) {
  if (length > LONGEST_CENTRED_TITLE) return 1;
  // Halfway columns go to the even one, as the rounding of the default mode does.
  const float centre = 40.0f - static_cast<float>(length) / 2.0f;
  return static_cast<int>(std::nearbyint(centre));
}

struct ChartPoint {
  float x;
  float y;
  bool finite() const { return std::isfinite(x) && std::isfinite(y); }
};

}  // namespace

void drawChartHeading(Console& console, std::string_view title) {
  printAt(console, 1, 31, "Frequency Response");
  printAt(console, 2, titleColumn(title.size()), title.substr(0, SCREEN_COLUMNS));
}

std::vector<ChartLine> responseCurveLines(const MeasurementSet& set) {
  std::vector<ChartLine> lines;
  ChartPoint previous{static_cast<float>(CHART_LEFT), chartY(0.0f)};
  for (int b = 1; b <= BAND_COUNT; ++b) {
    const ChartPoint point{chartX(band(b).decade, set.mantissa(b)), chartY(set.response(b))};
    if (point.finite() && previous.finite()) {
      lines.push_back({point.x, point.y, previous.x, previous.y});
      lines.push_back({point.x, point.y - 1.0f, previous.x, previous.y - 1.0f});
    }
    previous = point;
  }
  return lines;
}

void drawResponseCurve(Console& console, const MeasurementSet& set) {
  setPen(console, curveInk(0));
  for (const ChartLine& line : responseCurveLines(set)) drawLine(console, line.x1, line.y1, line.x2, line.y2);
  setPen(console, PLAIN_INK);
}

}  // namespace mirto
