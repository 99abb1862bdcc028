// The chart of a measurement set as a picture file: PNG, the 640x200 screen pixel for pixel,
// enlarged by whole factors; SVG, the same geometry as vector lines and text.
#pragma once

#include <string>

#include "console/console.h"
#include "console/palette.h"
#include "model/measurement_set.h"

namespace mirto::cli {

struct ImageOptions {
  int across = 2;      // the screen's pixels were about twice as tall as wide: 1280x800
  int down = 4;
  bool paper = false;  // black on white, for printing, instead of the screen's light grey on black
};

// The colours of a picture: the pixels that are on, and the background.
Rgb inkColour(const ImageOptions& options);
Rgb backgroundColour(const ImageOptions& options);

// The screen the chart screen draws for `set`, drawn into the in-memory console.
Screen chartScreen(const MeasurementSet& set);

// The bitmap of `screen` as a PNG file, each pixel options.across x options.down.
std::string chartPng(const Screen& screen, const ImageOptions& options);

// The chart of `set` (`screen` is its chartScreen) as an SVG file of the PNG's size: the grid
// and the curve as lines through the centres of the pixels the screen sets, the characters as
// text in their cells.
std::string chartSvg(const MeasurementSet& set, const Screen& screen, const ImageOptions& options);

}  // namespace mirto::cli
