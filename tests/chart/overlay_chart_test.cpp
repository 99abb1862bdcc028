// Several sets on one chart: the same curves as each set's own chart, each in its ink, the
// legend in the heading's rows, dashes where there is no colour, and differences.
#include "chart/overlay_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chart/response_chart.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

MeasurementSet setOf(const std::string& title, std::vector<float> responses) {
  MeasurementSet set;
  fillBandMantissas(set);
  set.title = title;
  for (int b = 1; b <= BAND_COUNT; ++b) set.response(b) = responses[static_cast<std::size_t>(b - 1)];
  return set;
}

const MeasurementSet LEFT = setOf("Left", {-4, -2.5f, -1, 0, 0.5f, 1, 2, 3, 4.5f, 3, 1, -1, -4.5f});
const MeasurementSet RIGHT = setOf("Right", {3, 2, 1, 0, -0.5f, -1, -2, -3, -4, -2, 0, 1, 2});

Screen drawn(const std::vector<MeasurementSet>& sets, bool dashed) {
  testing::ScriptedTerminal keys;
  Console console(keys);
  drawOverlayChart(console, sets, dashed);
  return console.screen;
}

// The pixels of a curve: those of its ink.
std::vector<std::pair<int, int>> pixelsOfInk(const Screen& screen, std::uint8_t ink) {
  std::vector<std::pair<int, int>> pixels;
  for (int y = 0; y < GRAPHICS_HEIGHT; ++y)
    for (int x = 0; x < GRAPHICS_WIDTH; ++x)
      if (screen.pixel(x, y) && screen.ink(x, y) == ink) pixels.push_back({x, y});
  return pixels;
}

TEST(OverlayChart, OneSetIsTheChartScreensOwnPicture) {
  testing::ScriptedTerminal keys;
  Console console(keys);
  drawResponseChart(console, LEFT);
  for (bool dashed : {false, true}) {
    const Screen one = drawn({LEFT}, dashed);
    EXPECT_EQ(one.bitmap, console.screen.bitmap);
    EXPECT_EQ(one.inks, console.screen.inks);
    EXPECT_EQ(one.cells, console.screen.cells);
  }
}

// Inside the frame every pixel lit by either set's own chart is lit, and no other.
TEST(OverlayChart, LightsWhatEitherSetsChartLightsEachCurveInItsInk) {
  const Screen left = drawn({LEFT}, false), right = drawn({RIGHT}, false), both = drawn({LEFT, RIGHT}, false);
  int leftOwn = 0, rightOwn = 0;
  for (int y = 17; y <= 187; ++y) {
    for (int x = 100; x <= 622; ++x) {
      ASSERT_EQ(both.pixel(x, y), left.pixel(x, y) || right.pixel(x, y)) << x << "," << y;
      const bool inLeft = left.pixel(x, y) && left.ink(x, y) != PLAIN_INK;
      const bool inRight = right.pixel(x, y) && right.ink(x, y) != PLAIN_INK;
      if (inRight) {
        EXPECT_EQ(both.ink(x, y), curveInk(1)) << "the second curve is drawn over the first, at " << x << "," << y;
        rightOwn += !inLeft;
      } else if (inLeft) {
        EXPECT_EQ(both.ink(x, y), curveInk(0)) << x << "," << y;
        ++leftOwn;
      } else if (both.pixel(x, y)) {
        EXPECT_EQ(both.ink(x, y), PLAIN_INK) << x << "," << y;
      }
    }
  }
  EXPECT_GT(leftOwn, 500);
  EXPECT_GT(rightOwn, 500);
}

TEST(OverlayChart, TheLegendNamesEachCurveBesideASampleInItsInk) {
  const Screen both = drawn({LEFT, RIGHT}, false);
  EXPECT_EQ(both.rowText(1).substr(30, 18), "Frequency Response");
  // Two entries of 40 columns on row 2: a sample over columns 2-3 (41-42), the title from 5 (45).
  EXPECT_EQ(both.rowText(2).substr(4, 4), "Left");
  EXPECT_EQ(both.rowText(2).substr(44, 5), "Right");
  for (int x = 8; x < 24; ++x) {
    EXPECT_EQ(both.ink(x, 12), curveInk(0));
    EXPECT_EQ(both.ink(x, 11), curveInk(0));
  }
  for (int x = 328; x < 344; ++x) EXPECT_EQ(both.ink(x, 12), curveInk(1));

  // Four sets still share row 2, 20 columns each, under the heading.
  std::vector<MeasurementSet> four;
  for (int k = 0; k < 4; ++k) four.push_back(setOf("Set " + std::to_string(k + 1), std::vector<float>(13, 0)));
  const Screen quartet = drawn(four, false);
  EXPECT_EQ(quartet.rowText(1).substr(30, 18), "Frequency Response");
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(quartet.rowText(2).substr(static_cast<std::size_t>(4 + 20 * k), 5), "Set " + std::to_string(k + 1));
    EXPECT_EQ(quartet.ink(8 + 20 * 8 * k, 12), curveInk(k));
  }

  // Eight sets: four on row 1 and four on row 2, 20 columns each; no heading.
  std::vector<MeasurementSet> eight;
  for (int k = 0; k < MOST_CURVES; ++k)
    eight.push_back(setOf("Set " + std::to_string(k + 1), std::vector<float>(13, 0)));
  const Screen all = drawn(eight, false);
  EXPECT_EQ(all.rowText(1).substr(64, 5), "Set 4");
  EXPECT_EQ(all.rowText(2).substr(64, 5), "Set 8");
  EXPECT_EQ(all.ink(8 + 20 * 8 * 3, 4), curveInk(3));
  EXPECT_EQ(all.ink(8 + 20 * 8 * 3, 12), curveInk(7));
}

// Without colour the first curve stays solid; the others keep only some of their pixels, in
// their own pattern repeating along the line.
TEST(OverlayChart, DashedCurvesKeepPartsOfTheirPixelsInPatternsOfTheirOwn) {
  std::vector<MeasurementSet> sets = {LEFT};
  std::vector<int> rows(MOST_CURVES);
  for (int k = 1; k < MOST_CURVES; ++k) {
    const float level = -4.0f + 1.2f * static_cast<float>(k);
    sets.push_back(setOf("Flat", std::vector<float>(BAND_COUNT, level)));
    rows[static_cast<std::size_t>(k)] = static_cast<int>(std::nearbyint(17.0f * (6.0f - level)));
  }
  const Screen solid = drawn(sets, false), dashed = drawn(sets, true), first = drawn({LEFT}, false);
  for (auto [x, y] : pixelsOfInk(first, curveInk(0))) EXPECT_TRUE(dashed.pixel(x, y)) << "the first curve at " << x;
  for (int k = 1; k < MOST_CURVES; ++k) {
    const Dash dash = curveDash(k);
    const int y = rows[static_cast<std::size_t>(k)];
    int on = 0, off = 0;
    const auto litAt = [&](int x, int row) { return dashed.pixel(x, row) && dashed.ink(x, row) == curveInk(k); };
    // Right of the first band the flat curves lie apart, each on its row and the one above.
    for (int x = 200; x <= 595; ++x) {
      const bool lit = litAt(x, y);
      ASSERT_TRUE(solid.pixel(x, y) && solid.ink(x, y) == curveInk(k)) << "curve " << k << " at " << x;
      EXPECT_EQ(litAt(x, y - 1), lit) << "the copy above, curve " << k << " at " << x;
      if (x + dash.length <= 595) {
        EXPECT_EQ(litAt(x + dash.length, y), lit) << "the pattern repeats, curve " << k << " at " << x;
      }
      (lit ? on : off) += 1;
    }
    EXPECT_GT(on, 0) << "curve " << k;
    EXPECT_GT(off, 0) << "curve " << k;
  }
  EXPECT_EQ(curveDash(0), Dash{});
}

TEST(OverlayChart, DifferencesAreEachLaterSetMinusTheFirst) {
  const auto differences = differenceSets({LEFT, RIGHT, LEFT});
  ASSERT_EQ(differences.size(), 2u);
  EXPECT_EQ(differences[0].title, "Right - Left");
  for (int b = 1; b <= BAND_COUNT; ++b) {
    EXPECT_EQ(differences[0].response(b), RIGHT.response(b) - LEFT.response(b)) << b;
    EXPECT_EQ(differences[1].response(b), 0.0f) << b;
    EXPECT_EQ(differences[0].mantissa(b), RIGHT.mantissa(b));
  }
}

}  // namespace
}  // namespace mirto
