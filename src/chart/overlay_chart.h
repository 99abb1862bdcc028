// Several measurement sets on one chart: each curve in an ink of its own, with a legend of
// their titles in the heading's rows; and the difference of sets from the first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chart/chart_grid.h"
#include "console/console.h"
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
std::vector<CurveDrawing> overlayCurves(const std::vector<MeasurementSet>& sets, bool dashed);

// Clears the text screen, enters graphics mode and draws grid, labels, the heading with the
// legend and every curve. One set is drawn exactly as the chart screen draws it.
void drawOverlayChart(Console& console, const std::vector<MeasurementSet>& sets, bool dashed);

// Each set after the first minus the first, band by band, titled «B - A».
std::vector<MeasurementSet> differenceSets(const std::vector<MeasurementSet>& sets);

}  // namespace mirto
