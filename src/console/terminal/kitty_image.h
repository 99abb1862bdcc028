// The graphics screen as one image of the kitty graphics protocol, for terminals that show
// its images and no sixel.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/palette.h"

namespace mirto {

// Takes every kitty image off the screen.
inline constexpr std::string_view KITTY_DELETE_IMAGES = "\x1b_Ga=d,q=2\x1b\\";

// The picture of `screen` as rows of palette indices, a byte a pixel, widthPixels x
// heightPixels: 0 the background, 1 + ink where a pixel is on. Scaled from the bitmap's top
// `modelRows` rows as the sixel image is: enlarged by repeating pixels, shrunk by showing a
// pixel when any of its source pixels is on, in the highest ink among them (a curve over the
// grid). Empty when a size is not positive.
std::vector<unsigned char> indexedPicture(const Screen& screen, int widthPixels, int heightPixels,
                                          int modelRows = GRAPHICS_HEIGHT);

// Loads zlib ahead of the first image, while the terminal waits for a key, so that the key
// that shows a chart does not wait for the library too.
void loadImageCompression();

// The picture as a PNG file of four-bit palette indices (the palette's background, then its
// inks): a tenth of the bytes of its RGB. Nothing where zlib is missing.
std::optional<std::string> palettePng(const Screen& screen, int widthPixels, int heightPixels,
                                      int modelRows = GRAPHICS_HEIGHT, const Palette& palette = screenPalette());

// The picture as kitty graphics commands (APC G ... ST): image 1 transmitted and shown at the
// cursor, replacing the one shown before; the cursor left where it was, or with
// `cursorBelow` moved past the image as text after a picture expects. The palette PNG (f=100)
// goes in base64 in chunks of 4096 characters; without zlib the RGB bytes as they are (f=24).
std::string encodeKitty(const Screen& screen, int widthPixels, int heightPixels, int modelRows = GRAPHICS_HEIGHT,
                        const Palette& palette = screenPalette(), bool cursorBelow = false);

}  // namespace mirto
