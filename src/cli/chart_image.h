// The chart of a measurement set as a picture file: PNG, the 640x200 screen pixel for pixel,
// enlarged by whole factors; SVG, the same geometry as vector lines and text.
#pragma once

#include <string>
#include <vector>

#include "chart/overlay_chart.h"
#include "console/console.h"
#include "console/palette.h"
#include "model/measurement_set.h"

namespace mirto::cli {

struct ImageOptions {
  int across = 2;  // the screen's pixels were about twice as tall as wide: 1280x800
  int down = 4;
  bool paper = false;   // black on white, for printing, instead of the screen's light grey on black
  bool colour = true;   // the curves in colours of their own; else all in the first curve's
  ChartView view = {};  // the range, and the limit lines
};

// The colours of a picture: on black, or on white paper.
Palette paletteOf(const ImageOptions& options);

// The screen the chart screen draws for `set`, drawn into the in-memory console.
Screen chartScreen(const MeasurementSet& set);
// The chart of several sets on one screen, their curves `dashed` where the picture has no
// colour (drawOverlayChart).
Screen chartScreen(const std::vector<MeasurementSet>& sets, bool dashed, const ChartView& view = {});

// The bitmap of `screen` as a PNG file, each pixel options.across x options.down, in its
// ink's colour.
std::string chartPng(const Screen& screen, const ImageOptions& options);

// The chart of `sets` (`screen` is their chartScreen) as an SVG file of the PNG's size: the
// grid and the curves as lines through the centres of the pixels the screen sets, each curve
// in a group of its own in its colour (dashed where options.colour is off), the characters as
// runs of text, each character in its cell.
std::string chartSvg(const std::vector<MeasurementSet>& sets, const Screen& screen, const ImageOptions& options);
std::string chartSvg(const MeasurementSet& set, const Screen& screen, const ImageOptions& options);

// The chart of `sets` as chartScreen draws it (dashed where options.colour is off), as the
// bytes of an SVG file where `svg`, else of a PNG file.
std::string chartPicture(const std::vector<MeasurementSet>& sets, const ImageOptions& options, bool svg);

}  // namespace mirto::cli
