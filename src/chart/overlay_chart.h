// Several measurement sets on one chart: each curve in an ink of its own, with a legend of
// their titles in the heading's rows; and the difference of sets from the first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_grid.h"
#include "console/console.h"
#include "model/band_limits.h"
#include "model/measurement_set.h"

namespace mirto {

// A dash pattern as the pen takes it: `length` bits, bit 0 first; length 0 is solid.
struct Dash {
  std::uint32_t pattern = 0;
  int length = 0;
  bool operator==(const Dash&) const = default;
};
// Curve 0 solid, then dashed, dotted, dash-dot, long dash, dash-dot-dot, short dash and long
// dash-dot, so that curves without colour stay apart.
Dash curveDash(int curve);

// What the command line's chart may show beyond the screens' chart: another range with the
// curves kept inside the frame, and the two lines of a limits file.
struct ChartView {
  int rangeDb = SCREEN_RANGE_DB;
  bool clipped = false;
  std::optional<BandLimits> limits;
  bool isTheScreens() const { return rangeDb == SCREEN_RANGE_DB && !clipped && !limits; }
};

// The limit lines: single lines, three pixels on and three off, in the ink of the curve after
// the last, titled in the legend as LIMITS_TITLE.
inline constexpr Dash LIMITS_DASH{0x7, 6};
inline constexpr const char* LIMITS_TITLE = "Limits";
// The most sets a chart with limits shows: the limits take one of the legend's places.
inline constexpr int MOST_CURVES_WITH_LIMITS = MOST_CURVES - 1;

// One curve as the chart draws it: its lines (the response curve's, then the legend's sample),
// its ink and its dash.
struct CurveDrawing {
  std::vector<ChartLine> lines;
  std::vector<ChartLine> legend;
  std::uint8_t ink;
  Dash dash;
};

// The curves of `sets` on one chart; `dashed` where the picture has no colour to tell them
// apart (the first stays solid). One set has no legend: its title stands centred on row 2.
std::vector<CurveDrawing> overlayCurves(const std::vector<MeasurementSet>& sets, bool dashed,
                                        const ChartView& view = {});

// The lower and the upper limit line, each through the points of its bands, a band whose
// neighbours have no limits as a short stroke across its column; relative limits stand on the
// first set's level at their band. None without limits.
std::optional<CurveDrawing> limitsDrawing(const std::vector<MeasurementSet>& sets, const ChartView& view);

// The smallest range holding every finite level of `sets` and the limits drawn with them.
int chartRangeFor(const std::vector<MeasurementSet>& sets, const std::optional<BandLimits>& limits);

// Clears the text screen, enters graphics mode and draws grid, labels, the heading with the
// legend and every curve. One set in the screens' view is drawn exactly as the chart screen
// draws it.
void drawOverlayChart(Console& console, const std::vector<MeasurementSet>& sets, bool dashed,
                      const ChartView& view = {});

// Each set after the first minus the first, band by band, titled «B - A».
std::vector<MeasurementSet> differenceSets(const std::vector<MeasurementSet>& sets);

}  // namespace mirto
