/*
 * Drives the console's line input with scripted keys and checks the returned text, the echo and
 * the cursor. A test queues its keys first, then calls an input function, which takes them up to
 * Enter. The terminal records the screen at each key request, so frames()[n] shows the state after
 * n keys and frames().back() the state before the last key. The later tests cover picking an item
 * or number out of the line, and text operations that need no console.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/screen_rows.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

using testing::blanks;

// The 62-character cycle does not divide the 80 columns, so successive full rows start differently
// (A, then S at index 80, then k at index 160) and a row echoed in the wrong place shows up.
std::string pattern(std::size_t length) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += alphabet[i % alphabet.size()];
  return text;
}

const Key BACKSPACE = Key::character(KEY_BACKSPACE);
const Key ESCAPE = Key::character(KEY_ESCAPE);
const Key LEFT = Key::special(KeyName::Left);

class LineInputTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared: console is built from keys, and screen
  // refers into console, so this order must stay.
  testing::ScriptedTerminal keys;
  Console console{keys};
  Screen& screen = console.screen;

  void SetUp() override { setScreenMode(console, DisplayMode::Text); }
  // Rows and columns count from 1 but string positions from 0: column 75 is substr(74).
  std::string row(int r) const { return screen.rowText(r); }
  std::pair<int, int> cursor() const { return {screen.row, screen.column}; }
  // The keys must be queued before the call. The empty prompt prints nothing, so the echo starts
  // exactly at column c. The exhausted check catches input that ends before the whole script is
  // used; it has to be an EXPECT, as a fatal ASSERT does not compile in a function that returns a
  // value.
  std::string typeAt(int r, int c) {
    moveCursor(console, r, c);
    std::string line = inputTextLine(console, "");
    EXPECT_TRUE(keys.exhausted());
    return line;
  }
};

TEST_F(LineInputTest, TheTwoHundredFiftySixthCharacterIsIgnored) {
  std::string typed = pattern(300);
  keys.line(typed);
  std::string line = typeAt(1, 1);
  EXPECT_EQ(line, typed.substr(0, 255));
  // 255 characters fill rows 1 to 3 and columns 1 to 15 of row 4; nothing more is echoed.
  EXPECT_EQ(row(1), typed.substr(0, 80));
  EXPECT_EQ(row(3), typed.substr(160, 80));
  EXPECT_EQ(row(4), typed.substr(240, 15) + blanks(65));
  // The 45 surplus characters leave the cursor where the 255th put it, just after column 15.
  EXPECT_EQ(keys.frames().back().column, 16);
  EXPECT_EQ(cursor(), std::pair(5, 1));
}

// The entry covers columns 28 to 32 and "old" stood in 30 to 32, so the echo replaces all of it.
// Escape blanks those cells without bringing the old text back, which is why the whole row ends up
// blank.
TEST_F(LineInputTest, EscapeRemovesEverythingTypedFromTheScreen) {
  moveCursor(console, 7, 30);
  printText(console, "old");  // text under the entry is overwritten by the echo, then blanked
  keys.type("hello").press(ESCAPE).enter();
  EXPECT_EQ(typeAt(7, 28), "");
  EXPECT_EQ(row(7), blanks(80));
  EXPECT_EQ(std::pair(keys.frames().back().row, keys.frames().back().column), std::pair(7, 28));
  EXPECT_EQ(cursor(), std::pair(8, 1));
}

TEST_F(LineInputTest, EscapeAfterAWrappedEntryBlanksBothRows) {
  keys.type(pattern(70)).press(ESCAPE).enter();  // columns 21 to 80 of row 2, then row 3
  EXPECT_EQ(typeAt(2, 21), "");
  // Frame 70 is taken before Escape is read: 60 characters fill row 2 from column 21, and the
  // other 10 stand at the start of row 3.
  EXPECT_EQ(keys.frames()[70].rowText(3).substr(0, 11), pattern(70).substr(60) + " ");
  EXPECT_EQ(row(2), blanks(80));
  EXPECT_EQ(row(3), blanks(80));
  EXPECT_EQ(std::pair(keys.frames().back().row, keys.frames().back().column), std::pair(2, 21));
}

TEST_F(LineInputTest, TypingGoesOnAfterEscapeFromTheStartOfTheEntry) {
  keys.type("abc").press(ESCAPE).type("de").enter();
  EXPECT_EQ(typeAt(2, 10), "de");
  EXPECT_EQ(row(2), blanks(9) + "de" + blanks(69));
}

// Left deletes just as Backspace does. The entry goes abcd, abc, abcx, abc, ab, abyz.
TEST_F(LineInputTest, BackspaceAndLeftArrowRemoveTheLastCharacterAndBlankIt) {
  keys.type("abcd").press(BACKSPACE).type("x").press(LEFT).press(LEFT).type("yz").enter();
  EXPECT_EQ(typeAt(3, 1), "abyz");
  EXPECT_EQ(row(3), "abyz" + blanks(76));
}

// Deleting must stop at the start of the entry, not at the start of the row: "Level? " takes
// columns 1 to 7, and the 7 still lands in column 8.
TEST_F(LineInputTest, BackspaceOnAnEmptyEntryLeavesThePromptAlone) {
  moveCursor(console, 4, 1);
  keys.press(BACKSPACE).press(LEFT).press(ESCAPE).type("7").enter();
  EXPECT_EQ(inputNumber(console, "Level"), 7.0f);
  EXPECT_EQ(row(4), "Level? 7" + blanks(72));
}

TEST_F(LineInputTest, BackspaceAtColumnOneOfAWrappedLineGoesBackToColumn80) {
  keys.type("abcdef");  // columns 75 to 80 of row 3; the cursor then waits at row 4, column 1
  // The g goes back into column 80 and wraps the cursor again, h lands on row 4, and the two
  // Backspaces then remove h and g across the row boundary.
  keys.press(BACKSPACE).type("g").type("h").press(BACKSPACE).press(BACKSPACE).enter();
  EXPECT_EQ(typeAt(3, 75), "abcde");
  const Screen& wrapped = keys.frames()[6];
  EXPECT_EQ(std::pair(wrapped.row, wrapped.column), std::pair(4, 1));
  const Screen& afterBackspace = keys.frames()[7];
  EXPECT_EQ(std::pair(afterBackspace.row, afterBackspace.column), std::pair(3, 80));
  EXPECT_EQ(afterBackspace.rowText(3).substr(74), "abcde ");
  EXPECT_EQ(keys.frames()[9].rowText(4).substr(0, 2), "h ");
  EXPECT_EQ(row(3).substr(74), "abcde ");
  EXPECT_EQ(row(4), blanks(80));
  // Enter was pressed on row 3 (cursor in column 80): the input ends on row 4, column 1.
  EXPECT_EQ(cursor(), std::pair(4, 1));
}

// The start of the entry moves up with the text when the screen scrolls. The second Backspace must
// therefore find c at row 23, column 80, although it was typed on row 24.
TEST_F(LineInputTest, BackspaceFollowsTheEchoAcrossAScroll) {
  moveCursor(console, 1, 1);
  printText(console, "top");
  keys.type("abcd");  // «abc» ends row 24 and scrolls it up to row 23; «d» goes on row 24
  keys.press(BACKSPACE).press(BACKSPACE).type("x").enter();
  EXPECT_EQ(typeAt(24, 78), "abx");
  const Screen& beforeEnter = keys.frames().back();
  EXPECT_EQ(beforeEnter.rowText(23).substr(77), "abx");
  EXPECT_EQ(beforeEnter.rowText(24), blanks(80));
  // Retyping column 80 of row 23 only wraps to row 24, which needs no second scroll.
  EXPECT_EQ(beforeEnter.scrolls - keys.frames().front().scrolls, 1);
  EXPECT_EQ(std::pair(beforeEnter.row, beforeEnter.column), std::pair(24, 1));
}

TEST_F(LineInputTest, EchoWrapsAtColumn80AndRow25DoesNotScroll) {
  moveCursor(console, 25, 1);
  printText(console, "status row");
  keys.line("0123456789");
  EXPECT_EQ(typeAt(23, 75), "0123456789");
  const Screen& beforeEnter = keys.frames().back();
  EXPECT_EQ(beforeEnter.rowText(23).substr(74), "012345");
  EXPECT_EQ(beforeEnter.rowText(24).substr(0, 5), "6789 ");
  // Enter on row 24 ends the input with a scroll of rows 1 to 24; row 25 stays.
  EXPECT_EQ(row(23).substr(0, 5), "6789 ");
  EXPECT_EQ(row(25).substr(0, 10), "status row");
}

TEST_F(LineInputTest, OtherKeysAreIgnored) {
  // A letter goes before each ignored key, so a key that deleted, moved or ended something would
  // change the result: 11 names give 11 a's, the 6 codes below give 6 b's.
  for (KeyName name : {KeyName::Up, KeyName::Down, KeyName::Right, KeyName::Home, KeyName::End, KeyName::Insert,
                       KeyName::Delete, KeyName::PageUp, KeyName::F1, KeyName::F12, KeyName::Unknown}) {
    keys.type("a").press(Key::special(name));
  }
  for (std::uint8_t code : {0, 1, 9, 10, 31, 127}) keys.type("b").press(Key::character(code));
  keys.enter();
  EXPECT_EQ(typeAt(5, 1), "aaaaaaaaaaabbbbbb");
  EXPECT_EQ(row(5), "aaaaaaaaaaabbbbbb" + blanks(63));
}

// Typed characters of the upper half come as their CP437 codes: "Café 2×50 W" has no ×.
TEST_F(LineInputTest, UpperHalfCharactersAreTakenAsTheirCodes) {
  // The missing × arrives as an Unknown key and is dropped, which joins "2" and "50" into "250".
  // The codes 0x82, 0xF8 and 0xFF must pass through unchanged, also where char is signed.
  keys.type("Caf").press(Key::character(0x82)).type(" 2").press(Key::special(KeyName::Unknown)).type("50 W");
  keys.press(Key::character(0xF8)).press(Key::character(0xFF));
  keys.enter();
  const std::string expected = "Caf\x82 250 W\xF8\xFF";
  EXPECT_EQ(typeAt(5, 1), expected);
  EXPECT_EQ(row(5), expected + blanks(80 - expected.size()));
}

// inputLine and inputNumber add "? " even to an empty prompt; inputTextLine adds nothing. Each
// Enter moves to column 1 of the next row, so three inputs lead from row 10 to row 13.
TEST_F(LineInputTest, EnterOnAnEmptyLineGivesNothing) {
  moveCursor(console, 10, 1);
  keys.enter();
  EXPECT_EQ(inputLine(console, "Name"), "");
  EXPECT_EQ(row(10), "Name? " + blanks(74));
  EXPECT_EQ(cursor(), std::pair(11, 1));
  keys.enter();
  EXPECT_EQ(inputNumber(console, ""), 0.0f);
  EXPECT_EQ(row(11), "? " + blanks(78));
  keys.enter();
  EXPECT_EQ(inputTextLine(console, ""), "");
  EXPECT_EQ(cursor(), std::pair(13, 1));
}

TEST_F(LineInputTest, CursorShowsOnlyWhileTheLineIsTyped) {
  EXPECT_FALSE(screen.cursorVisible);
  keys.type("ab").press(BACKSPACE).enter();
  moveCursor(console, 1, 1);
  inputLine(console, "Q");
  // Every frame is taken while a key is awaited, so the cursor must be visible in all of them, the
  // one before the first key included.
  for (const Screen& frame : keys.frames()) EXPECT_TRUE(frame.cursorVisible);
  EXPECT_EQ(keys.frames().front().rowText(1).substr(0, 3), "Q? ");
  EXPECT_FALSE(screen.cursorVisible);
}

TEST_F(LineInputTest, InputTextLineShowsNoQuestionMarkAndKeepsTheLineAsTyped) {
  moveCursor(console, 2, 1);
  keys.line("  \"a\", b ,c  ");
  EXPECT_EQ(inputTextLine(console, "Text:"), "  \"a\", b ,c  ");
  EXPECT_EQ(row(2), "Text:  \"a\", b ,c  " + blanks(62));
}

struct ItemCase {
  std::string line;
  std::string item;
};

// Leading blanks, tabs and line feeds are skipped. If a quote comes next, the item runs to the
// following quote or the end of the line, and commas inside belong to it; otherwise it runs to the
// first comma.
TEST(FirstItem, TakesTheFirstItemOfTheLine) {
  const ItemCase cases[] = {
      {"", ""},
      {"   ", ""},
      {"abc", "abc"},
      {"   abc", "abc"},
      {"\t\n abc", "abc"},
      {"Amp A, left channel", "Amp A"},
      {"Amp A  , left", "Amp A  "},  // trailing blanks are kept
      {"abc   ", "abc   "},
      {",abc", ""},
      {"\"Amp A, left channel\"", "Amp A, left channel"},
      {"  \"Amp A, left\" more, text", "Amp A, left"},
      {"\"unclosed, to the end", "unclosed, to the end"},
      {"\"\"", ""},
      {"\"a\"b\"", "a"},
      {"a\"b,c\"", "a\"b"},  // a quote inside an item is an ordinary character
  };
  for (const auto& c : cases) EXPECT_EQ(firstItem(c.line), c.item) << "line [" << c.line << "]";
}

TEST_F(LineInputTest, InputLineGivesTheFirstItemOfWhatWasTyped) {
  moveCursor(console, 1, 1);
  keys.line("  \"x, y\", z");
  EXPECT_EQ(inputLine(console, ""), "x, y");
  keys.line("one, two");
  EXPECT_EQ(inputLine(console, ""), "one");
  EXPECT_EQ(row(2), "? one, two" + blanks(70));  // the whole line stays on the screen
}

struct NumberCase {
  std::string typed;
  float value;
};

// Text without a number gives 0 and the rest of a line is dropped, as with "1,5", which gives 1.
// Each case queues a single Enter, so asking again would find no keys left.
TEST_F(LineInputTest, InputNumberTakesTheNumberAtTheStartWithoutAskingAgain) {
  const NumberCase cases[] = {{"", 0}, {"1,5", 1}, {"12abc", 12}, {"abc", 0}, {"  -2.5", -2.5f}, {"&H1F", 31}};
  moveCursor(console, 1, 1);
  for (const auto& c : cases) {
    keys.line(c.typed);
    EXPECT_EQ(inputNumber(console, ""), c.value) << c.typed;
  }
  EXPECT_TRUE(keys.exhausted());
}

// 1E39 is above the largest single, about 3.4E38. The error must carry the Place handed in by the
// caller.
TEST_F(LineInputTest, InputNumberBeyondTheSingleRangeIsError6) {
  moveCursor(console, 1, 1);
  keys.line("1E39");
  try {
    inputNumber(console, "", Place::InputNumber);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), 6);
    EXPECT_EQ(error.place(), Place::InputNumber);
  }
}

// No Enter is queued: Break alone has to leave the input, by an exception that passes through
// inputLine.
TEST_F(LineInputTest, CtrlBreakWhileTypingEndsTheProgram) {
  moveCursor(console, 1, 1);
  keys.type("ab").press(Key::special(KeyName::Break));
  EXPECT_THROW(inputLine(console, ""), ProgramEnd);
}

// Positions count from 1. A length beyond the end is cut, so midText from 5 for 3 gives just "A",
// and a start past the end gives an empty text.
TEST(TextOperations, LengthLeftAndMid) {
  EXPECT_EQ(textLength(""), 0);
  EXPECT_EQ(textLength("Amp A"), 5);
  EXPECT_EQ(leftText("Amp A", 0), "");
  EXPECT_EQ(leftText("Amp A", 3), "Amp");
  EXPECT_EQ(leftText("Amp A", 99), "Amp A");
  EXPECT_EQ(midText("Amp A", 1, 3), "Amp");
  EXPECT_EQ(midText("Amp A", 5, 3), "A");
  EXPECT_EQ(midText("Amp A", 6, 1), "");
  EXPECT_EQ(midText("Amp A", 99, 1), "");
  EXPECT_EQ(midText("Amp A", 2, 0), "");
}

// Zero is a valid length but not a valid start. The Place tells which operation failed.
TEST(TextOperations, NegativeLengthOrStartBelowOneIsError5) {
  auto expectError5 = [](auto operation, Place place) {
    try {
      operation();
      ADD_FAILURE() << "no error";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number(), 5);
      EXPECT_EQ(error.place(), place);
    }
  };
  expectError5([] { leftText("abc", -1); }, Place::LeftText);
  expectError5([] { midText("abc", 0, 1); }, Place::MidText);
  expectError5([] { midText("abc", 1, -1); }, Place::MidText);
}

}  // namespace
}  // namespace mirto
