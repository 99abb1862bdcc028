// Charts of the command line's ranges and limit lines, pixel for pixel against the grid's
// definition: +-R dB over the frame's 170 rows, 0 dB on row 102, a labelled line every step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chart/chart_grid.h"
#include "chart/overlay_chart.h"
#include "chart_picture.h"
#include "model/band_limits.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

// The row drawLine sets for a level: 102 - level x 85 / R, halves to the even row.
int rowOf(double level, int range) { return static_cast<int>(std::nearbyint(102.0 - level * 85.0 / range)); }

// A label stands in the text row holding its line, or in the next where the line is that
// row's bottom pixel.
int labelRow(int y) { return y / 8 + 1 + (y % 8 == 7 ? 1 : 0); }

MeasurementSet setOf(const std::string& title, float (*level)(int band)) {
  MeasurementSet set;
  fillBandMantissas(set);
  set.title = title;
  for (int b = 1; b <= BAND_COUNT; ++b) set.response(b) = level(b);
  return set;
}

Screen drawn(const std::vector<MeasurementSet>& sets, const ChartView& view) {
  testing::ScriptedTerminal keys;
  Console console(keys);
  drawOverlayChart(console, sets, false, view);
  return console.screen;
}

struct RangeCase {
  int range;
  std::vector<std::string> labels;  // top to bottom, each a decibel line's level
};
const RangeCase RANGES[] = {
    {5, {"+4", "+3", "+2", "+1", "+0", "-1", "-2", "-3", "-4"}},
    {10, {"+8", "+6", "+4", "+2", "+0", "-2", "-4", "-6", "-8"}},
    {20, {"+15", "+10", "+5", "+0", "-5", "-10", "-15"}},
    {40, {"+30", "+20", "+10", "+0", "-10", "-20", "-30"}},
};

TEST(ChartRange, GridAndLabelsOfEachRangeLieOnTheirRows) {
  for (const RangeCase& c : RANGES) {
    std::vector<int> rows = {rowOf(c.range, c.range), rowOf(-c.range, c.range), 101};
    std::vector<testing::CellText> texts;
    for (const testing::CellText& text : testing::labelTexts())
      if (text.column == 8 || text.row == 25) texts.push_back(text);
    for (const std::string& label : c.labels) {
      const int y = rowOf(std::stoi(label), c.range);
      rows.push_back(y);
      texts.push_back({labelRow(y), 10, label});
    }
    testing::ScriptedTerminal keys;
    Console console(keys);
    setScreenMode(console, DisplayMode::Graphics);
    drawChartGrid(console, c.range);
    drawChartLabels(console, c.range);
    EXPECT_EQ(testing::differences(console.screen, testing::ChartPicture(texts, rows)), "") << "+-" << c.range;
    EXPECT_EQ(chartLabelStep(c.range), std::abs(std::stoi(c.labels[0]) - std::stoi(c.labels[1])));
  }
  EXPECT_TRUE(isChartRange(10));
  EXPECT_FALSE(isChartRange(15));
}

TEST(ChartRange, TheSmallestRangeHoldsEveryCurveAndTheLimits) {
  const auto flat = [](float level) {
    MeasurementSet set;
    fillBandMantissas(set);
    set.responses.fill(level);
    return set;
  };
  struct Case {
    float first, second;
    int range;
  };
  for (const Case& c : {Case{4.9f, -5.0f, 5}, Case{5.1f, 0.0f, 10}, Case{0.0f, -19.5f, 20}, Case{30.0f, 0.0f, 40},
                        Case{75.0f, 70.0f, 40}}) {
    EXPECT_EQ(chartRangeFor({flat(c.first), flat(c.second)}, std::nullopt), c.range) << c.first << " " << c.second;
  }
  // Limits of +-6 dB around 0 dB need +-10 dB though the curve keeps within +-5.
  BandLimits limits;
  limits.of(4) = {true, -6.0, 6.0};
  EXPECT_EQ(chartRangeFor({flat(1.0f)}, limits), 10);
  // Relative ones stand on the first set's level at their band.
  limits.relativeToBand = 6;
  EXPECT_EQ(chartRangeFor({flat(12.0f)}, limits), 20);
}

TEST(ChartRange, LimitLinesLieOnTheirRowsDashedInAnInkOfTheirOwnWithALegend) {
  BandLimits limits;
  for (BandLimit& limit : limits.bands) limit = {true, -3.0, 3.0};
  const MeasurementSet amplifier = setOf("Amplifier", [](int) { return 0.0f; });
  const Screen screen = drawn({amplifier}, ChartView{10, true, limits});
  const int lower = rowOf(-3, 10), upper = rowOf(3, 10);
  const std::uint8_t ink = curveInk(1);
  EXPECT_EQ(screen.rowText(1).substr(30, 18), "Frequency Response");
  EXPECT_EQ(screen.rowText(2).substr(4, 9), "Amplifier");
  EXPECT_EQ(screen.rowText(2).substr(44, 6), LIMITS_TITLE);
  for (int y = 16; y < GRAPHICS_HEIGHT; ++y) {
    for (int x = 0; x < GRAPHICS_WIDTH; ++x) {
      if (!screen.pixel(x, y) || screen.ink(x, y) != ink) continue;
      EXPECT_TRUE(y == lower || y == upper) << "a limit pixel at " << x << "," << y;
    }
  }
  // From the first band's column (175) to the last one's (595): three pixels on, three off.
  for (int y : {lower, upper}) {
    int lit = 0;
    for (int x = 175; x <= 595; ++x) lit += screen.pixel(x, y) && screen.ink(x, y) == ink;
    EXPECT_NEAR(lit, 421 / 2, 12) << "row " << y;
    for (int x = 200; x <= 590; ++x) {
      const auto on = [&](int at) { return screen.pixel(at, y) && screen.ink(at, y) == ink; };
      EXPECT_FALSE(on(x) && on(x + 1) && on(x + 2) && on(x + 3)) << "a run longer than 3 from " << x << "," << y;
      EXPECT_FALSE(!on(x) && !on(x + 1) && !on(x + 2) && !on(x + 3)) << "a gap longer than 3 from " << x << "," << y;
    }
  }
  // The legend's sample: one dashed line over the two cells after the slot's first, from pixel
  // 328, beginning with its three pixels on; the row above it stays clear.
  for (int x = 328; x < 344; ++x) {
    EXPECT_EQ(screen.pixel(x, 12) && screen.ink(x, 12) == ink, (x - 328) % 6 < 3) << x;
    EXPECT_FALSE(screen.pixel(x, 11)) << x;
  }
}

// Beyond the range the curve stops at the frame: the heading, the title and the scale stay as
// a quiet curve leaves them.
TEST(ChartRange, CurvesBeyondTheRangeAreClippedToTheFrame) {
  const MeasurementSet loud = setOf("Headphones", [](int b) { return b % 2 == 0 ? 14.0f : -14.0f; });
  const MeasurementSet quiet = setOf("Headphones", [](int) { return 0.0f; });
  const Screen clipped = drawn({loud}, ChartView{10, true, std::nullopt});
  const Screen reference = drawn({quiet}, ChartView{10, true, std::nullopt});
  int onFrame = 0;
  for (int y = 0; y < GRAPHICS_HEIGHT; ++y) {
    for (int x = 0; x < GRAPHICS_WIDTH; ++x) {
      const bool curve = clipped.pixel(x, y) && clipped.ink(x, y) == curveInk(0);
      if (y < 16 || y > 187 || x < 100 || x > 622) {
        ASSERT_EQ(clipped.pixel(x, y), reference.pixel(x, y)) << x << "," << y;
        ASSERT_FALSE(curve) << x << "," << y;
      }
      onFrame += curve && (y == 17 || y == 187);
    }
  }
  EXPECT_GT(onFrame, 0) << "the clipped curve runs along the frame's top and bottom rows";
  // Unclipped, the same curve runs through the heading.
  const Screen unclipped = drawn({loud}, ChartView{10, false, std::nullopt});
  int inHeading = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < GRAPHICS_WIDTH; ++x) inHeading += unclipped.pixel(x, y) && unclipped.ink(x, y) == curveInk(0);
  EXPECT_GT(inHeading, 0);
}

}  // namespace
}  // namespace mirto
