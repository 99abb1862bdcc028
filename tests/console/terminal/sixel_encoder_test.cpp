// The sixel image of the graphics screen read back by libsixel.
#include "console/terminal/sixel_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/sixel_image.h"
#include "support/screen_drawing.h"

namespace mirto {
namespace {

using testing::decodeSixel;
using testing::SixelImage;

using testing::graphicsScreen;
using testing::horizontalLine;
using testing::verticalLine;

// A picture with the features that trip an encoder: the four corners, the last band of only
// two rows, runs of 3 and 4 equal columns either side of the run-length threshold, a full
// row, one-pixel lines on odd rows and columns, and empty bands.
Screen testPicture() {
  Screen screen = graphicsScreen();
  for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {0, 199}, {639, 199}}) screen.setPixel(x, y);
  horizontalLine(screen, 101, 100, 622);
  horizontalLine(screen, 102, 100, 622);
  horizontalLine(screen, 17, 100, 622);
  horizontalLine(screen, 198, 10, 12);  // a run of 3
  horizontalLine(screen, 199, 20, 23);  // a run of 4
  horizontalLine(screen, 150, 0, 639);
  for (int x : {100, 145, 172, 250, 622}) verticalLine(screen, x, 17, 187);
  verticalLine(screen, 301, 40, 45);  // exactly one band
  verticalLine(screen, 303, 41, 46);  // across two bands
  return screen;
}

// Expected pixel of a scaled image by the definition: enlarging repeats each source pixel, so
// target t shows source floor(t * source / target); shrinking gives source k to target
// floor(k * target / source), and a target is on when any source given to it is on.
std::vector<std::vector<bool>> expectedScaled(const Screen& screen, int width, int height) {
  std::vector<std::vector<bool>> on(height, std::vector<bool>(width, false));
  if (width >= GRAPHICS_WIDTH && height >= GRAPHICS_HEIGHT) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        on[y][x] = screen.pixel(x * GRAPHICS_WIDTH / width, y * GRAPHICS_HEIGHT / height);
      }
    }
  } else {
    for (int y = 0; y < GRAPHICS_HEIGHT; ++y) {
      for (int x = 0; x < GRAPHICS_WIDTH; ++x) {
        if (screen.pixel(x, y)) on[y * height / GRAPHICS_HEIGHT][x * width / GRAPHICS_WIDTH] = true;
      }
    }
  }
  return on;
}

// Compares the decoded picture with the expected one and names the first few differences.
void expectPicture(const SixelImage& image, const std::vector<std::vector<bool>>& expected) {
  const int height = static_cast<int>(expected.size());
  const int width = static_cast<int>(expected[0].size());
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  int differences = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (image.on(x, y) != expected[y][x] && ++differences <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") should be " << (expected[y][x] ? "on" : "off");
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(SixelImage, ShowsTheBitmapPixelForPixelAtOneToOne) {
  Screen screen = testPicture();
  SixelImage image = decodeSixel(encodeSixel(screen, 640, 200));
  expectPicture(image, expectedScaled(screen, 640, 200));
}

TEST(SixelImage, PaintsOffPixelsBlackAndOnPixelsLightGrey) {
  SixelImage image = decodeSixel(encodeSixel(testPicture(), 640, 200));
  ASSERT_GE(image.palette.size(), 6u);
  EXPECT_EQ((std::vector<int>{image.palette[0], image.palette[1], image.palette[2]}), (std::vector<int>{0, 0, 0}));
  // Light grey is the PC's 0xAA of 0xFF: 67 % in sixel's percentages.
  for (int i = 3; i < 6; ++i) EXPECT_NEAR(image.palette[i], 0xAA, 1);
}

TEST(SixelImage, IsOneDeviceControlStringWithItsSizeAndNoScrollingOfItsOwn) {
  std::string sixel = encodeSixel(testPicture(), 640, 200);
  EXPECT_EQ(sixel.rfind("\x1bP", 0), 0u);
  EXPECT_NE(sixel.find("q\"1;1;640;200"), std::string::npos) << "square pixels and the image size";
  EXPECT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\");
  EXPECT_EQ(sixel.find('\x1b', 1), sixel.size() - 2) << "nothing but the image";
}

TEST(SixelImage, BlankScreenIsTinyAndStillCoversTheWholeArea) {
  std::string sixel = encodeSixel(graphicsScreen(), 640, 200);
  EXPECT_LT(sixel.size(), 100u);
  SixelImage image = decodeSixel(sixel);
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 200);
}

// Terminal cell areas larger and smaller than 640x200: 2:1, 1.5:1 and odd cell sizes (10x20
// cells make 800x500; 7x7 make 560x175; 4x4 make 320x100).
TEST(SixelImage, ScalesToTheCellAreaByRepeatingOrByAnySourcePixelSet) {
  Screen screen = testPicture();
  for (auto [width, height] : {std::pair{1280, 400}, {960, 300}, {800, 500}, {560, 175}, {320, 100}, {333, 77}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    expectPicture(decodeSixel(encodeSixel(screen, width, height)), expectedScaled(screen, width, height));
  }
}

TEST(SixelImage, HalvingKeepsOnePixelGridLinesOnOddRowsAndColumns) {
  Screen screen = graphicsScreen();
  horizontalLine(screen, 17, 100, 622);
  verticalLine(screen, 145, 17, 187);
  SixelImage image = decodeSixel(encodeSixel(screen, 320, 100));
  for (int x = 50; x <= 311; ++x) EXPECT_TRUE(image.on(x, 8)) << "row 17 at column " << x;
  for (int y = 8; y <= 93; ++y) EXPECT_TRUE(image.on(72, y)) << "column 145 at row " << y;
  EXPECT_FALSE(image.on(73, 50));
  EXPECT_FALSE(image.on(100, 9));
}

// The curve in a colour of its own over the grey grid, at every scale: where they meet and a
// shrunk pixel has both, the curve's.
TEST(SixelImage, EachInkInItsOwnColourTheCurveOverTheGrid) {
  Screen screen = graphicsScreen();
  horizontalLine(screen, 101, 100, 622);
  verticalLine(screen, 145, 17, 187);
  screen.pen.ink = curveInk(0);
  horizontalLine(screen, 101, 300, 340);  // on the grid line
  horizontalLine(screen, 60, 300, 340);
  screen.pen.ink = curveInk(1);
  horizontalLine(screen, 150, 300, 340);
  const Palette palette = screenPalette();
  // Sixel colours are whole percentages: each channel comes back as round(round(v / 2.55) * 2.55).
  const auto viaPercent = [](unsigned v) {
    return static_cast<std::uint32_t>(((v * 100 + 127) / 255 * 255 + 50) / 100);
  };
  const Rgb yellow = palette.of(curveInk(1));
  const std::uint32_t grey = 0xABABAB, white = 0xFFFFFF,
                      second = viaPercent(yellow.red) << 16 | viaPercent(yellow.green) << 8 | viaPercent(yellow.blue);
  for (auto [width, height] : {std::pair{640, 200}, {1280, 800}, {320, 100}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const int across = width / 320, down = height / 100;  // 2 per source pixel at 640x200
    const auto at = [&](int x, int y) { return std::pair{x * across / 2, y * down / 2}; };
    const SixelImage image = decodeSixel(encodeSixel(screen, width, height, 200, palette));
    for (auto [x, y, expected] :
         {std::tuple{200, 101, grey}, {145, 40, grey}, {320, 101, white}, {320, 60, white}, {320, 150, second}}) {
      auto [tx, ty] = at(x, y);
      EXPECT_EQ(image.colour(tx, ty), expected) << x << "," << y;
    }
    EXPECT_FALSE(image.on(at(320, 80).first, at(320, 80).second));
  }
  // Without colour every curve is white.
  const SixelImage mono = decodeSixel(encodeSixel(screen, 640, 200, 200, screenPalette(false)));
  EXPECT_EQ(mono.colour(320, 150), white);
  EXPECT_EQ(mono.colour(200, 101), grey);
}

TEST(SixelImage, NoImageForAnEmptyArea) {
  EXPECT_EQ(encodeSixel(testPicture(), 0, 200), "");
  EXPECT_EQ(encodeSixel(testPicture(), 640, -1), "");
}

}  // namespace
}  // namespace mirto
