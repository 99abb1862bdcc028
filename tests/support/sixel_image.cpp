/*
 * Cuts sixel images out of captured terminal output and decodes them into colour indices and a
 * palette that tests can query pixel by pixel.
 */
#include "support/sixel_image.h"

#include <gtest/gtest.h>
#include <sixel/sixel.h>

#include <cstdlib>

namespace mirto::testing {

SixelImage decodeSixel(std::string_view sixel) {
  std::string bytes(sixel);
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int width = 0, height = 0, colours = 0;
  SIXELSTATUS status = sixel_decode_raw(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                        &pixels, &width, &height, &palette, &colours, nullptr);
  SixelImage image;
  EXPECT_TRUE(SIXEL_SUCCEEDED(status)) << "libsixel could not decode the image";
  if (SIXEL_SUCCEEDED(status)) {
    image.width = width;
    image.height = height;
    image.indices.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
    image.palette.assign(palette, palette + static_cast<std::size_t>(colours) * 3);
  }
  // Both pointers start as null, so freeing them is harmless when the decoder allocated nothing.
  std::free(pixels);
  std::free(palette);
  return image;
}

std::vector<std::string> sixelImages(std::string_view output) {
  std::vector<std::string> images;
  for (std::size_t start = output.find("\x1bP"); start != std::string_view::npos;
       start = output.find("\x1bP", start + 2)) {
    std::size_t end = output.find("\x1b\\", start);
    if (end == std::string_view::npos) break;
    std::string_view body = output.substr(start, end + 2 - start);
    // Skips the numeric parameters after ESC P; the first other character must be q, since
    // different control strings open with ESC P too.
    std::size_t introducer = body.find_first_not_of("0123456789;", 2);
    if (introducer != std::string_view::npos && body[introducer] == 'q') images.emplace_back(body);
    // The loop adds 2 to step over the terminator: one found at 10 resumes the search at 12.
    start = end;
  }
  return images;
}

}  // namespace mirto::testing
