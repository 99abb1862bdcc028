// The main menu against the console model, with a scripted keyboard.
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/expected_menu.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

// The menu waiting for its key: the layout, text mode, no cursor, resting at row 13, column 1.
void expectMenuWaiting(const Screen& screen) {
  auto expected = testing::expectedMenu();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen.rowText(r), expected[r - 1]) << "row " << r;
  EXPECT_EQ(screen.mode, DisplayMode::Text);
  EXPECT_FALSE(screen.cursorVisible);
  EXPECT_EQ(screen.row, 13);
  EXPECT_EQ(screen.column, 1);
}

class MainMenuTest : public ::testing::Test {
 protected:
  testing::ScriptedTerminal keys;
  Console console{keys};
  Program program;

  void SetUp() override { startUp(console, program); }

  // Runs the menu loop until the program ends; false when it asked for more keys than scripted.
  bool runToEnd() {
    try {
      showMainMenu(console, program);
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 0);
      return true;
    } catch (const testing::ScriptExhausted&) {
    }
    return false;
  }
};

TEST_F(MainMenuTest, DrawsTheLayoutAndWaitsWithTheCursorHidden) {
  keys.type("6");
  ASSERT_TRUE(runToEnd());
  ASSERT_EQ(keys.frames().size(), 1u);
  expectMenuWaiting(keys.frames()[0]);
}

TEST_F(MainMenuTest, KeysOutsideOneToSixRewriteThePromptAndWaitAgain) {
  const std::vector<Key> rejected = {
      Key::character('0'),       Key::character('7'),           Key::character('9'),        Key::character('a'),
      Key::character(' '),       Key::character(KEY_ENTER),     Key::character(KEY_ESCAPE), Key::special(KeyName::Up),
      Key::special(KeyName::F1), Key::character(KEY_BACKSPACE),
  };
  for (Key key : rejected) keys.press(key);
  keys.type("6");
  ASSERT_TRUE(runToEnd());
  ASSERT_EQ(keys.frames().size(), rejected.size() + 1);
  for (const Screen& screen : keys.frames()) expectMenuWaiting(screen);
  EXPECT_EQ(program.dialog.lastKey, "6");
}

TEST_F(MainMenuTest, ARejectedKeyIsKeptAsTheLastKey) {
  keys.type("x");
  DialogState& dialog = program.dialog;
  EXPECT_THROW(readMenuSelection(console, dialog), testing::ScriptExhausted);
  EXPECT_EQ(dialog.lastKey, "x");
  keys.press(Key::special(KeyName::Down));
  EXPECT_THROW(readMenuSelection(console, dialog), testing::ScriptExhausted);
  EXPECT_EQ(dialog.lastKey, std::string(1, '\0'));
}

TEST_F(MainMenuTest, FiveAndSixEndTheProgramWithTheStartModeAndTheCursorBack) {
  for (std::string key : {"5", "6"}) {
    SCOPED_TRACE(key);
    testing::ScriptedTerminal keyboard;
    Console fresh(keyboard);
    Program state;
    startUp(fresh, state);
    keyboard.type(key);
    EXPECT_THROW(showMainMenu(fresh, state), ProgramEnd);
    EXPECT_EQ(fresh.screen.mode, DisplayMode::Start);
    EXPECT_TRUE(fresh.screen.cursorVisible);
    EXPECT_EQ(keyboard.waits(), 1);
  }
}

TEST_F(MainMenuTest, ASecondVisitAfterAScreenShowsTheSameMenuWithNothingLeftOfTheScreen) {
  keys.type("2x");  // the save screen, left at once by a key that is no file type
  keys.type("4x");  // the chart, in graphics mode, left by any key but "P"
  keys.type("6");
  ASSERT_TRUE(runToEnd());
  ASSERT_EQ(keys.frames().size(), 5u);
  expectMenuWaiting(keys.frames()[0]);
  EXPECT_EQ(keys.frames()[3].mode, DisplayMode::Graphics);
  expectMenuWaiting(keys.frames()[2]);
  expectMenuWaiting(keys.frames()[4]);
}

TEST_F(MainMenuTest, StartUpLeavesAnEmptySetWithTheBandMantissas) {
  program.set.title = "old";
  program.set.response(3) = 4;
  program.dialog.fileName = "A.DAT";
  startUp(console, program);
  EXPECT_EQ(program.set.title, "");
  for (int b = 1; b <= BAND_COUNT; ++b) {
    EXPECT_EQ(program.set.response(b), 0.0f);
    EXPECT_EQ(program.set.mantissa(b), BAND_TABLE[b - 1].mantissa);
  }
  EXPECT_EQ(program.set.mantissa(1), 3.15f);
  EXPECT_EQ(program.set.mantissa(13), 2.0f);
  EXPECT_EQ(program.dialog.fileName, "");
}

}  // namespace
}  // namespace mirto
