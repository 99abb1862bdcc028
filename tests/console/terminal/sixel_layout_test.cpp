#include "console/terminal/sixel_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace mirto {
namespace {

GraphicsReplies areaReply(int width, int height) {
  GraphicsReplies replies;
  replies.areaWidth = width;
  replies.areaHeight = height;
  return replies;
}

// The whole window, each report bounded by the other and by 64x128-pixel cells.
TEST(GraphicsReplies, SixelAreaIsTheWholeWindowWithinSaneBounds) {
  const GraphicsReplies none;
  struct Case {
    const char* what;
    GraphicsReplies replies;
    WindowSize window;
    PixelSize area;
  } cases[] = {
      {"reported area alone", areaReply(1200, 600), {25, 80, 0, 0}, {1200, 600}},
      {"reported area of a larger window", areaReply(1200, 600), {50, 120, 0, 0}, {1200, 600}},
      {"window pixels alone", none, {25, 80, 800, 400}, {800, 400}},
      {"the smaller of the two", areaReply(1000, 1000), {30, 100, 1200, 600}, {1000, 600}},
      {"nothing known", none, {25, 80, 0, 0}, {640, 200}},
      {"a huge reply", areaReply(999999, 999999), {25, 80, 0, 0}, {80 * 64, 25 * 128}},
      {"a huge window", none, {25, 80, 65535, 65535}, {80 * 64, 25 * 128}},
  };
  for (const Case& c : cases) EXPECT_EQ(sixelArea(c.replies, c.window), c.area) << c.what;
}

// Whole factors, about twice as tall as wide; under xterm's rule the image ends in the band
// that first reaches the last text row, or the picture's own last row goes as characters.
TEST(SixelLayout, WholeFactorsThatFitAndXtermsLastRow) {
  struct Case {
    const char* what;
    WindowSize window;
    bool xterm;
    SixelLayout layout;
  } cases[] = {
      {"8x8 cells", {25, 80, 640, 200}, false, {640, 200, 200, false}},
      {"8x16 cells", {25, 80, 640, 400}, false, {640, 400, 200, false}},
      {"8x17 cells", {25, 80, 640, 425}, false, {640, 400, 200, false}},
      {"10x20 cells", {25, 80, 800, 500}, false, {640, 400, 200, false}},
      {"6x13 cells: narrower than the bitmap", {25, 80, 480, 325}, false, {480, 200, 200, false}},
      {"7x7 cells: smaller than the bitmap", {25, 80, 560, 175}, false, {560, 175, 200, false}},
      {"160x50 of 8x16", {50, 160, 1280, 800}, false, {1280, 800, 200, false}},
      {"wide and low", {25, 200, 2000, 400}, false, {640, 400, 200, false}},
      {"xterm, 8x16: row 25 as characters", {25, 80, 640, 400}, true, {640, 384, 192, true}},
      {"xterm, 8x8: row 25 as characters", {25, 80, 640, 200}, true, {640, 192, 192, true}},
      {"xterm, 8x17: kept whole", {25, 80, 640, 425}, true, {640, 400, 200, false}},
      {"xterm, 10x20: kept whole", {25, 80, 800, 500}, true, {640, 400, 200, false}},
      {"xterm, 120x40 of 6x13: kept whole", {40, 120, 720, 520}, true, {640, 400, 200, false}},
      // 800 rows reach 16 pixels into row 50 (from 784): three times 200 is kept.
      {"xterm, 160x50 of 8x16: one factor less down", {50, 160, 1280, 800}, true, {1280, 600, 200, false}},
      // 9x16 cells are not the picture's 8x16: the picture keeps above row 25 at 640x200.
      {"xterm, 9x16", {25, 80, 720, 400}, true, {640, 200, 200, false}},
      // The last band of 200 rows starts at 198, of 400 at 396: exactly where the last text row
      // starts in 34 rows of 6 and of 12 pixels, so the image is kept. In 67 rows of 6 the
      // last row starts at 396 too, in 66 rows of 6 at 390, and 400 rows reach into it.
      {"xterm, 34 rows of 6: last band on the last row's top", {34, 80, 640, 204}, true, {640, 200, 200, false}},
      {"xterm, 34 rows of 12: last band on the last row's top", {34, 80, 640, 408}, true, {640, 400, 200, false}},
      {"xterm, 67 rows of 6: last band on the last row's top", {67, 80, 640, 402}, true, {640, 400, 200, false}},
      {"xterm, 66 rows of 6: one band too far", {66, 80, 640, 396}, true, {640, 200, 200, false}},
  };
  for (const Case& c : cases) {
    const PixelSize area{c.window.widthPixels, c.window.heightPixels};
    EXPECT_EQ(sixelLayout(area, c.window, c.xterm), c.layout) << c.what;
  }
}

}  // namespace
}  // namespace mirto
