#include "chart/overlay_chart.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

// The level relative limits stand on: the first set's at their band; 0 dB otherwise.
double limitsBase(const std::vector<MeasurementSet>& sets, const BandLimits& limits) {
  if (!limits.relativeToBand || sets.empty()) return 0;
  return sets.front().response(*limits.relativeToBand);
}

// Half the width of the stroke that stands for a band whose neighbours have no limits.
constexpr float LONE_BAND_HALF_STROKE = 4.0f;

std::vector<ChartLine> limitLine(const BandLimits& limits, bool upper, double base, int rangeDb) {
  const auto pointOf = [&](int b) {
    const double level = base + (upper ? limits.of(b).upper : limits.of(b).lower);
    return std::pair{chartX(band(b).decade, band(b).mantissa), chartY(static_cast<float>(level), rangeDb)};
  };
  std::vector<ChartLine> lines;
  for (int b = 1; b <= BAND_COUNT; ++b) {
    if (!limits.of(b).checked) continue;
    const auto [x, y] = pointOf(b);
    if (!std::isfinite(y)) continue;
    const bool joinsNext = b < BAND_COUNT && limits.of(b + 1).checked && std::isfinite(pointOf(b + 1).second);
    const bool joinedBefore = b > 1 && limits.of(b - 1).checked && std::isfinite(pointOf(b - 1).second);
    if (joinsNext) {
      const auto [nextX, nextY] = pointOf(b + 1);
      lines.push_back({x, y, nextX, nextY});
    } else if (!joinedBefore) {
      lines.push_back({x - LONE_BAND_HALF_STROKE, y, x + LONE_BAND_HALF_STROKE, y});
    }
  }
  return lines;
}

int shownCurves(const std::vector<MeasurementSet>& sets, const ChartView& view) {
  return std::min(static_cast<int>(sets.size()), view.limits ? MOST_CURVES_WITH_LIMITS : MOST_CURVES);
}

int legendEntries(const std::vector<MeasurementSet>& sets, const ChartView& view) {
  return shownCurves(sets, view) + (view.limits ? 1 : 0);
}

// One set alone keeps the screens' heading, its title centred on row 2; otherwise each title
// (and the limits') in its legend slot, the heading on row 1 where the legend leaves it room.
void drawLegendTitles(Console& console, const std::vector<MeasurementSet>& sets, const ChartView& view) {
  const int count = shownCurves(sets, view), entries = legendEntries(sets, view);
  if (entries == 1) {
    drawChartHeading(console, sets.front().title);
    return;
  }
  if (entries <= ENTRIES_PER_ROW) printAt(console, 1, 31, "Frequency Response");
  for (int k = 0; k < count; ++k) {
    drawLegendTitle(console, legendSlot(k, entries), sets[static_cast<std::size_t>(k)].title);
  }
  if (view.limits) drawLegendTitle(console, legendSlot(count, entries), LIMITS_TITLE);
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

std::vector<CurveDrawing> overlayCurves(const std::vector<MeasurementSet>& sets, bool dashed, const ChartView& view) {
  std::vector<CurveDrawing> curves;
  const int count = shownCurves(sets, view), entries = legendEntries(sets, view);
  for (int k = 0; k < count; ++k) {
    std::vector<ChartLine> lines = responseCurveLines(sets[static_cast<std::size_t>(k)], view.rangeDb);
    if (view.clipped) lines = clippedCurveToFrame(lines);
    CurveDrawing curve{std::move(lines), {}, curveInk(k), dashed ? curveDash(k) : Dash{}};
    if (entries > 1) curve.legend = legendSample(legendSlot(k, entries));
    curves.push_back(std::move(curve));
  }
  return curves;
}

std::optional<CurveDrawing> limitsDrawing(const std::vector<MeasurementSet>& sets, const ChartView& view) {
  if (!view.limits) return std::nullopt;
  const int count = shownCurves(sets, view);
  CurveDrawing drawing{{}, {}, curveInk(count), LIMITS_DASH};
  const double base = limitsBase(sets, *view.limits);
  for (bool upper : {false, true}) {
    const auto lines = limitLine(*view.limits, upper, base, view.rangeDb);
    drawing.lines.insert(drawing.lines.end(), lines.begin(), lines.end());
  }
  if (view.clipped) drawing.lines = clippedToFrame(drawing.lines);
  const std::vector<ChartLine> sample = legendSample(legendSlot(count, count + 1));
  drawing.legend = {sample.front()};
  return drawing;
}

int chartRangeFor(const std::vector<MeasurementSet>& sets, const std::optional<BandLimits>& limits) {
  double lowest = 0, highest = 0;
  const auto take = [&](double level) {
    if (!std::isfinite(level)) return;
    lowest = std::min(lowest, level);
    highest = std::max(highest, level);
  };
  for (const MeasurementSet& set : sets)
    for (float level : set.responses) take(level);
  if (limits) {
    const double base = limitsBase(sets, *limits);
    for (const BandLimit& limit : limits->bands) {
      if (!limit.checked) continue;
      take(base + limit.lower);
      take(base + limit.upper);
    }
  }
  return chartRangeHolding(lowest, highest);
}

void drawOverlayChart(Console& console, const std::vector<MeasurementSet>& sets, bool dashed, const ChartView& view) {
  if (sets.size() == 1 && view.isTheScreens()) {
    drawResponseChart(console, sets.front());
    return;
  }
  clearScreen(console);
  setScreenMode(console, DisplayMode::Graphics);
  drawChartGrid(console, view.rangeDb);
  drawChartLabels(console, view.rangeDb);
  drawLegendTitles(console, sets, view);
  for (const CurveDrawing& curve : overlayCurves(sets, dashed, view)) {
    drawCurveLines(console, curve.legend, curve.ink, curve.dash);
    drawCurveLines(console, curve.lines, curve.ink, curve.dash);
  }
  if (auto limits = limitsDrawing(sets, view)) {
    setPen(console, limits->ink, limits->dash.pattern, limits->dash.length);
    for (const ChartLine& line : limits->legend) drawLine(console, line.x1, line.y1, line.x2, line.y2);
    for (const ChartLine& line : limits->lines) drawLine(console, line.x1, line.y1, line.x2, line.y2);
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
