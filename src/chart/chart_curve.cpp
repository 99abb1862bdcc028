/*
 * Turns a measurement set into the curve's line segments, cuts segments to the chart frame, and
 * draws heading and curve on the console. Curve segments travel as a flat list of pairs, a line at
 * an even index and its copy one pixel higher after it. The builder writes that order and the
 * curve clipping reads it, so both must change together. The drawing here takes the segments
 * unclipped.
 */
#include "chart/chart_curve.h"

#include <algorithm>
#include <cmath>
#include <optional>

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
  // Length 5 gives 37.5 and length 3 gives 38.5; both start at column 38.
  return static_cast<int>(std::nearbyint(centre));
}

struct ChartPoint {
  float x;
  float y;
  bool finite() const { return std::isfinite(x) && std::isfinite(y); }
};

// Liang and Barsky's clipping: the parameters along the line where it enters and leaves the
// rectangle, in double precision so that lines far outside the screen clip exactly.
std::optional<ChartLine> clipped(const ChartLine& line, double left, double top, double right, double bottom) {
  const double dx = static_cast<double>(line.x2) - line.x1, dy = static_cast<double>(line.y2) - line.y1;
  double enter = 0, leave = 1;
  // Edges in the order left, right, top, bottom: p is the movement towards the outside of each, q
  // the distance left before it.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {line.x1 - left, right - line.x1, line.y1 - top, bottom - line.y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      // Parallel to this edge, so the line is wholly on one side of it.
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    // From x 50 to 150 on row 100, the left edge gives t = -50 / -100 = 0.5, so the part kept
    // starts at x 100.
    if (p[i] < 0) enter = std::max(enter, t);
    else leave = std::min(leave, t);
  }
  if (enter > leave) return std::nullopt;
  const auto at = [&](double t, float from, double delta) {
    // An uncut end keeps its exact coordinates, free of rounding.
    return t == 0 ? from : static_cast<float>(from + t * delta);
  };
  return ChartLine{at(enter, line.x1, dx), at(enter, line.y1, dy), leave == 1 ? line.x2 : at(leave, line.x1, dx),
                   leave == 1 ? line.y2 : at(leave, line.y1, dy)};
}

}  // namespace

std::vector<ChartLine> clippedToFrame(const std::vector<ChartLine>& lines) {
  std::vector<ChartLine> inside;
  for (const ChartLine& line : lines) {
    if (auto part = clipped(line, CHART_LEFT, CHART_TOP, CHART_RIGHT, CHART_BOTTOM)) inside.push_back(*part);
  }
  return inside;
}

std::vector<ChartLine> clippedCurveToFrame(const std::vector<ChartLine>& lines) {
  std::vector<ChartLine> inside;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    if (auto part = clipped(lines[i], CHART_LEFT, CHART_TOP, CHART_RIGHT, CHART_BOTTOM)) {
      inside.push_back(*part);
      // Clipping the copy separately could cut it at another x, or drop only one of the pair.
      inside.push_back({part->x1, part->y1 - 1.0f, part->x2, part->y2 - 1.0f});
    }
  }
  return inside;
}

void drawChartHeading(Console& console, std::string_view title) {
  printAt(console, 1, 31, "Frequency Response");
  printAt(console, 2, titleColumn(title.size()), title.substr(0, SCREEN_COLUMNS));
}

std::vector<ChartLine> responseCurveLines(const MeasurementSet& set, int rangeDb) {
  std::vector<ChartLine> lines;
  ChartPoint previous{static_cast<float>(CHART_LEFT), chartY(0.0f, rangeDb)};
  for (int b = 1; b <= BAND_COUNT; ++b) {
    const ChartPoint point{chartX(band(b).decade, set.mantissa(b)), chartY(set.response(b), rangeDb)};
    if (point.finite() && previous.finite()) {
      lines.push_back({point.x, point.y, previous.x, previous.y});
      lines.push_back({point.x, point.y - 1.0f, previous.x, previous.y - 1.0f});
    }
    // Also taken over when not finite, so that no line bridges the gap.
    previous = point;
  }
  return lines;
}

void drawResponseCurve(Console& console, const MeasurementSet& set) {
  setPen(console, curveInk(0));
  for (const ChartLine& line : responseCurveLines(set)) drawLine(console, line.x1, line.y1, line.x2, line.y2);
  // The pen's ink outlasts the call, so it is set back for later drawing.
  setPen(console, PLAIN_INK);
}

}  // namespace mirto
