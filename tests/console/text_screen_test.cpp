#include <gtest/gtest.h>

#include "console/console.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

class TextScreenTest : public ::testing::Test {
 protected:
  testing::ScriptedTerminal keys;
  Console console{keys};
  Screen& screen = console.screen;

  void SetUp() override { setScreenMode(console, DisplayMode::Text); }
  std::string row(int r) { return screen.rowText(r); }
};

TEST_F(TextScreenTest, TextThatDoesNotFitStartsOnTheNextRow) {
  moveCursor(console, 3, 75);
  printText(console, "0123456789");
  EXPECT_EQ(row(3), std::string(80, ' '));
  EXPECT_EQ(row(4).substr(0, 11), "0123456789 ");
  EXPECT_EQ(screen.row, 4);
  EXPECT_EQ(screen.column, 11);
}

TEST_F(TextScreenTest, TextThatJustFitsEndsTheLineAfterColumn80) {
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

TEST_F(TextScreenTest, CursorOffTheScreenIsError5WithItsMessage) {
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
  setScreenMode(console, DisplayMode::Text);
  EXPECT_EQ(row(1).substr(0, 4), "kept");
  EXPECT_FALSE(screen.cursorVisible);

  setScreenMode(console, DisplayMode::Graphics);
  EXPECT_EQ(row(1), std::string(80, ' '));
  EXPECT_EQ(screen.row, 1);
}

TEST_F(TextScreenTest, RepeatCharRefusesANegativeCount) {
  EXPECT_EQ(repeatChar(3, 0xC4), "\xC4\xC4\xC4");
  EXPECT_EQ(repeatChar(0, ' '), "");
  EXPECT_THROW(repeatChar(-1, ' '), FatalError);
}

TEST_F(TextScreenTest, BreakEndsTheProgramAtTheNextPrint) {
  keys.breakNow();
  EXPECT_THROW(printText(console, "x"), ProgramEnd);
  EXPECT_EQ(screen.mode, DisplayMode::Start);
  EXPECT_TRUE(screen.cursorVisible);
}

}  // namespace
}  // namespace mirto
