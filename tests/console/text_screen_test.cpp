/*
 * Checks the text screen of 25 rows by 80 columns: where printed text wraps, when rows scroll,
 * what a cursor move off the screen raises and what a mode change clears. The fixture tests act
 * through the console functions, then read cells, pixels and cursor back from the console's own
 * screen. Rows and columns count from 1, while pixels and string offsets count from 0. Printing
 * also looks for a break, which then arrives as ProgramEnd.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/console.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

// The order of the members matters: console is built from keys, and screen refers into console, so
// tests see its current state without fetching it again.
class TextScreenTest : public ::testing::Test {
 protected:
  testing::ScriptedTerminal keys;
  Console console{keys};
  Screen& screen = console.screen;

  void SetUp() override { setScreenMode(console, DisplayMode::Text); }
  std::string row(int r) { return screen.rowText(r); }
};

TEST_F(TextScreenTest, TextThatDoesNotFitStartsOnTheNextRow) {
  // Columns 75 to 80 leave six places for ten characters. The text is not split: all of it moves
  // to row 4 and row 3 stays blank.
  moveCursor(console, 3, 75);
  printText(console, "0123456789");
  EXPECT_EQ(row(3), std::string(80, ' '));
  EXPECT_EQ(row(4).substr(0, 11), "0123456789 ");
  EXPECT_EQ(screen.row, 4);
  EXPECT_EQ(screen.column, 11);
}

TEST_F(TextScreenTest, TextThatJustFitsEndsTheLineAfterColumn80) {
  // 71 + 10 - 1 = 80, so the text fits, and the cursor goes on to the next row instead of standing
  // at column 81.
  moveCursor(console, 3, 71);
  printText(console, "0123456789");
  EXPECT_EQ(row(3).substr(70), "0123456789");
  EXPECT_EQ(screen.row, 4);
  EXPECT_EQ(screen.column, 1);
}

TEST_F(TextScreenTest, EndLineOnRows24And25ScrollsRowsOneTo24Only) {
  for (int r = 1; r <= 25; ++r) {
    moveCursor(console, r, 1);
    printText(console, "row " + std::to_string(r));
  }
  // The cursor ends on row 24 even though it started on row 25, which lies outside the scrolled
  // area.
  moveCursor(console, 25, 1);
  endLine(console);
  EXPECT_EQ(row(1).substr(0, 5), "row 2");
  EXPECT_EQ(row(23).substr(0, 6), "row 24");
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(row(25).substr(0, 6), "row 25");
  EXPECT_EQ(screen.row, 24);
  EXPECT_EQ(screen.column, 1);

  moveCursor(console, 24, 5);
  endLine(console);
  EXPECT_EQ(row(1).substr(0, 5), "row 3");
  EXPECT_EQ(screen.row, 24);
}

// In graphics mode a scroll moves the pixels with the cells: each cell row's eight pixel rows
// go up one cell row, row 24 is left blank, row 25 keeps its pixels.
TEST_F(TextScreenTest, AScrollInGraphicsModeMovesThePixelsUpAndBlanksRow24) {
  setScreenMode(console, DisplayMode::Graphics);
  // Pixel row y gets the pixel at x = y (a diagonal), so every pixel row is told apart.
  for (int y = 0; y < GRAPHICS_HEIGHT; ++y) screen.setPixel(y, y);
  moveCursor(console, 24, 1);
  endLine(console);
  // With cells of 8 pixels, pixel row 0 shows x = 8 and row 183 shows x = 191. Rows 184 to 191 are
  // text row 24 and meet neither condition, so their expected set stays empty; rows 192 to 199 are
  // row 25.
  for (int y = 0; y < GRAPHICS_HEIGHT; ++y) {
    std::set<int> expected;
    if (y < 23 * CELL_PIXELS) expected = {y + CELL_PIXELS};  // from the cell row below
    if (y >= 24 * CELL_PIXELS) expected = {y};               // row 25 stays
    std::set<int> shown;
    // The full width is scanned so that a pixel left behind by the scroll shows up too.
    for (int x = 0; x < GRAPHICS_WIDTH; ++x)
      if (screen.pixel(x, y)) shown.insert(x);
    EXPECT_EQ(shown, expected) << "pixel row " << y;
  }
  EXPECT_EQ(screen.row, 24);
}

TEST_F(TextScreenTest, PrintAtPutsALineAtItsPlaceAndEndsIt) {
  printAt(console, 3, 13, "Enter Selection");
  EXPECT_EQ(row(3), std::string(12, ' ') + "Enter Selection" + std::string(53, ' '));
  EXPECT_EQ(screen.row, 4);
  EXPECT_EQ(screen.column, 1);
  // The second text wraps on its own, as a second print would: it does not fit after the first.
  printAt(console, 6, 1, "Opening File :", std::string(70, 'n'));
  // 14 + 70 = 84 passes column 80, so the second text starts on row 7, and the closing line end
  // leaves the cursor on row 8.
  EXPECT_EQ(row(6), "Opening File :" + std::string(66, ' '));
  EXPECT_EQ(row(7), std::string(70, 'n') + std::string(10, ' '));
  EXPECT_EQ(screen.row, 8);
}

TEST(YesKeyTest, OnlyCapitalAndSmallYMeanYes) {
  for (const char* key : {"Y", "y"}) EXPECT_TRUE(isYesKey(key)) << key;
  // The whole string must be the one letter: "yes" and "Yy" begin with it and still do not count,
  // nor does an empty key.
  for (const char* key : {"", "N", "n", "J", "yes", " ", "\r", "Yy"}) EXPECT_FALSE(isYesKey(key)) << key;
}

TEST_F(TextScreenTest, CursorOffTheScreenIsError5WithItsMessage) {
  // Each pair is one step past a limit: row 26, column 81, row 0, column 0.
  for (auto [r, c] : {std::pair{26, 1}, {1, 81}, {0, 1}, {1, 0}}) {
    try {
      moveCursor(console, r, c);
      ADD_FAILURE() << r << "," << c;
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number(), 5);
      EXPECT_EQ(fatalErrorMessage(error), "Error 5  at pgm-ctr: 101 ");
    }
  }
}

TEST_F(TextScreenTest, SettingTheCurrentModeKeepsTheContent) {
  printText(console, "kept");
  // SetUp has already chosen text mode, so this call repeats it and must not clear the screen.
  setScreenMode(console, DisplayMode::Text);
  EXPECT_EQ(row(1).substr(0, 4), "kept");
  EXPECT_FALSE(screen.cursorVisible);

  // A real change of mode does clear it and takes the cursor back to row 1.
  setScreenMode(console, DisplayMode::Graphics);
  EXPECT_EQ(row(1), std::string(80, ' '));
  EXPECT_EQ(screen.row, 1);
}

TEST_F(TextScreenTest, RepeatCharRefusesANegativeCount) {
  EXPECT_EQ(repeatChar(3, 0xC4), "\xC4\xC4\xC4");
  EXPECT_EQ(repeatChar(0, ' '), "");
  // Passed on unchecked as an unsigned string length, -1 would become a huge number.
  EXPECT_THROW(repeatChar(-1, ' '), FatalError);
}

TEST_F(TextScreenTest, BreakEndsTheProgramAtTheNextPrint) {
  keys.breakNow();
  EXPECT_THROW(printText(console, "x"), ProgramEnd);
  // The screen is already back in its start mode, with the cursor visible, when the exception
  // reaches the caller.
  EXPECT_EQ(screen.mode, DisplayMode::Start);
  EXPECT_TRUE(screen.cursorVisible);
}

}  // namespace
}  // namespace mirto
