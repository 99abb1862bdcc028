/*
 * Checks drawLine pixel by pixel on the 640 by 200 graphics screen. Tests draw through the
 * console, read the whole bitmap back as a set of coordinates and compare it with a set written by
 * hand, built as a row or column, or computed by an independent stepped line. Comparing whole sets
 * catches stray pixels as well as lacking ones. The cases go from rounding and stepping through
 * clipping at the edges to huge and non-finite coordinates, and end with the error raised outside
 * graphics mode. Tests that draw several lines clear the bitmap between them, since lines only add
 * pixels.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/graphics.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// The order of the members matters: console is built on keys, and screen refers into console.
// SetUp switches to graphics mode, without which drawLine throws.
class DrawLineTest : public ::testing::Test {
 protected:
  testing::ScriptedTerminal keys;
  Console console{keys};
  Screen& screen = console.screen;

  void SetUp() override { setScreenMode(console, DisplayMode::Graphics); }

  // Reads every position of the screen, so a pixel set far from the line shows up in the
  // comparison too.
  Pixels pixelsSet() const {
    Pixels set;
    for (int y = 0; y < GRAPHICS_HEIGHT; ++y)
      for (int x = 0; x < GRAPHICS_WIDTH; ++x)
        if (screen.pixel(x, y)) set.insert({x, y});
    return set;
  }
};

// The textbook incremental line with an error term, walked step by step from the end with
// the smaller x; where the true line passes exactly halfway, the minor coordinate steps.
Pixels referenceLine(int x1, int y1, int x2, int y2) {
  // Ordering the ends by x makes the result independent of the drawing direction; only y can then
  // run backwards, which sy handles. A vertical line is not swapped.
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int dx = x2 - x1;
  const int dy = std::abs(y2 - y1);
  const int sy = y2 < y1 ? -1 : 1;
  Pixels all;
  int x = x1;
  int y = y1;
  // A single point also comes here, with dx and dy both 0: the loop runs once and inserts one
  // pixel.
  if (dx >= dy) {
    int error = 0;  // twice the distance the true line lies past the pixel's centre, times dx
    for (int i = 0; i <= dx; ++i, ++x) {
      all.insert({x, y});
      error += 2 * dy;
      // For (0,0) to (4,1) the error reaches 2, then 4, which equals dx, so y steps after x = 1
      // and the error falls to -4. The pixels are (0,0), (1,0), (2,1), (3,1) and (4,1).
      if (error >= dx) {
        y += sy;
        error -= 2 * dx;
      }
    }
  } else {
    int error = 0;
    for (int i = 0; i <= dy; ++i, y += sy) {
      all.insert({x, y});
      error += 2 * dx;
      // On a vertical line the error stays 0 while dy is positive, so x never moves.
      if (error >= dy) {
        ++x;
        error -= 2 * dy;
      }
    }
  }
  // The whole line is stepped first and filtered afterwards, so cutting it at an edge cannot shift
  // the pixels that remain.
  Pixels onScreen;
  for (auto p : all)
    if (p.first >= 0 && p.first < GRAPHICS_WIDTH && p.second >= 0 && p.second < GRAPHICS_HEIGHT) onScreen.insert(p);
  return onScreen;
}

// Both ends are included.
Pixels row(int y, int fromX, int toX) {
  Pixels set;
  for (int x = fromX; x <= toX; ++x) set.insert({x, y});
  return set;
}

Pixels column(int x, int fromY, int toY) {
  Pixels set;
  for (int y = fromY; y <= toY; ++y) set.insert({x, y});
  return set;
}

// 101.5 goes to 102 and 100.5 to 100. Rounding halves upwards would give 102 and 101, so the
// second line is the one that tells the two rules apart.
TEST_F(DrawLineTest, HalfwayRowsRoundToTheEvenRow) {
  drawLine(console, 100, 101.5f, 622, 101.5f);
  EXPECT_EQ(pixelsSet(), row(102, 100, 622));
  screen.clearBitmap();
  drawLine(console, 100, 100.5f, 622, 100.5f);
  EXPECT_EQ(pixelsSet(), row(100, 100, 622));
}

TEST_F(DrawLineTest, VerticalGridLineSets171Pixels) {
  drawLine(console, 250, 17, 250, 187);
  EXPECT_EQ(pixelsSet(), column(250, 17, 187));
}

TEST_F(DrawLineTest, SinglePointRoundsBothCoordinatesHalfToEven) {
  struct Case {
    float x, y;
    Pixels expected;
  };
  // For example, 2.5 goes down to 2 while 3.5 goes up to 4. Rounding comes before the screen test:
  // 639.4 is still column 639, but 639.5 becomes 640 and is lost.
  const std::vector<Case> cases = {
      {2.5f, 3.5f, {{2, 4}}}, {0.5f, 0.49f, {{0, 0}}}, {1.5f, 198.5f, {{2, 198}}}, {639.4f, 5.51f, {{639, 6}}},
      {-0.5f, 199.5f, {}},  // (0, 200): below the screen
      {639.5f, 0, {}},      // (640, 0): right of the screen
  };
  for (const auto& c : cases) {
    screen.clearBitmap();
    drawLine(console, c.x, c.y, c.x, c.y);
    EXPECT_EQ(pixelsSet(), c.expected) << c.x << "," << c.y;
  }
}

TEST_F(DrawLineTest, StepsFromTheSmallerXAndStepsTheMinorCoordinateAtHalfway) {
  struct Case {
    int x1, y1, x2, y2;
    Pixels expected;
  };
  // Each shallow line is given from both ends with the same pixels expected. Stepping (0,1) to
  // (4,0) from the larger x would put the halfway pixel at (2,1) instead of (2,0).
  const std::vector<Case> cases = {
      {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}}, {4, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      {0, 1, 4, 0, {{0, 1}, {1, 1}, {2, 0}, {3, 0}, {4, 0}}}, {4, 0, 0, 1, {{0, 1}, {1, 1}, {2, 0}, {3, 0}, {4, 0}}},
      {0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}}, {1, 0, 0, 4, {{0, 4}, {0, 3}, {1, 2}, {1, 1}, {1, 0}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},         {3, 0, 0, 3, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
  };
  for (const auto& c : cases) {
    screen.clearBitmap();
    // The shift by 10 keeps these lines clear of the screen edges, so clipping plays no part.
    drawLine(console, c.x1 + 10, c.y1 + 10, c.x2 + 10, c.y2 + 10);
    Pixels shifted;
    for (auto [x, y] : c.expected) shifted.insert({x + 10, y + 10});
    EXPECT_EQ(pixelsSet(), shifted) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST_F(DrawLineTest, ClippedLineSetsExactlyTheOnScreenPixelsOfTheWholeLine) {
  struct Case {
    int x1, y1, x2, y2;
  };
  // A clip that restarted the stepping at the edge with a rounded point could move later pixels.
  // The last two cases only pass near a corner: (639,-1) to (641,1) goes through (640,0) and
  // leaves nothing on the screen.
  for (Case c : {Case{-50, -20, 700, 230}, Case{-3, 150, 900, -7}, Case{320, -500, 330, 700},
                 Case{-30000, -5000, 30000, 900}, Case{-32768, 32767, 32767, -32768}, Case{600, 190, 32000, 210},
                 Case{700, 100, 20, -1000}, Case{639, -1, 641, 1}, Case{-1, 199, 5, 203}}) {
    screen.clearBitmap();
    drawLine(console, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(pixelsSet(), referenceLine(c.x1, c.y1, c.x2, c.y2)) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

// Straight solid lines, as the grid draws them, at every position within a bitmap byte and
// cut at each edge: the pixels of the stepped line, each in the pen's ink, and nothing else.
TEST_F(DrawLineTest, StraightLinesSetThePixelsOfTheSteppedLineInThePensInk) {
  struct Case {
    int x1, y1, x2, y2;
  };
  // The horizontal cases include a run across a byte boundary (3 to 12), one pixel on each side of
  // it (7 to 8) and exactly one byte (8 to 15).
  for (Case c : {Case{3, 5, 12, 5}, Case{12, 6, 3, 6}, Case{7, 7, 8, 7}, Case{8, 9, 15, 9}, Case{9, 0, 9, 0},
                 Case{0, 199, 639, 199}, Case{-5, 10, 3, 10}, Case{636, 11, 700, 11}, Case{-900, 12, 900, 12},
                 Case{17, -40, 17, 40}, Case{18, 150, 18, 260}, Case{639, 199, 639, 0}, Case{5, -3, 5, -1}}) {
    screen.clearBitmap();
    setPen(console, curveInk(2), 0, 0);
    drawLine(console, c.x1, c.y1, c.x2, c.y2);
    const Pixels expected = referenceLine(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(pixelsSet(), expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    // The set comparison only tells that a pixel is lit; its ink has to be checked separately.
    for (auto [x, y] : expected) EXPECT_EQ(screen.ink(x, y), curveInk(2)) << x << "," << y;
  }
}

TEST_F(DrawLineTest, LinesWhollyOffTheScreenDrawNothingAndRaiseNothing) {
  drawLine(console, 640, 17, 640, 187);
  drawLine(console, -1, 0, -1, 199);
  drawLine(console, 0, 200, 639, 200);
  drawLine(console, 700, -5, 2000, -300);
  drawLine(console, 1e30f, 1e30f, 2e30f, 3e30f);
  EXPECT_TRUE(pixelsSet().empty());
}

TEST_F(DrawLineTest, CoordinatesBeyondThe16BitRangeAreClippedBeforeRasterising) {
  // These values do not fit an int, and converting them would be undefined, so the cut must be
  // made in floating point.
  drawLine(console, -1e30f, 100, 1e30f, 100);
  EXPECT_EQ(pixelsSet(), row(100, 0, 639));

  screen.clearBitmap();
  drawLine(console, 300, -1e9f, 300, 1e9f);
  EXPECT_EQ(pixelsSet(), column(300, 0, 199));

  screen.clearBitmap();
  drawLine(console, -1e6f, -1e6f, 1e6f, 1e6f);
  Pixels diagonal;
  // The screen is wider than high, so the diagonal leaves at the bottom after (199,199).
  for (int i = 0; i < GRAPHICS_HEIGHT; ++i) diagonal.insert({i, i});
  EXPECT_EQ(pixelsSet(), diagonal);
}

TEST_F(DrawLineTest, FarLinesOffTheScreenDrawNothingFromEitherEnd) {
  // Both ends far off one side, one of them so far that the other one is lost in the real
  // arithmetic of the clip. The last case is the fuzzer's, bit for bit.
  struct Case {
    float x1, y1, x2, y2;
  };
  // In float, 1e38 - 250 is still 1e38, so a cut computed from the far end can lose the near one.
  // Row 250 is already below the screen, so nothing may appear.
  for (Case c : {Case{354.84552f, 1.7e37f, 309.69101f, 1.7e20f}, Case{300, 1e38f, 310, 250},
                 Case{100, -3e38f, 120, -1e5f}, Case{1e37f, 50, 1e20f, 60}, Case{-3e38f, 10, -700, 12},
                 Case{std::bit_cast<float>(0x68686868u), std::bit_cast<float>(0xff6878a1u),
                      std::bit_cast<float>(0x9f9f6878u), std::bit_cast<float>(0xdb686848u)}}) {
    for (bool reversed : {false, true}) {
      screen.clearBitmap();
      if (reversed) {
        drawLine(console, c.x2, c.y2, c.x1, c.y1);
      } else {
        drawLine(console, c.x1, c.y1, c.x2, c.y2);
      }
      EXPECT_TRUE(pixelsSet().empty()) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
  }
}

TEST_F(DrawLineTest, ALineToAFarEndRunsToTheEdgeFromEitherEnd) {
  for (bool reversed : {false, true}) {
    screen.clearBitmap();
    if (reversed) {
      drawLine(console, 354.84552f, 1.7e20f, 309.69101f, 102);
    } else {
      drawLine(console, 309.69101f, 102, 354.84552f, 1.7e20f);
    }
    // Over the 98 visible rows x changes by far less than a pixel, so it stays at 309.69, which
    // rounds to 310.
    EXPECT_EQ(pixelsSet(), column(310, 102, 199)) << reversed;
  }
}

// Unlike the huge but finite ends above, an infinite end suppresses the whole line, even where its
// other end is on the screen, as with (200,50).
TEST_F(DrawLineTest, NonFiniteEndsDrawNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  drawLine(console, 100, 100, inf, 100);
  drawLine(console, -inf, 50, 200, 50);
  drawLine(console, nan, 10, 20, 30);
  drawLine(console, 10, 10, 20, nan);
  EXPECT_TRUE(pixelsSet().empty());
}

TEST_F(DrawLineTest, LinesOnlySetPixels) {
  drawLine(console, 0, 5, 639, 5);
  drawLine(console, 10, 0, 10, 199);
  EXPECT_TRUE(screen.pixel(10, 5));
  // The crossing (10,5) belongs to both lines and is counted once, giving 839. Inverting pixels
  // instead of setting them would clear it and give 838.
  EXPECT_EQ(pixelsSet().size(), 640u + 200u - 1u);
}

// Stands outside the fixture, whose SetUp would switch to graphics mode.
TEST(DrawLineModeTest, InTextModeIsError5AtItsPlace) {
  testing::ScriptedTerminal keys;
  Console console{keys};
  for (DisplayMode mode : {DisplayMode::Start, DisplayMode::Text}) {
    console.screen.mode = mode;
    try {
      // In graphics mode this line at column 640 draws nothing, so the error shows that the mode
      // is checked even when no pixel would be set.
      drawLine(console, 640, 17, 640, 187, Place::DrawLine);
      ADD_FAILURE() << "no error";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number(), 5);
      EXPECT_EQ(error.place(), Place::DrawLine);
    }
  }
}

}  // namespace
}  // namespace mirto
