// The chart in the real binary: shown as a sixel image in a terminal that answers DA1 with
// sixel, as characters in one that does not, and its printout through a real scheduler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "chart/response_chart.h"
#include "console/cp437.h"
#include "console/terminal/graphics_view.h"
#include "shell/main_menu.h"
#include "support/cups_scheduler.h"
#include "support/pty_session.h"
#include "support/scripted_terminal.h"
#include "support/kitty_image.h"
#include "support/sixel_image.h"

namespace mirto {
namespace {

using namespace std::chrono_literals;
using testing::CupsScheduler;
using testing::PtyOptions;
using testing::PtySession;
using testing::ScriptedTerminal;
using testing::SixelImage;

// A measurement with responses on and between grid rows, halfway cases included, typed the way
// the user types it, and the values the program stores for it.
struct Measurement {
  std::string title = "Test amplifier";
  std::vector<std::string> typed = {"0.5", "-1.5", "1.5", "5", "-5", "0", "2.25", "-0.5", "3", "-3", "1", "-1", "0"};
  std::vector<float> stored = {0.5f, -1.5f, 1.5f, 5.f, -5.f, 0.f, 2.25f, -0.5f, 3.f, -3.f, 1.f, -1.f, 0.f};
  std::vector<std::string> lines = {"Amplifier under test: channel A",
                                    "",
                                    "Measured at 1 W into 8 ohms",
                                    "Notes, with \"quotes\"",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "Last line"};
};

const Measurement MEASUREMENT;

// The chart the program draws for the measurement, drawn here on the in-memory console.
Screen modelChart(bool withMeasurement) {
  ScriptedTerminal keys;
  keys.type("x");
  Console console{keys};
  Program program;
  startUp(console, program);
  if (withMeasurement) {
    program.set.title = MEASUREMENT.title;
    for (int b = 1; b <= BAND_COUNT; ++b) program.set.response(b) = MEASUREMENT.stored[b - 1];
  }
  showResponseChart(console, program.set, program.dialog);
  return console.screen;
}

PtyOptions terminalWith(bool sixel, int cellWidth = 8, int cellHeight = 8) {
  PtyOptions options;
  options.answerSixel = sixel;
  options.cellWidth = cellWidth;
  options.cellHeight = cellHeight;
  return options;
}

PtyOptions printingTerminal(const CupsScheduler& scheduler) {
  PtyOptions options;
  options.environment = {scheduler.serverVariable()};
  return options;
}

// What the terminal shows, for the message of a failed wait.
std::string screenDump(PtySession& session) {
  std::string dump = "\nthe screen:\n";
  for (int r = 1; r <= SCREEN_ROWS; ++r) dump += session.row(r) + "|\n";
  return dump;
}

bool waitForMenu(PtySession& session) { return session.waitForText(12, 13, "Enter Selection"); }

// Selection 1 with the measurement typed in, the printout lines included; back at the menu.
void enterMeasurement(PtySession& session) {
  session.send("1");
  ASSERT_TRUE(session.waitForText(2, 1, "Enter Plot Title :? ")) << screenDump(session);
  session.send(MEASUREMENT.title + "\r");
  for (const auto& response : MEASUREMENT.typed) session.send(response + "\r");
  ASSERT_TRUE(session.waitForText(20, 1, "Do you need to add text to Printout (Y/N)")) << screenDump(session);
  session.send("Y");
  for (const auto& line : MEASUREMENT.lines) session.send(line + "\r");
  ASSERT_TRUE(waitForMenu(session)) << screenDump(session);
}

bool hasSixel(PtySession& session) { return !testing::sixelImages(session.output()).empty(); }

SixelImage shownChart(PtySession& session) {
  auto images = testing::sixelImages(session.output());
  if (images.empty()) return {};
  return testing::decodeSixel(images.back());
}

// The model scaled as the cell area's pixels need: repeating pixels when enlarging.
void expectEnlargedPicture(const SixelImage& image, const Screen& model, int width, int height) {
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  int differences = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool expected = model.pixel(x * GRAPHICS_WIDTH / width, y * GRAPHICS_HEIGHT / height);
      if (image.on(x, y) != expected && ++differences <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") should be " << (expected ? "on" : "off");
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

struct ChartE2e : ::testing::Test {
  void SetUp() override {
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
  }
};

TEST_F(ChartE2e, SixelTerminalShowsTheModelPixelForPixel) {
  PtySession session(terminalWith(true));
  ASSERT_TRUE(waitForMenu(session));
  enterMeasurement(session);
  session.send("4");
  ASSERT_TRUE(session.waitForScreen(hasSixel)) << "no sixel image after selection 4";
  SixelImage image = shownChart(session);
  expectEnlargedPicture(image, modelChart(true), 640, 200);

  session.send("x");
  ASSERT_TRUE(waitForMenu(session)) << "any key returns to the menu";
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
}

// The chart of the set at start-up (all responses 0, no title) against the chart's own tables.
TEST_F(ChartE2e, SixelChartOfTheEmptySetMatchesTheGridTables) {
  PtySession session(terminalWith(true));
  ASSERT_TRUE(waitForMenu(session));
  session.send("4");
  ASSERT_TRUE(session.waitForScreen(hasSixel));
  SixelImage image = shownChart(session);
  expectEnlargedPicture(image, modelChart(false), 640, 200);
  if (image.width != 640 || image.height != 200) return;

  // The doubled 0 dB line, with the curve on top of it, on rows 101 and 102 from 100 to 622,
  // and nothing beside it on those rows right of the labels.
  for (int x = 88; x < 640; ++x) {
    bool onLine = x >= 100 && x <= 622;
    EXPECT_EQ(image.on(x, 101), onLine) << "row 101, column " << x;
    EXPECT_EQ(image.on(x, 102), onLine) << "row 102, column " << x;
  }
  // Row 60 crosses only the vertical grid lines (the decade-3 lines from 640 on draw nothing).
  const std::vector<int> gridColumns = {100, 145, 172, 190, 205, 217, 227, 235, 243, 250, 295, 322, 340, 355, 367,
                                        377, 385, 393, 400, 445, 472, 490, 505, 517, 527, 535, 543, 550, 595, 622};
  std::vector<int> onRow60;
  for (int x = 88; x < 640; ++x) {
    if (image.on(x, 60)) onRow60.push_back(x);
  }
  EXPECT_EQ(onRow60, gridColumns);
  // The vertical lines run from row 17 to row 187 and no further.
  for (int x : gridColumns) {
    EXPECT_FALSE(image.on(x, 16)) << "column " << x;
    EXPECT_TRUE(image.on(x, 17) && image.on(x, 187)) << "column " << x;
    EXPECT_FALSE(image.on(x, 188)) << "column " << x;
  }
}

// Whole factors only, pixels twice as tall as wide: 1280x400 and 960x600 both take 640x400,
// 16x32 cells (1280x800) 1280x800.
TEST_F(ChartE2e, LargerCellAreaGetsTheChartEnlargedByWholeFactors) {
  const Screen model = modelChart(false);
  struct Case {
    int cellWidth, cellHeight, width, height;
  };
  for (Case c : {Case{16, 16, 640, 400}, Case{12, 24, 640, 400}, Case{16, 32, 1280, 800}}) {
    SCOPED_TRACE(std::to_string(c.cellWidth) + "x" + std::to_string(c.cellHeight) + " cells");
    PtySession session(terminalWith(true, c.cellWidth, c.cellHeight));
    ASSERT_TRUE(waitForMenu(session));
    session.send("4");
    ASSERT_TRUE(session.waitForScreen(hasSixel));
    expectEnlargedPicture(shownChart(session), model, c.width, c.height);
  }
}

// A terminal that reports a graphics area or a window far beyond any screen gets a picture
// of whole factors at most 64x128 pixels a cell, not one of the reported size.
TEST_F(ChartE2e, HugeReportedAreaOrWindowGivesABoundedPicture) {
  const Screen model = modelChart(false);
  PtyOptions hugeReply = terminalWith(true, 0, 0);
  hugeReply.graphicsAreaReply = "\x1b[?2;0;999999;999999S";
  PtyOptions hugeWindow = terminalWith(true, 819, 2621);  // 65520x65525 pixels
  for (const PtyOptions& options : {hugeReply, hugeWindow}) {
    PtySession session(options);
    ASSERT_TRUE(waitForMenu(session));
    session.send("4");
    ASSERT_TRUE(session.waitForScreen(hasSixel, 20s)) << "no chart";
    auto images = testing::sixelImages(session.output());
    EXPECT_LT(images.back().size(), 2'000'000u) << "bytes of one frame";
    expectEnlargedPicture(shownChart(session), model, 80 * 64, 25 * 128);
  }
}

// xterm drops the bands of an image that follow the first one reaching its last text row.
// Where the picture's cells are the window's (8x16), the image stops above row 25 and the
// scale under the chart goes as characters in the same frame.
TEST_F(ChartE2e, XtermGetsRowTwentyFiveAsCharactersBelowTheImage) {
  const Screen model = modelChart(false);
  PtyOptions options = terminalWith(true, 8, 16);
  options.terminalName = "XTerm(379)";
  PtySession session(options);
  ASSERT_TRUE(waitForMenu(session));
  session.send("4");
  std::string expectedRow;
  for (std::uint8_t code : model.cells[SCREEN_ROWS - 1]) appendUtf8(expectedRow, cp437ToUnicode(code));
  ASSERT_NE(expectedRow.find("10,000"), std::string::npos) << "the model's scale";
  ASSERT_TRUE(session.waitForScreen([&](PtySession& s) { return hasSixel(s) && s.row(25) == expectedRow; }))
      << screenDump(session);
  SixelImage image = shownChart(session);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 384);
  for (int y = 0; y < 384; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(image.on(x, y), model.pixel(x, y / 2)) << "pixel (" << x << ", " << y << ")";
    }
  }
}

TEST_F(ChartE2e, TerminalWithoutSixelShowsTheChartAsCharacters) {
  PtySession session;
  ASSERT_TRUE(waitForMenu(session));
  enterMeasurement(session);
  session.send("4");
  // The whole frame is in once its last row is.
  const CellCharacters expected = graphicsCells(modelChart(true));
  std::string lastRow;
  for (char32_t c : expected[SCREEN_ROWS - 1]) appendUtf8(lastRow, c);
  ASSERT_TRUE(session.waitForScreen([&](PtySession& s) {
    return s.text(1, 31, 18) == "Frequency Response" && s.text(SCREEN_ROWS, 1, SCREEN_COLUMNS) == lastRow &&
           !s.cursorVisible();
  })) << screenDump(session);
  EXPECT_FALSE(hasSixel(session));

  // The texts of the chart's layout, where the layout puts them.
  EXPECT_EQ(session.text(2, 33, 14), "Test amplifier");
  EXPECT_EQ(session.text(5, 10, 2), "+4");
  EXPECT_EQ(session.text(16, 10, 2), "-1");
  std::string caption;
  for (int row : {6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 18, 19}) caption += session.text(row, 8, 1);
  EXPECT_EQ(caption, "ResponceindB");  // as the layout spells it, row 12 "c"
  // The frame's corners, where no curve passes: (100, 17) in cell (3, 13), (622, 187) in (24, 78).
  EXPECT_EQ(session.text(3, 13, 1), "┌");
  EXPECT_EQ(session.text(24, 78, 1), "┘");

  // Every cell as the cell view of the model gives it.
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    std::string row;
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) appendUtf8(row, expected[r - 1][c - 1]);
    EXPECT_EQ(session.text(r, 1, SCREEN_COLUMNS), row) << "row " << r;
  }
}

// In a 160x50 window the cell view has twice the resolution each way: each model cell takes
// 2x2 cells, a braille dot stands for 2x1 model pixels, lines run through the cells they
// cross, and each written character stands in the top-left cell of its block.
TEST_F(ChartE2e, TerminalWithoutSixelInA160x50WindowShowsTheChartAtTwiceTheResolution) {
  PtyOptions options;
  options.rows = 50;
  options.columns = 160;
  PtySession session(options);
  ASSERT_TRUE(waitForMenu(session));
  enterMeasurement(session);
  session.send("4");
  ASSERT_TRUE(session.waitForScreen([](PtySession& s) { return s.text(49, 35, 3) == "1 0"; })) << screenDump(session);
  const Screen model = modelChart(true);
  // The frame's corners: (100, 17) is pixel (4, 1) of cell (3, 13); (622, 187) pixel (6, 3) of (24, 78).
  EXPECT_EQ(session.text(5, 26, 1), "┌");
  EXPECT_EQ(session.text(47, 156, 1), "┘");
  EXPECT_EQ(session.text(3, 65, 27), "T e s t   a m p l i f i e r");

  static constexpr int DOT[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  // A model cell the curve passes shows the curve's pixels alone.
  const auto curveCell = [&model](int cellRow, int cellColumn) {
    for (int y = cellRow * 8; y < cellRow * 8 + 8; ++y)
      for (int x = cellColumn * 8; x < cellColumn * 8 + 8; ++x)
        if (model.pixel(x, y) && model.ink(x, y) != PLAIN_INK) return true;
    return false;
  };
  const auto shown = [&](int x, int y) {
    return model.pixel(x, y) && (!curveCell(y / 8, x / 8) || model.ink(x, y) != PLAIN_INK);
  };
  int braille = 0, wrong = 0;
  for (int row = 0; row < 50; ++row) {
    for (int column = 0; column < 160; ++column) {
      const std::string cell = session.screen().cell(row + 1, column + 1);
      const auto* b = reinterpret_cast<const unsigned char*>(cell.data());
      if (cell.size() != 3 || b[0] != 0xE2 || b[1] < 0xA0 || b[1] > 0xA3) continue;
      const int dots = ((b[1] & 0x03) << 6) | (b[2] & 0x3F);
      if (dots == 0) continue;
      ++braille;
      int expected = 0;
      for (int dy = 0; dy < 4; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const int x = 2 * (2 * column + dx), y = 4 * row + dy;
          if (shown(x, y) || shown(x + 1, y)) expected |= DOT[dy][dx];
        }
      }
      if (dots != expected && ++wrong <= 5) ADD_FAILURE() << "cell " << row + 1 << "," << column + 1 << ": " << cell;
    }
  }
  EXPECT_GT(braille, 100) << "the curve";
  EXPECT_EQ(wrong, 0);
}

// The colour of each picture pixel by the palette's definition: the background, the light
// grey of the grid and the labels, the curve white; enlarged by repeating pixels.
std::uint32_t expectedColour(const Screen& model, int x, int y, int width, int height) {
  const int mx = x * GRAPHICS_WIDTH / width, my = y * GRAPHICS_HEIGHT / height;
  if (!model.pixel(mx, my)) return 0x000000;
  return model.ink(mx, my) == PLAIN_INK ? 0xAAAAAA : 0xFFFFFF;
}

bool hasKittyImage(PtySession& session) { return !testing::kittyImages(session.output()).empty(); }

// A terminal that answers the kitty query and not sixel gets the chart as one kitty image of
// the model, in the whole window by the same rules as sixel; the terminal is asked once, and
// the image is taken off when the menu comes back.
TEST_F(ChartE2e, KittyTerminalShowsTheModelAsOneImage) {
  const Screen model = modelChart(true);
  struct Case {
    int cellWidth, cellHeight, width, height;
  };
  for (Case c : {Case{8, 8, 640, 200}, Case{8, 16, 640, 400}, Case{16, 32, 1280, 800}}) {
    SCOPED_TRACE(std::to_string(c.cellWidth) + "x" + std::to_string(c.cellHeight) + " cells");
    PtyOptions options = terminalWith(false, c.cellWidth, c.cellHeight);
    options.answerKitty = true;
    PtySession session(options);
    ASSERT_TRUE(waitForMenu(session));
    enterMeasurement(session);
    session.send("4");
    ASSERT_TRUE(session.waitForScreen(hasKittyImage)) << "no kitty image after selection 4" << screenDump(session);
    const auto images = testing::kittyImages(session.output());
    ASSERT_EQ(images.size(), 1u);
    const testing::KittyImage& image = images.front();
    EXPECT_NE(image.keys.find("C=1"), std::string::npos) << "the cursor stays: " << image.keys;
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    int differences = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        if (image.at(x, y) != expectedColour(model, x, y, c.width, c.height) && ++differences <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        }
      }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_FALSE(hasSixel(session));
    EXPECT_EQ(session.kittyQueries(), 1);
    EXPECT_EQ(session.deviceAttributeQueries(), 1);
    session.send("x");
    ASSERT_TRUE(waitForMenu(session));
    EXPECT_NE(session.output().find("\x1b_Ga=d"), std::string::npos) << "the image taken off for the menu";
  }
}

// A terminal that answers both shows sixel; one that answers neither gets cells.
TEST_F(ChartE2e, SixelBeforeKittyAndCellsWhereNeitherIsAnswered) {
  struct Case {
    bool sixel, kitty;
    const char* shows;
  } cases[] = {{true, true, "sixel"}, {false, false, "cells"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    PtyOptions options = terminalWith(c.sixel);
    options.answerKitty = c.kitty;
    PtySession session(options);
    ASSERT_TRUE(waitForMenu(session));
    session.send("4");
    if (c.sixel) {
      ASSERT_TRUE(session.waitForScreen(hasSixel));
    } else {
      ASSERT_TRUE(session.waitForScreen([](PtySession& s) { return s.text(25, 18, 2) == "10"; }))
          << screenDump(session);
      EXPECT_EQ(session.text(3, 13, 1), "┌");
    }
    EXPECT_FALSE(hasKittyImage(session));
    EXPECT_EQ(session.kittyQueries(), 1);
  }
}

TEST_F(ChartE2e, KeyPPrintsTheFifteenLinesAsOneJob) {
  CupsScheduler scheduler;
  if (!scheduler.started()) GTEST_SKIP() << "cannot start a print scheduler: " << scheduler.whyNot();
  PtySession session(printingTerminal(scheduler));
  ASSERT_TRUE(waitForMenu(session));
  enterMeasurement(session);
  session.send("4");
  ASSERT_TRUE(session.waitForText(1, 31, "Frequency Response"));
  session.send("P");
  ASSERT_TRUE(waitForMenu(session)) << "the menu returns once the lines are sent";

  std::string expected;
  for (const auto& line : MEASUREMENT.lines) expected += line + "\n";
  auto printed = scheduler.waitForPrintout(1);
  ASSERT_TRUE(printed) << "no job ended";
  EXPECT_EQ(*printed, expected);
  EXPECT_EQ(scheduler.endedJobs(), 1);
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
}

TEST_F(ChartE2e, OtherKeysPrintNothing) {
  CupsScheduler scheduler;
  if (!scheduler.started()) GTEST_SKIP() << "cannot start a print scheduler: " << scheduler.whyNot();
  PtySession session(printingTerminal(scheduler));
  ASSERT_TRUE(waitForMenu(session));
  for (std::string key : {"x", "\x1b[A", "\r"}) {
    session.send("4");
    ASSERT_TRUE(session.waitForText(1, 31, "Frequency Response"));
    session.send(key);
    ASSERT_TRUE(waitForMenu(session));
  }
  EXPECT_EQ(scheduler.endedJobs(), 0);
}

TEST_F(ChartE2e, StoppedSchedulerShowsErrorTwentyFourAndTheProgramGoesOn) {
  CupsScheduler scheduler;
  if (!scheduler.started()) GTEST_SKIP() << "cannot start a print scheduler: " << scheduler.whyNot();
  scheduler.stop();
  PtySession session(printingTerminal(scheduler));
  ASSERT_TRUE(waitForMenu(session));
  enterMeasurement(session);
  session.send("4");
  ASSERT_TRUE(session.waitForText(1, 31, "Frequency Response"));
  session.send("p");
  bool shown = session.waitForScreen([](PtySession& s) {
    for (int row = 22; row <= 25; ++row) {
      const std::string text = s.row(row);
      if (text.find("Error 24  at pgm-ctr:") != std::string::npos &&
          text.find("Printer not answering. Press any key.") != std::string::npos)
        return true;
    }
    return false;
  });
  EXPECT_TRUE(shown) << "the message of error 24 on the chart's bottom rows";
  session.send("x");
  ASSERT_TRUE(waitForMenu(session)) << "a key returns to the menu";
  // The measurement is still there: the chart shows its title again.
  session.send("4");
  EXPECT_TRUE(session.waitForText(2, 33, "Test amplifier"));
  session.send("x");
  ASSERT_TRUE(waitForMenu(session));
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
}

}  // namespace
}  // namespace mirto
