// The kitty image of the graphics screen read back by the protocol's definition (base64, PNG
// by libpng), against the screen's pixels and inks.
#include "console/terminal/kitty_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "console/palette.h"
#include "support/kitty_image.h"
#include "support/screen_drawing.h"

namespace mirto {
namespace {

using testing::graphicsScreen;
using testing::horizontalLine;
using testing::verticalLine;

std::uint32_t rgbOf(Rgb c) { return static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue); }

// A grid in the plain ink with every curve's ink over it: runs of eight pixels in one ink,
// bytes that mix two inks, a pixel of each ink on its own, and rows that repeat the row above
// (where the line filter leaves zeros) next to rows that differ from it.
Screen inkedPicture() {
  Screen screen = graphicsScreen();
  for (int y = 10; y < 190; y += 17) horizontalLine(screen, y, 0, 639);
  for (int x = 3; x < 640; x += 61) verticalLine(screen, x, 0, 199);
  for (int curve = 0; curve < MOST_CURVES; ++curve) {
    screen.pen.ink = curveInk(curve);
    horizontalLine(screen, 30 + 20 * curve, 5 + curve, 600 - 9 * curve);  // over grid lines, from odd columns
    screen.setPixel(620 + curve, 5 + curve);                              // one pixel, next to another ink's
    verticalLine(screen, 200 + 3 * curve, 100, 100 + curve);
  }
  screen.pen.ink = PLAIN_INK;
  for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {0, 199}, {639, 199}}) screen.setPixel(x, y);
  return screen;
}

// Each image pixel is its source pixel's colour: the background where it is off, else its ink's.
// Whole-number enlargements, as a window shows the chart, and shrinking, where a target takes
// the highest ink among its sources.
TEST(KittyImage, ShowsEachPixelInTheColourOfItsInkAtEverySize) {
  const Screen screen = inkedPicture();
  const Palette palette = screenPalette(true);
  struct Size {
    int width, height;
  };
  for (Size size : {Size{640, 200}, {1280, 400}, {640, 400}, {1920, 600}, {1280, 800}, {320, 100}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const auto images = testing::kittyImages(encodeKitty(screen, size.width, size.height, GRAPHICS_HEIGHT, palette));
    ASSERT_EQ(images.size(), 1u);
    const testing::KittyImage& image = images.front();
    ASSERT_EQ(image.width, size.width);
    ASSERT_EQ(image.height, size.height);
    int differences = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        std::uint32_t expected = rgbOf(palette.background);
        if (size.width >= GRAPHICS_WIDTH) {
          const int sx = x * GRAPHICS_WIDTH / size.width, sy = y * GRAPHICS_HEIGHT / size.height;
          if (screen.pixel(sx, sy)) expected = rgbOf(palette.of(screen.ink(sx, sy)));
        } else {  // two by two source pixels to each target pixel
          int highest = -1;
          for (int sy = 2 * y; sy < 2 * y + 2; ++sy)
            for (int sx = 2 * x; sx < 2 * x + 2; ++sx)
              if (screen.pixel(sx, sy)) highest = std::max<int>(highest, screen.ink(sx, sy));
          if (highest >= 0) expected = rgbOf(palette.of(static_cast<std::uint8_t>(highest)));
        }
        if (image.at(x, y) != expected && ++differences <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
      }
    }
    EXPECT_EQ(differences, 0);
  }
}

}  // namespace
}  // namespace mirto
