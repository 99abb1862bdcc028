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

  // The pixel shows the foreground: colour register 1.
  bool on(int x, int y) const { return indices[static_cast<std::size_t>(y) * width + x] == 1; }
};

// Decodes one sixel image (DCS ... q ... ST); fails the calling test when libsixel cannot.
SixelImage decodeSixel(std::string_view sixel);

// Every sixel image (from ESC P to ESC \) in a stream of terminal output, in order.
std::vector<std::string> sixelImages(std::string_view output);

}  // namespace mirto::testing
