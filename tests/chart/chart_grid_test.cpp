/*
 * Checks how frequency and response map to pixels, then the chart's background of grid, labels and
 * caption. The mapping tests work on bare numbers. The fixture tests start on a graphics screen
 * that already holds the grid and compare it with ChartPicture, whose grid comes from literal
 * columns and rows instead of chartX and chartY, so a mapping error can't shift both sides alike.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chart/chart_grid.h"
#include "chart_picture.h"
#include "model/measurement_set.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

TEST(ChartMappingTest, BandsLandOnTheirColumns) {
  const int columns[BAND_COUNT] = {175, 220, 265, 310, 355, 400, 445, 490, 535, 550, 565, 581, 595};
  const float xs[BAND_COUNT] = {174.75f, 219.90f, 264.54f, 309.69f, 354.85f, 400.00f, 445.15f,
                                490.31f, 535.46f, 550.00f, 564.54f, 580.62f, 595.15f};
  for (int b = 1; b <= BAND_COUNT; ++b) {
    const float x = chartX(band(b).decade, band(b).mantissa);
    EXPECT_NEAR(x, xs[b - 1], 0.005) << "band " << b;
    // Rounding picks the column: band 12 at 580.62 lands on 581, where truncation would give 580.
    EXPECT_EQ(std::nearbyint(x), columns[b - 1]) << "band " << b;
  }
  // A decade is 150 pixels wide from x = 100: 100 + 150 * (3 + log10(3)) = 621.57.
  EXPECT_NEAR(chartX(3, 3), 621.57, 0.005);  // 30 kHz, the right end of the grid
}

TEST(ChartMappingTest, ResponsesMapToRowsSeventeenPixelsPerDecibel) {
  struct Case {
    float response, y;
  };
  // y is 17 * (6 - response), so 1.5 dB gives 76.5. These values are exact in binary, hence
  // EXPECT_EQ.
  for (Case c : {Case{5, 17},
                 {0, 102},
                 {-5, 187},
                 {1, 85},
                 {-1, 119},
                 {0.5f, 93.5f},
                 {1.5f, 76.5f},
                 {-0.5f, 110.5f},
                 {-1.5f, 127.5f}}) {
    EXPECT_EQ(chartY(c.response), c.y) << c.response;
  }
}

// log10 gives minus infinity for 0 and NaN for -2; 17 * 1e38 overflows a float. Finite does not
// mean on screen: 1e30 passes.
TEST(ChartMappingTest, PointsWithoutAPlaceAreNotFinite) {
  EXPECT_FALSE(std::isfinite(chartX(1, 0)));
  EXPECT_FALSE(std::isfinite(chartX(1, -2)));
  EXPECT_FALSE(std::isfinite(chartY(1e38f)));
  EXPECT_FALSE(std::isfinite(chartY(-1e38f)));
  EXPECT_TRUE(std::isfinite(chartY(1e30f)));
}

class ChartBackgroundTest : public ::testing::Test {
 protected:
  testing::ScriptedTerminal keys;
  Console console{keys};
  Screen& screen = console.screen;

  void SetUp() override {
    setScreenMode(console, DisplayMode::Graphics);
    drawChartGrid(console);
  }
};

TEST_F(ChartBackgroundTest, GridIsTheFortyFrequencyLinesAndTheDecibelLines) {
  const testing::ChartPicture grid({});
  EXPECT_EQ(testing::differences(screen, grid), "");
  // The frame and the doubled 0 dB line, as the user sees them.
  for (int x = 100; x <= 622; ++x) {
    EXPECT_TRUE(screen.pixel(x, 101) && screen.pixel(x, 102)) << x;
    // Row 50 lies between decibel lines, so only frequency lines light it.
    const bool frequencyLine = screen.pixel(x, 50);
    EXPECT_EQ(screen.pixel(x, 100) || screen.pixel(x, 103), frequencyLine) << x;
  }
  EXPECT_FALSE(screen.pixel(623, 102));
  EXPECT_FALSE(screen.pixel(99, 102));
  // 40 kHz falls at 640, just past the last column, and must not be clamped onto it.
  for (int y = 0; y < GRAPHICS_HEIGHT; ++y) EXPECT_FALSE(screen.pixel(639, y)) << y;
}

TEST_F(ChartBackgroundTest, LabelsAndCaptionFillTheirCellsAndTouchNoGridPixel) {
  drawChartLabels(console);
  const auto texts = testing::labelTexts();
  EXPECT_EQ(testing::differences(screen, testing::ChartPicture(texts)), "");
  for (const auto& t : texts)
    for (std::size_t i = 0; i < t.text.size(); ++i)
      EXPECT_EQ(screen.cell(t.row, t.column + static_cast<int>(i)), static_cast<std::uint8_t>(t.text[i]));
  // Nothing scrolled: the scale is still on row 25, the caption's first letter on row 6.
  EXPECT_EQ(screen.scrolls, 0);
  EXPECT_EQ(screen.rowText(25).substr(17, 56), "10           100               1,000              10,000");
  EXPECT_EQ(screen.rowText(14), std::string(80, ' '));
  EXPECT_EQ(screen.rowText(17).substr(0, 12), std::string(12, ' '));
}

TEST_F(ChartBackgroundTest, DrawingTheGridTwiceChangesNothing) {
  drawChartLabels(console);
  const auto once = screen.bitmap;
  // Label cells lie outside the grid's area, so redrawing the grid has nothing of theirs to
  // overwrite.
  drawChartGrid(console);
  EXPECT_EQ(screen.bitmap, once);
}

}  // namespace
}  // namespace mirto
