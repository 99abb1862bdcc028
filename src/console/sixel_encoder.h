// The graphics screen as one sixel image, for terminals that show sixel.
#pragma once

#include <string>

#include "console/console.h"

namespace mirto {

// A sixel is a column of six pixels: an image goes out in bands of six pixel rows.
inline constexpr int SIXEL_BAND_ROWS = 6;

// The bitmap as one sixel image of widthPixels x heightPixels (DCS ... ST), scaled from
// 640x200: enlarged by repeating pixels, shrunk by setting a pixel when any of its source
// pixels is set. Colour register 0 is black and paints every pixel that is off, register 1
// light grey the pixels that are on. Empty when either size is not positive. `modelRows`
// limits the image to the bitmap's top rows (a terminal that cannot show its last text row).
std::string encodeSixel(const Screen& screen, int widthPixels, int heightPixels,
                        int modelRows = GRAPHICS_HEIGHT);

}  // namespace mirto
