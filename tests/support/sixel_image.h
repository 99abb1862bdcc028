// Sixel images read back with libsixel, so that tests see what a sixel terminal would show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirto::testing {

struct SixelImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // colour register of each pixel, rows top to bottom
  std::vector<std::uint8_t> palette;  // red, green, blue of each register

  // The colour register of the pixel; 0 (the background) also where no sixel painted it.
  std::uint8_t index(int x, int y) const {
    const std::uint8_t i = indices[static_cast<std::size_t>(y) * width + x];
    return 3u * i < palette.size() ? i : 0;
  }
  // The pixel shows an ink, not the background.
  bool on(int x, int y) const { return index(x, y) != 0; }
  // The colour the pixel shows, as 0xRRGGBB.
  std::uint32_t colour(int x, int y) const {
    const std::size_t i = 3u * index(x, y);
    return static_cast<std::uint32_t>(palette[i] << 16 | palette[i + 1] << 8 | palette[i + 2]);
  }
};

// Decodes one sixel image (DCS ... q ... ST); fails the calling test when libsixel cannot.
SixelImage decodeSixel(std::string_view sixel);

// Every sixel image (from ESC P to ESC \) in a stream of terminal output, in order.
std::vector<std::string> sixelImages(std::string_view output);

}  // namespace mirto::testing
