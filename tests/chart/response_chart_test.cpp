/*
 * Runs showResponseChart on a console with scripted keys and compares the screen it leaves, pixel
 * by pixel, with a picture built separately from the expected texts. The keys are queued before
 * the call, because the chart waits for one before it returns. The key 'P' leads to printing
 * instead, and the last two tests make that fail in different ways to check which bottom rows the
 * notice takes and that the chart above them stays.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "chart/response_chart.h"
#include "chart_picture.h"
#include "support/cups_scheduler.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

class ResponseChartTest : public ::testing::Test {
 protected:
  testing::ScriptedTerminal keys;
  // The console is built on keys, so keys has to be declared first: members are initialised in the
  // order of their declaration.
  Console console{keys};
  Screen& screen = console.screen;
  MeasurementSet set;
  DialogState dialog;

  void SetUp() override {
    fillBandMantissas(set);
    setScreenMode(console, DisplayMode::Text);
    // Text in row 10 gives the first test something that the chart has to clear away.
    moveCursor(console, 10, 1);
    printText(console, "left over from the menu");
  }

  testing::ChartPicture emptySetPicture() const {
    auto texts = testing::labelTexts();
    texts.push_back({1, 31, "Frequency Response"});
    return testing::ChartPicture(texts);
  }
};

TEST_F(ResponseChartTest, DrawsTheChartWaitsForOneKeyAndLeavesTheChartShowing) {
  for (Key key : {Key::character('x'), Key::character(KEY_ENTER), Key::special(KeyName::F1)}) {
    keys.press(key);
    // The same keys object serves all three passes, so the waits are compared as a difference.
    const int waitsBefore = keys.waits();
    showResponseChart(console, set, dialog);
    EXPECT_EQ(keys.waits(), waitsBefore + 1);
    EXPECT_EQ(dialog.lastKey, std::string(1, static_cast<char>(key.code)));
    EXPECT_EQ(screen.mode, DisplayMode::Graphics);
    EXPECT_FALSE(screen.cursorVisible);
    EXPECT_EQ(screen.rowText(10).find("left over"), std::string::npos);
    EXPECT_EQ(testing::differences(screen, emptySetPicture()), "");
    EXPECT_TRUE(console.printer.job.empty());
  }
}

TEST_F(ResponseChartTest, TwoSetsShareTheBackgroundWhereTitleAndCurveLeaveIt) {
  set.title = "Test amplifier";
  set.responses = {3, -2, 1.5f, 0, 4, -4, 2, -1, 0.5f, -3, 1, -0.5f, 2.5f};
  keys.type("q");
  showResponseChart(console, set, dialog);
  const testing::ChartPicture background = emptySetPicture();
  // Left of the curve's first point, and below the heading, only the background shows.
  for (int y = 16; y < GRAPHICS_HEIGHT; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(screen.pixel(x, y), background.pixel(x, y)) << x << "," << y;
  for (int y = 188; y < GRAPHICS_HEIGHT; ++y)
    for (int x = 0; x < GRAPHICS_WIDTH; ++x) ASSERT_EQ(screen.pixel(x, y), background.pixel(x, y)) << x << "," << y;
  // substr counts from 0, so this starts at column 33; the 15th character is the blank after the
  // title's 14.
  EXPECT_EQ(screen.rowText(2).substr(32, 15), "Test amplifier ");
}

TEST_F(ResponseChartTest, PrinterThatDoesNotAnswerShowsTheErrorOnRow25AndGoesBackToTheMenu) {
  // No scheduler listens on this socket.
  const auto socket = std::filesystem::temp_directory_path() / "mirto-no-scheduler.sock";
  std::filesystem::remove(socket);
  setenv("CUPS_SERVER", socket.c_str(), 1);
  set.text(1) = "first printed line";
  // P starts the printing that fails; z answers the notice and is the key that ends up in lastKey.
  keys.type("Pz");
  showResponseChart(console, set, dialog);
  EXPECT_TRUE(keys.exhausted());
  EXPECT_EQ(dialog.lastKey, "z");
  const std::string notice = "Error 24  at pgm-ctr: 702 Printer not answering. Press any key.";
  EXPECT_EQ(screen.rowText(25), notice + std::string(SCREEN_COLUMNS - notice.size(), ' '));
  EXPECT_EQ(screen.scrolls, 0);
  // The chart above row 25 is as it was.
  const testing::ChartPicture chart = emptySetPicture();
  // A character row is 8 pixels high, so the 24 rows above the notice are y 0 to 191.
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < GRAPHICS_WIDTH; ++x) ASSERT_EQ(screen.pixel(x, y), chart.pixel(x, y)) << x << "," << y;
  EXPECT_EQ(set.text(1), "first printed line");
}

// A refusal that names the queue needs the whole of row 25 for its words: the message goes on
// row 24 above them, the chart above that stays.
TEST_F(ResponseChartTest, AQueueThatIsNotThereIsNamedOnTheBottomTwoRows) {
  testing::CupsScheduler scheduler;
  if (!scheduler.started()) GTEST_SKIP() << "cannot start a print scheduler: " << scheduler.whyNot();
  scheduler.useInThisProcess();
  ::setenv("PRINTER", "lab", 1);
  keys.type("Pz");
  showResponseChart(console, set, dialog);
  ::unsetenv("PRINTER");
  EXPECT_EQ(dialog.lastKey, "z");
  const std::string message = "Error 57  at pgm-ctr: 702 ";
  // With the 26 characters of the message these 67 make 93, too many for the 80 columns of one
  // row.
  const std::string notice = "Device error (no print queue named 'lab' (PRINTER)). Press any key.";
  EXPECT_EQ(screen.rowText(24), message + std::string(SCREEN_COLUMNS - message.size(), ' '));
  EXPECT_EQ(screen.rowText(25), notice + std::string(SCREEN_COLUMNS - notice.size(), ' '));
  EXPECT_EQ(screen.scrolls, 0);
  const testing::ChartPicture chart = emptySetPicture();
  // Two rows are taken here, which leaves 23 x 8 = 184 pixel rows to compare.
  for (int y = 0; y < 184; ++y)
    for (int x = 0; x < GRAPHICS_WIDTH; ++x) ASSERT_EQ(screen.pixel(x, y), chart.pixel(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace mirto
