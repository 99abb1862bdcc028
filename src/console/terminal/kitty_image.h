// The graphics screen as one image of the kitty graphics protocol, for terminals that show
// its images and no sixel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/palette.h"

namespace mirto {

// Takes every kitty image off the screen.
inline constexpr std::string_view KITTY_DELETE_IMAGES = "\x1b_Ga=d,q=2\x1b\\";

// The picture of `screen` as rows of RGB bytes, widthPixels x heightPixels, scaled from the
// bitmap's top `modelRows` rows as the sixel image is: enlarged by repeating pixels, shrunk by
// showing a pixel when any of its source pixels is on, in the highest ink among them (a
// curve over the grid). Empty when a size is not positive.
std::vector<unsigned char> rgbPicture(const Screen& screen, int widthPixels, int heightPixels,
                                      int modelRows = GRAPHICS_HEIGHT, const Palette& palette = screenPalette());

// The picture as kitty graphics commands (APC G ... ST): image 1 transmitted and shown at the
// cursor, replacing the one shown before; the cursor left where it was, or with
// `cursorBelow` moved past the image as text after a picture expects. The RGB rows go
// compressed with zlib (o=z) where the system has it, else as they are, in base64, in chunks
// of 4096 characters.
std::string encodeKitty(const Screen& screen, int widthPixels, int heightPixels, int modelRows = GRAPHICS_HEIGHT,
                        const Palette& palette = screenPalette(), bool cursorBelow = false);

}  // namespace mirto
