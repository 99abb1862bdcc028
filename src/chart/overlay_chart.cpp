#include "chart/overlay_chart.h"

#include <algorithm>

#include "chart/chart_curve.h"
#include "chart/response_chart.h"
#include "console/graphics.h"

namespace mirto {

namespace {

// Up to four legend entries share row 2 under the heading; more take rows 1 and 2, four each.
constexpr int ENTRIES_PER_ROW = 4;
constexpr int SAMPLE_CELLS = 2;  // the short stretch of line in the curve's ink before a title

struct LegendSlot {
  int row, column, width;
};

LegendSlot legendSlot(int curve, int curves) {
  if (curves <= ENTRIES_PER_ROW) {
    const int width = SCREEN_COLUMNS / curves;
    return {2, 1 + curve * width, width};
  }
  const int width = SCREEN_COLUMNS / ENTRIES_PER_ROW;
  return {1 + curve / ENTRIES_PER_ROW, 1 + (curve % ENTRIES_PER_ROW) * width, width};
}

// The sample: a stretch across the middle of the slot's first cells, doubled one pixel higher
// as the curve is.
std::vector<ChartLine> legendSample(LegendSlot slot) {
  const auto left = static_cast<float>(slot.column * CELL_PIXELS);
  const auto right = left + static_cast<float>(SAMPLE_CELLS * CELL_PIXELS - 1);
  const auto y = static_cast<float>((slot.row - 1) * CELL_PIXELS + CELL_PIXELS / 2);
  return {{left, y, right, y}, {left, y - 1.0f, right, y - 1.0f}};
}

void drawLegendTitle(Console& console, LegendSlot slot, const std::string& title) {
  const int column = slot.column + SAMPLE_CELLS + 2;
  const auto room = static_cast<std::size_t>(std::max(0, slot.width - SAMPLE_CELLS - 3));
  if (room > 0 && !title.empty()) printAt(console, slot.row, column, title.substr(0, room));
}

// The lines of one curve, each of its two copies whole before the other with the dash counted
// from its start, so that the copies' dashes lie one above the other.
void drawCurveLines(Console& console, const std::vector<ChartLine>& lines, std::uint8_t ink, Dash dash) {
  if (dash.length == 0) {
    setPen(console, ink);
    for (const ChartLine& line : lines) drawLine(console, line.x1, line.y1, line.x2, line.y2);
    return;
  }
  for (std::size_t copy = 0; copy < 2; ++copy) {
    setPen(console, ink, dash.pattern, dash.length);
    for (std::size_t i = copy; i < lines.size(); i += 2) {
      drawLine(console, lines[i].x1, lines[i].y1, lines[i].x2, lines[i].y2);
    }
  }
}

}  // namespace

Dash curveDash(int curve) {
  static constexpr Dash DASHES[MOST_CURVES] = {
      {0, 0},                                // solid
      {0xFF, 12},                            // 8 on, 4 off
      {0x3, 5},                              // 2 on, 3 off
      {0xFF | 0x3u << 11, 16},               // 8 on, 3 off, 2 on, 3 off
      {0x3FFF, 18},                          // 14 on, 4 off
      {0xFF | 0x3u << 10 | 0x3u << 14, 18},  // 8 on, 2 off, 2 on, 2 off, 2 on, 2 off
      {0xF, 8},                              // 4 on, 4 off
      {0x3FFF | 0x3u << 17, 22},             // 14 on, 3 off, 2 on, 3 off
  };
  return DASHES[static_cast<std::size_t>(std::clamp(curve, 0, MOST_CURVES - 1))];
}

std::vector<CurveDrawing> overlayCurves(const std::vector<MeasurementSet>& sets, bool dashed) {
  std::vector<CurveDrawing> curves;
  const int count = std::min(static_cast<int>(sets.size()), MOST_CURVES);
  for (int k = 0; k < count; ++k) {
    CurveDrawing curve{responseCurveLines(sets[static_cast<std::size_t>(k)]),
                       {},
                       curveInk(k),
                       dashed ? curveDash(k) : Dash{}};
    if (count > 1) curve.legend = legendSample(legendSlot(k, count));
    curves.push_back(std::move(curve));
  }
  return curves;
}

void drawOverlayChart(Console& console, const std::vector<MeasurementSet>& sets, bool dashed) {
  if (sets.size() == 1) {
    drawResponseChart(console, sets.front());
    return;
  }
  clearScreen(console);
  setScreenMode(console, DisplayMode::Graphics);
  drawChartGrid(console);
  drawChartLabels(console);
  const int count = std::min(static_cast<int>(sets.size()), MOST_CURVES);
  if (count <= ENTRIES_PER_ROW) printAt(console, 1, 31, "Frequency Response");
  for (int k = 0; k < count; ++k)
    drawLegendTitle(console, legendSlot(k, count), sets[static_cast<std::size_t>(k)].title);
  for (const CurveDrawing& curve : overlayCurves(sets, dashed)) {
    drawCurveLines(console, curve.legend, curve.ink, curve.dash);
    drawCurveLines(console, curve.lines, curve.ink, curve.dash);
  }
  setPen(console, PLAIN_INK);
}

std::vector<MeasurementSet> differenceSets(const std::vector<MeasurementSet>& sets) {
  std::vector<MeasurementSet> differences;
  for (std::size_t i = 1; i < sets.size(); ++i) {
    MeasurementSet difference = sets[i];
    difference.title = sets[i].title + " - " + sets[0].title;
    for (int b = 1; b <= BAND_COUNT; ++b) difference.response(b) = sets[i].response(b) - sets[0].response(b);
    differences.push_back(std::move(difference));
  }
  return differences;
}

}  // namespace mirto
