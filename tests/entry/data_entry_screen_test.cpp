/*
 * Runs the data entry screen against a scripted terminal and checks three things: the cells left
 * on the screen, the screen as it stood at each wait for a key, and the measurement set that was
 * filled in. The whole script is queued before the screen starts: a title line, thirteen
 * responses, one key for the question and, after a yes, fifteen text lines. The screen then takes
 * the keys one by one while the terminal keeps a frame per wait. A frame's index is therefore the
 * number of keys consumed before it, which the tests use to find a given moment.
 */
#include "entry/data_entry_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/main_menu.h"
#include "support/screen_rows.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

using testing::blanks;

const std::string RANGE_MESSAGE = "Response out of range, enter it again";
// 42 characters including the last blank, so the cursor waits in column 43 and 38 blanks fill the
// row.
const std::string QUESTION = "Do you need to add text to Printout (Y/N) ";
// One byte per cell and only 79 of them: column 80 of the rule row stays blank, so comparisons add
// a blank.
const std::string RULE(79, '\xC4');

// `text` written over `row` from column `column` on.
std::string overlay(std::string row, int column, const std::string& text) {
  // Columns count from 1. The replaced length equals the text's length, so the row stays 80 wide
  // as long as the text ends by column 80; a longer text would make the row grow.
  row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}

// Distinct characters, so that a misplaced cell shows: "ABC...Zabc...z0123...".
std::string pattern(std::size_t length) {
  // 62 characters, so the pattern repeats from index 62 on. Cells 80 apart, one above the other in
  // a wrapped text, still differ: index 0 is A and index 80 is S.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += alphabet[i % alphabet.size()];
  return text;
}

class DataEntryScreenTest : public ::testing::Test {
 protected:
  // Declared before the console, which is constructed from it; members are initialised in
  // declaration order.
  testing::ScriptedTerminal keys;
  Console console{keys};
  MeasurementSet set;

  // Filled mantissas make an unwanted change to them visible. Tests that build a console and set
  // for each case do not pass through here.
  void SetUp() override {
    setScreenMode(console, DisplayMode::Text);
    fillBandMantissas(set);
  }

  std::string row(int r) const { return console.screen.rowText(r); }

  // Only queues the keys, each entry followed by Enter; nothing is read until the screen runs.
  void typeResponses(const std::vector<std::string>& entries) {
    for (const auto& entry : entries) keys.line(entry);
  }
  void typeZeroResponses() { typeResponses(std::vector<std::string>(BAND_COUNT, "0")); }

  // The script must be complete before this call. The check for leftover keys catches a screen
  // that asks for fewer entries than expected, which the final cells alone might not show.
  void run() {
    dataEntryScreen(console, set);
    EXPECT_TRUE(keys.exhausted()) << "the screen returned before the script was typed";
  }
};

TEST_F(DataEntryScreenTest, DrawsTheWholeLayoutCellForCell) {
  keys.line("Amp A");
  typeZeroResponses();
  keys.type("N");
  console.screen.cells[9].fill('#');  // old text is cleared by the screen
  run();

  EXPECT_EQ(row(1), "Frequency Response Plotting" + blanks(53));
  EXPECT_EQ(row(2), "Amp A" + blanks(75));
  EXPECT_EQ(row(3), blanks(80));
  EXPECT_EQ(row(4), "Frequency          Response" + blanks(53));
  EXPECT_EQ(row(5), RULE + " ");
  // Each caption is six characters wide, right-aligned. With 13 blanks after it the number starts
  // in column 20.
  const char* captions[BAND_COUNT] = {"  31.5", "    63", "   125", "   250", "   500", " 1,000", " 2,000",
                                      " 4,000", " 8,000", "10,000", "12,500", "16,000", "20,000"};
  for (int b = 1; b <= BAND_COUNT; ++b) {
    // 6 caption cells, 13 blanks, the 3 cells of « 0 », five blanks after it and 53 more make 80.
    EXPECT_EQ(row(5 + b), std::string(captions[b - 1]) + blanks(13) + " 0      " + blanks(53)) << "band " << b;
  }
  EXPECT_EQ(row(19), blanks(80));
  EXPECT_EQ(row(20), QUESTION + blanks(38));
  EXPECT_EQ(set.title, "Amp A");
  EXPECT_FALSE(console.screen.cursorVisible);
}

TEST_F(DataEntryScreenTest, AsksEachEntryAtItsPlaceWithTheCursorShownOnlyWhileTyping) {
  keys.line("T");
  typeZeroResponses();
  keys.type("n");
  run();

  // Waits: title (2 keys), then 2 keys per band, then the question.
  ASSERT_EQ(keys.frames().size(), 2u + 2u * BAND_COUNT + 1u);
  const Screen& title = keys.frames()[0];
  EXPECT_EQ(title.rowText(2).substr(0, 20), "Enter Plot Title :? ");
  EXPECT_EQ(std::pair(title.row, title.column), std::pair(2, 21));
  EXPECT_TRUE(title.cursorVisible);
  for (int b = 1; b <= BAND_COUNT; ++b) {
    // The title uses frames 0 and 1, so band b waits for its first key in frame 2b and for Enter
    // in the next one: band 1 in frame 2, band 13 in frame 26, and the question in frame 28.
    const Screen& entry = keys.frames()[2 * b];
    EXPECT_EQ(entry.rowText(5 + b).substr(19, 3), "?  ") << "band " << b;
    EXPECT_EQ(std::pair(entry.row, entry.column), std::pair(5 + b, 22)) << "band " << b;
    EXPECT_TRUE(entry.cursorVisible);
    // All captions stand before the first response is asked; later bands are not asked yet.
    EXPECT_EQ(entry.rowText(18).substr(0, 6), "20,000");
    if (b < BAND_COUNT) {
      EXPECT_EQ(entry.rowText(6 + b).substr(19, 2), "  ");
    }
  }
  const Screen& question = keys.frames().back();
  EXPECT_EQ(question.rowText(20), QUESTION + blanks(38));
  // The row and column are checked although the cursor is hidden: the position still moves to just
  // behind the question.
  EXPECT_EQ(std::pair(question.row, question.column), std::pair(20, 43));
  EXPECT_FALSE(question.cursorVisible);
}

struct TitleCase {
  std::string typed;
  std::string stored;
};

// The entry is cut like a list item: leading blanks go, a comma ends it, and quotes are removed
// but protect a comma inside them. A missing closing quote takes the rest of the line, and blanks
// before the comma stay.
TEST_F(DataEntryScreenTest, StoresTheFirstItemOfTheTitleEntryAndShowsItOnRowTwo) {
  const TitleCase cases[] = {
      {"", ""},
      {"Amp A, left channel", "Amp A"},
      {"   Amp A", "Amp A"},
      {"\"Amp A, left channel\"", "Amp A, left channel"},
      {"\"Amp A, left", "Amp A, left"},
      {"Amp A  ,x", "Amp A  "},
  };
  for (const auto& c : cases) {
    testing::ScriptedTerminal caseKeys;
    Console caseConsole{caseKeys};
    MeasurementSet caseSet;
    // A title from before shows that an empty entry clears it instead of keeping it.
    caseSet.title = "old title";
    caseKeys.line(c.typed);
    for (int b = 1; b <= BAND_COUNT; ++b) caseKeys.line("1");
    caseKeys.type("N");
    dataEntryScreen(caseConsole, caseSet);
    EXPECT_EQ(caseSet.title, c.stored) << c.typed;
    EXPECT_EQ(caseConsole.screen.rowText(2), c.stored + blanks(80 - c.stored.size())) << c.typed;
    EXPECT_EQ(caseConsole.screen.rowText(3), blanks(80)) << c.typed;
  }
}

TEST_F(DataEntryScreenTest, TitleOfSixtyCharactersLeavesItsLastCharacterInColumn80) {
  // The prompt fills 20 columns, so the echo starts in column 21 and the 60th character lands
  // exactly in column 80.
  std::string title = pattern(60);
  keys.line(title);
  typeZeroResponses();
  keys.type("N");
  run();
  EXPECT_EQ(set.title, title);
  // Only columns 1 to 79 are blanked before the reprint: the 60th character echoed in column
  // 80 stays.
  EXPECT_EQ(row(2), title + blanks(19) + title[59]);
  EXPECT_EQ(row(3), blanks(80));
}

TEST_F(DataEntryScreenTest, TitleOfEightyOneCharactersIsReprintedFromRowThree) {
  std::string title = pattern(81);
  keys.line(title);
  typeZeroResponses();
  keys.type("N");
  run();
  EXPECT_EQ(set.title, title);
  // The echo ran from column 21 of row 2 to column 21 of row 3; the reprint does not fit on
  // row 2 and fills row 3 and column 1 of row 4, which the heading then overwrites.
  EXPECT_EQ(row(2), blanks(79) + title[59]);
  // The echo left 21 characters here; the first 80 of the reprint cover them all.
  EXPECT_EQ(row(3), title.substr(0, 80));
  EXPECT_EQ(row(4), "Frequency          Response" + blanks(53));
}

// The reprint text includes the sign position, a blank or a minus, and the blank after the number.
// The five blanks that follow are added by the test.
struct ResponseCase {
  std::string typed;
  float stored;
  std::string reprint;
};

// One band each: what is typed, the single stored and the number format shown at column 20.
const ResponseCase RESPONSE_CASES[BAND_COUNT] = {
    {"", 0.0f, " 0 "},         {"abc", 0.0f, " 0 "},
    {"12,5", 12.0f, " 12 "},   {"-3.5 dB", -3.5f, "-3.5 "},
    {"+2", 2.0f, " 2 "},       {"1.5", 1.5f, " 1.5 "},
    {"-2", -2.0f, "-2 "},      {"0.1", 0.1f, " .1000000014901161 "},
    {"1.000000", 1.0f, " 1 "}, {"&H10", 16.0f, " 16 "},
    {"   7", 7.0f, " 7 "},     {"1E38", 1e38f, " 9.999999680285692E+037 "},
    {"12abc", 12.0f, " 12 "},
};

TEST_F(DataEntryScreenTest, StoresEachResponseAsASingleAndReprintsItWithFiveBlanks) {
  keys.line("T");
  for (const auto& c : RESPONSE_CASES) keys.line(c.typed);
  keys.type("N");
  run();
  for (int b = 1; b <= BAND_COUNT; ++b) {
    const ResponseCase& c = RESPONSE_CASES[b - 1];
    // An exact comparison works because both sides are singles. The reprint shows the single's
    // real value: 0.1 is held as .1000000014901161.
    EXPECT_EQ(set.response(b), c.stored) << "typed \"" << c.typed << "\"";
    // The reprint and five blanks cover the entry only as far as they reach.
    std::string entry = overlay(blanks(80), 20, "? " + c.typed);
    // Layers go on in the order the screen writes them: the typed entry, the caption, then the
    // reprint. Whatever the last layer does not reach remains part of the expectation.
    std::string expected = overlay(overlay(entry, 1, band(b).label), 20, c.reprint + "     ");
    EXPECT_EQ(row(5 + b), expected) << "typed \"" << c.typed << "\"";
  }
  // «? 1.000000» stood in columns 20 to 29: « 1 » and five blanks reach column 27.
  EXPECT_EQ(row(14).substr(19, 10), " 1      00");
}

TEST_F(DataEntryScreenTest, NothingButTitleAndResponsesChanges) {
  MeasurementSet before = set;
  before.text(1) = "kept line";
  set = before;
  keys.line("T");
  typeZeroResponses();
  keys.type("N");
  run();
  // The typed zeros equal the responses a new set already holds, so the title is the one
  // difference to carry over before whole sets are compared.
  before.title = "T";
  EXPECT_EQ(set, before);  // mantissas and text lines as they were
}

// A rejected entry must leave the earlier answers alone, clear its own text and ask the same band
// again, as often as needed. 1E39 is above the largest single, about 3.4E38, whereas 1E38 is
// accepted elsewhere in these tests.
TEST_F(DataEntryScreenTest, ResponseBeyondTheSingleRangeIsAskedAgainWithAMessage) {
  keys.line("T").line("1").line("2");
  keys.line("1E39");   // band 3: rejected
  keys.line("-1E39");  // rejected again
  keys.line("4");      // stored
  for (int b = 4; b <= BAND_COUNT; ++b) keys.line("0");
  keys.type("N");
  run();

  EXPECT_EQ(set.title, "T");
  EXPECT_EQ(set.response(1), 1.0f);
  EXPECT_EQ(set.response(2), 2.0f);
  EXPECT_EQ(set.response(3), 4.0f);

  // Frames: 2 for the title, 2 each for bands 1 and 2, 5 for «1E39», 6 for «-1E39», 2 for «4».
  const Screen& firstRetry = keys.frames()[2 + 4 + 5];
  // Frame 11: the 11 keys before it are the title's 2, the 4 of two bands and the 5 of «1E39» with
  // Enter.
  EXPECT_EQ(firstRetry.rowText(19), RANGE_MESSAGE + blanks(80 - RANGE_MESSAGE.size()));
  EXPECT_EQ(firstRetry.rowText(8), "   125" + blanks(13) + "? " + blanks(59));
  EXPECT_EQ(std::pair(firstRetry.row, firstRetry.column), std::pair(8, 22));
  EXPECT_EQ(firstRetry.rowText(6).substr(19, 8), " 1      ");  // earlier bands stay
  EXPECT_EQ(firstRetry.rowText(2).substr(0, 2), "T ");

  const Screen& secondRetry = keys.frames()[2 + 4 + 5 + 6];
  EXPECT_EQ(secondRetry.rowText(19).substr(0, RANGE_MESSAGE.size()), RANGE_MESSAGE);
  EXPECT_EQ(secondRetry.rowText(8), "   125" + blanks(13) + "? " + blanks(59));

  const Screen& nextBand = keys.frames()[2 + 4 + 5 + 6 + 2];
  // By the time band 4 waits, the accepted entry has removed the message.
  EXPECT_EQ(nextBand.rowText(19), blanks(80));
  EXPECT_EQ(nextBand.rowText(8), "   125" + blanks(13) + " 4      " + blanks(53));
  EXPECT_EQ(row(19), blanks(80));
}

TEST_F(DataEntryScreenTest, SixteenBitIntegerOverflowIsAskedAgainToo) {
  // &H10000 is 65536, one more than sixteen bits can hold, so band 1 is asked twice. &HFFFF fits
  // and reads as a signed number, -1.
  keys.line("T").line("&H10000").line("&HFFFF");
  for (int b = 2; b <= BAND_COUNT; ++b) keys.line("0");
  keys.type("N");
  run();
  EXPECT_EQ(set.response(1), -1.0f);
  EXPECT_EQ(row(19), blanks(80));
}

// One key answers, without Enter. Row 20 must still hold just the question afterwards, and the
// fifteen lines must be untouched.
TEST_F(DataEntryScreenTest, AnyKeyButYKeepsThePrintedTextAndIsNotShown) {
  const Key answers[] = {Key::character('N'),        Key::character('n'),       Key::character(KEY_ENTER),
                         Key::character(KEY_ESCAPE), Key::special(KeyName::Up), Key::character('x'),
                         Key::special(KeyName::F1)};
  for (const Key& answer : answers) {
    testing::ScriptedTerminal caseKeys;
    Console caseConsole{caseKeys};
    MeasurementSet caseSet;
    for (int n = 1; n <= PRINTED_TEXT_LINES; ++n) caseSet.text(n) = "line " + std::to_string(n);
    MeasurementSet before = caseSet;
    caseKeys.line("T");
    for (int b = 1; b <= BAND_COUNT; ++b) caseKeys.line("0");
    caseKeys.press(answer);
    dataEntryScreen(caseConsole, caseSet);
    EXPECT_TRUE(caseKeys.exhausted());
    EXPECT_EQ(caseSet.printedText, before.printedText) << "key code " << int(answer.code);
    EXPECT_EQ(caseConsole.screen.rowText(20), QUESTION + blanks(38)) << "key code " << int(answer.code);
  }
}

// Text lines are stored whole, unlike the title: commas, quotes and outer blanks survive. A bare
// Enter stores an empty line, so the old text is replaced there too.
TEST_F(DataEntryScreenTest, YesAsksAllFifteenLinesAndKeepsThemAsTyped) {
  for (int n = 1; n <= PRINTED_TEXT_LINES; ++n) set.text(n) = "old " + std::to_string(n);
  keys.line("T");
  // Bands 1 and 12 leave reprints that reach column 43, beyond the numbered rows' blanking.
  typeResponses({"1E38", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1E38", "0"});
  keys.type("Y");
  const std::string typed[PRINTED_TEXT_LINES] = {"Amp A, left channel",
                                                 "",
                                                 "  \"quoted\", with commas ,  ",
                                                 "line 4",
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
                                                 "last"};
  for (const auto& text : typed) keys.line(text);
  run();

  for (int n = 1; n <= PRINTED_TEXT_LINES; ++n) EXPECT_EQ(set.text(n), typed[n - 1]) << "line " << n;
  EXPECT_EQ(row(4), "Printed Text:" + blanks(67));
  for (int n = 1; n <= PRINTED_TEXT_LINES; ++n) {
    std::string expected = overlay(blanks(80), 1, " " + std::to_string(n) + " :" + blanks(36));
    // « 9.999999680285692E+037 » stood in columns 20 to 43.
    if (n == 1) expected = overlay(expected, 41, "37");
    if (n == 12) expected = overlay(expected, 42, "7");
    expected = overlay(expected, 6, typed[n - 1]);
    EXPECT_EQ(row(n + 5), expected) << "line " << n;
  }
}

TEST_F(DataEntryScreenTest, LongTextLineWrapsAndTheNextLineStillStartsInColumn6) {
  std::string longLine = pattern(80);  // columns 6 to 80 of row 8, then 1 to 5 of row 9
  keys.line("T");
  typeZeroResponses();
  keys.type("y");
  keys.line("one").line("two").line(longLine).line("four");
  for (int n = 5; n <= PRINTED_TEXT_LINES; ++n) keys.enter();
  run();

  EXPECT_EQ(set.text(3), longLine);
  EXPECT_EQ(set.text(4), "four");
  EXPECT_EQ(row(8), " 3 :" + blanks(1) + longLine.substr(0, 75));
  EXPECT_EQ(row(9), longLine.substr(75, 5) + "four" + blanks(71));
  EXPECT_EQ(row(10), " 5 :" + blanks(76));
}

// This test uses the program's own set, not the fixture's. Both menu selections are single keys,
// and the final 6 is needed to leave the menu, which ends by throwing.
TEST_F(DataEntryScreenTest, MenuSelectionOneOpensTheScreenAndItReturnsToTheMenu) {
  Program program;
  startUp(console, program);
  keys.type("1").line("From the menu");
  for (int b = 1; b <= BAND_COUNT; ++b) keys.line(std::to_string(b));
  keys.type("N");
  keys.type("6");
  EXPECT_THROW(showMainMenu(console, program), ProgramEnd);
  EXPECT_EQ(program.set.title, "From the menu");
  for (int b = 1; b <= BAND_COUNT; ++b) EXPECT_EQ(program.set.response(b), static_cast<float>(b));
  // The menu was drawn again after the screen: the last wait showed it.
  EXPECT_EQ(keys.frames().back().rowText(1).substr(26, 27), "Frequency Response Plotting");
}

}  // namespace
}  // namespace mirto
