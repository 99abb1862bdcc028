// The measurements on paper: a PDF document of one A4 page per measurement, each with its
// title, its chart, the table of its 13 responses and its 15 printed lines.
#pragma once

#include <string>
#include <vector>

#include "model/measurement_set.h"

namespace mirto::cli {

// Where the chart stands on the page, in points from the top-left corner, and how large one
// pixel of the 640x200 graphics screen is. A pixel is 0.75 x 1.5 points, as on the screen
// about twice as tall as wide, so that at 96 dots per inch it is 1 x 2 dots and at every
// multiple of 96 a whole number of dots, the chart's corner on a dot's corner.
struct ChartPlacement {
  double left = 57.75;
  double top = 72;
  double pixelWidth = 0.75;
  double pixelHeight = 1.5;
};
inline constexpr ChartPlacement PAGE_CHART{};
// A4 to the nearest 0.75 point, so that the page too is a whole number of dots at every
// multiple of 96 dots per inch and the chart's dots fall on the renderer's.
inline constexpr double PAGE_WIDTH = 595.5;
inline constexpr double PAGE_HEIGHT = 841.5;

// The table row of band `b` as the page prints it: «  31.5 Hz        -2.5 dB».
std::string pageBandRow(const MeasurementSet& set, int b);

// The pages of `sets`, in their order, as one PDF document: the chart's pixels as an image
// that is never smoothed, the texts as text a reader can search and copy. Drawn through cairo,
// loaded at the first call; CommandFailure where it cannot be loaded or the pages cannot be made.
std::string chartPagesPdf(const std::vector<MeasurementSet>& sets);

}  // namespace mirto::cli
