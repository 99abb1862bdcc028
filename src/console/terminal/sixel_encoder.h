// The graphics screen as one sixel image, for terminals that show sixel.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/palette.h"

namespace mirto {

// A sixel is a column of six pixels: an image goes out in bands of six pixel rows.
inline constexpr int SIXEL_BAND_ROWS = 6;

// The inks of the pixels that are on, in order: the plain ink first, then the curves. Each is
// a layer of the image with a colour register of its own.
std::vector<std::uint8_t> inksOn(const Screen& screen);

// The bitmap as one sixel image of widthPixels x heightPixels (DCS ... ST), scaled from
// 640x200: enlarged by repeating pixels, shrunk by setting a pixel when any of its source
// pixels is set (a curve's ink over the grid's). Colour register 0 is the palette's
// background and paints every pixel that is off; each ink has a register of its own. Empty
// when either size is not positive. `modelRows` limits the image to the bitmap's top rows (a
// terminal that cannot show its last text row).
std::string encodeSixel(const Screen& screen, int widthPixels, int heightPixels, int modelRows = GRAPHICS_HEIGHT,
                        const Palette& palette = screenPalette());

}  // namespace mirto
