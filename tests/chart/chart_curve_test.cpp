#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "chart/chart_curve.h"
#include "chart/chart_grid.h"
#include "chart_picture.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

class ChartCurveTest : public ::testing::Test {
 protected:
  testing::ScriptedTerminal keys;
  Console console{keys};
  Screen& screen = console.screen;
  MeasurementSet set;

  void SetUp() override {
    fillBandMantissas(set);
    setScreenMode(console, DisplayMode::Graphics);
  }

  void drawWholeChart() {
    drawChartGrid(console);
    drawChartLabels(console);
    drawChartHeading(console, set.title);
    drawResponseCurve(console, set);
  }

  // The curve alone, on a blank screen.
  void drawCurveOnly() { drawResponseCurve(console, set); }

  std::set<int> rowsSetAt(int x) const {
    std::set<int> rows;
    for (int y = 0; y < GRAPHICS_HEIGHT; ++y)
      if (screen.pixel(x, y)) rows.insert(y);
    return rows;
  }

  bool columnEmpty(int x) const { return rowsSetAt(x).empty(); }
};

std::set<int> gridRowsWith(std::set<int> curveRows) {
  curveRows.insert(testing::GRID_ROWS.begin(), testing::GRID_ROWS.end());
  return curveRows;
}

TEST_F(ChartCurveTest, FlatCurveLiesOnTheZeroLineFrom10HzTo20kHz) {
  drawCurveOnly();
  for (int x = 0; x < GRAPHICS_WIDTH; ++x) {
    const std::set<int> expected = x >= 100 && x <= 595 ? std::set<int>{101, 102} : std::set<int>{};
    EXPECT_EQ(rowsSetAt(x), expected) << x;
  }
  // Over the whole chart its pixels are those of the doubled 0 dB line, and its own ink tells
  // them apart: from 10 Hz to 20 kHz the curve's, beyond it the grid's.
  screen.clearBitmap();
  drawWholeChart();
  auto texts = testing::labelTexts();
  texts.push_back({1, 31, "Frequency Response"});
  EXPECT_EQ(testing::differences(screen, testing::ChartPicture(texts)), "");
  for (int y : {101, 102}) {
    for (int x = 100; x <= 622; ++x) {
      EXPECT_EQ(screen.ink(x, y), x <= 595 ? curveInk(0) : PLAIN_INK) << x << "," << y;
    }
  }
  EXPECT_EQ(screen.ink(100, 100), PLAIN_INK);
  EXPECT_EQ(screen.ink(145, 101), curveInk(0)) << "a frequency line where the curve crosses it";
  EXPECT_EQ(screen.ink(145, 103), PLAIN_INK);
}

TEST_F(ChartCurveTest, PlusAndMinusFiveDecibelsRunOnTheFrameAndOneRowAbove) {
  for (auto [response, rows] : {std::pair{5.0f, std::set<int>{16, 17}}, {-5.0f, {186, 187}}}) {
    set.responses.fill(response);
    screen.clearBitmap();
    drawCurveOnly();
    for (int x = 175; x <= 595; ++x) EXPECT_EQ(rowsSetAt(x), rows) << response << " at " << x;
    for (int x = 596; x < GRAPHICS_WIDTH; ++x) EXPECT_TRUE(columnEmpty(x)) << response << " at " << x;
  }
}

TEST_F(ChartCurveTest, HalfwayRowsRoundEachCopyToTheEvenRow) {
  // Band 2 lies on column 220, between grid lines.
  struct Case {
    float response;
    std::set<int> curveRows;
  };
  const std::vector<Case> cases = {
      {0.5f, {92, 94}},   {1.5f, {76}},     {-0.5f, {110}},      {-1.5f, {126, 128}},
      {0.0f, {101, 102}}, {5.0f, {16, 17}}, {-5.0f, {186, 187}},
  };
  for (const auto& c : cases) {
    set.responses.fill(0);
    set.response(2) = c.response;
    screen.clearBitmap();
    drawWholeChart();
    EXPECT_EQ(rowsSetAt(220), gridRowsWith(c.curveRows)) << c.response;
  }
}

TEST_F(ChartCurveTest, APointWithoutAPlaceLeavesOutBothItsLines) {
  // At +2.5 dB the curve runs on rows 58 and 60, clear of the grid rows.
  struct Case {
    int band;
    float mantissa;
    int gapFrom, gapTo;
  };
  for (Case c :
       {Case{5, 0.0f, 311, 399}, Case{5, -1.0f, 311, 399}, Case{1, 0.0f, 100, 219}, Case{13, -2.0f, 582, 595}}) {
    fillBandMantissas(set);
    set.responses.fill(2.5f);
    set.mantissa(c.band) = c.mantissa;
    screen.clearBitmap();
    drawCurveOnly();
    for (int x = 100; x <= 595; ++x)
      EXPECT_EQ(columnEmpty(x), x >= c.gapFrom && x <= c.gapTo) << "band " << c.band << " at " << x;
  }
}

TEST_F(ChartCurveTest, HugeResponsesDrawAsLinesClippedToTheScreen) {
  // 1E30 dB at 2 kHz: the lines from 1 kHz and to 4 kHz leave the top of the screen almost
  // vertically, at columns 400 and 490.
  set.response(7) = 1e30f;
  drawCurveOnly();
  for (int y = 0; y <= 101; ++y) EXPECT_TRUE(screen.pixel(400, y) && screen.pixel(490, y)) << y;
  for (int x = 401; x <= 489; ++x) EXPECT_TRUE(columnEmpty(x)) << x;

  set.response(7) = -1e30f;
  screen.clearBitmap();
  drawCurveOnly();
  for (int y = 101; y < GRAPHICS_HEIGHT; ++y) EXPECT_TRUE(screen.pixel(400, y) && screen.pixel(490, y)) << y;
  EXPECT_FALSE(screen.pixel(400, 0));

  // Beyond the single range the row is infinite: the point is left out.
  set.response(7) = 1e38f;
  screen.clearBitmap();
  drawCurveOnly();
  for (int x = 401; x <= 489; ++x) EXPECT_TRUE(columnEmpty(x)) << x;
  EXPECT_EQ(rowsSetAt(400), (std::set<int>{101, 102}));
}

TEST_F(ChartCurveTest, TwoFarResponsesSideBySideLeaveTheScreenAtTheirNeighbours) {
  // -1E19 dB lies at row 1.7E20, -1E36 dB at 1.7E37: the lines from 1 kHz (band 5 at column
  // 355) to 2 kHz (400) lie wholly below the screen, and the lines from their neighbours
  // (columns 310 and 445) run down to the bottom row almost vertically.
  for (auto [fifth, sixth] : {std::pair{-1e19f, -1e36f}, {-1e36f, -1e19f}}) {
    set.responses.fill(0);
    set.response(5) = fifth;
    set.response(6) = sixth;
    screen.clearBitmap();
    drawCurveOnly();
    std::set<int> toBottom;
    for (int y = 101; y < GRAPHICS_HEIGHT; ++y) toBottom.insert(y);
    EXPECT_EQ(rowsSetAt(310), toBottom) << fifth;
    EXPECT_EQ(rowsSetAt(445), toBottom) << fifth;
    for (int x = 311; x <= 444; ++x) EXPECT_TRUE(columnEmpty(x)) << fifth << " at " << x;
  }
}

TEST_F(ChartCurveTest, HugeMantissaRunsTheCurveOffTheRightEdge) {
  set.mantissa(7) = 1e30f;
  drawCurveOnly();
  for (int x = 100; x < GRAPHICS_WIDTH; ++x) EXPECT_EQ(rowsSetAt(x), (std::set<int>{101, 102})) << x;
}

std::string titleOf(std::size_t length) {
  std::string title;
  for (std::size_t i = 0; i < length; ++i) title += static_cast<char>('A' + i % 26);
  return title;
}

TEST_F(ChartCurveTest, TitleIsCentredHalvesToTheEvenColumnAndLongOnesStartAtColumnOne) {
  struct Case {
    std::size_t length;
    int column;
  };
  for (Case c : {Case{0, 40},
                 {1, 40},
                 {3, 38},
                 {5, 38},
                 {7, 36},
                 {8, 36},
                 {77, 2},
                 {78, 1},
                 {79, 1},
                 {80, 1},
                 {100, 1},
                 {255, 1}}) {
    screen.clearCells();
    screen.clearBitmap();
    const std::string title = titleOf(c.length);
    drawChartHeading(console, title);
    std::string expected = std::string(static_cast<std::size_t>(c.column - 1), ' ') + title.substr(0, 80);
    expected.resize(80, ' ');
    EXPECT_EQ(screen.rowText(2), expected) << c.length;
    EXPECT_EQ(screen.rowText(1).substr(30, 18), "Frequency Response") << c.length;
    EXPECT_EQ(screen.scrolls, 0) << c.length;
  }
}

TEST_F(ChartCurveTest, EmptyTitleLeavesRowTwoBlank) {
  drawWholeChart();
  for (int y = 8; y <= 15; ++y)
    for (int x = 0; x < GRAPHICS_WIDTH; ++x) EXPECT_FALSE(screen.pixel(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace mirto
