#include "entry/data_entry_screen.h"

#include <algorithm>
#include <optional>
#include <string>

#include "console/line_input.h"
#include "console/number_format.h"

namespace mirto {

namespace {

constexpr int TITLE_ROW = 2;
constexpr int HEADING_ROW = 4;
constexpr int RULE_ROW = 5;
constexpr int FIRST_BAND_ROW = 6;  // band b on row 5 + b
constexpr int RESPONSE_COLUMN = 20;
constexpr int RANGE_MESSAGE_ROW = 19;
constexpr int QUESTION_ROW = 20;
constexpr int TEXT_COLUMN = 6;
constexpr int RULE_CHARACTER = 0xC4;

const std::string RANGE_MESSAGE = "Response out of range, enter it again";

int bandRow(int b) { return FIRST_BAND_ROW - 1 + b; }
int textRow(int n) { return n + 5; }

void askTitle(Console& console, MeasurementSet& set) {
  moveCursor(console, TITLE_ROW, 1);
  set.title = inputLine(console, "Enter Plot Title :");
  printAt(console, TITLE_ROW, 1, repeatChar(79, ' '));
  printAt(console, TITLE_ROW, 1, set.title);
}

void drawBandTable(Console& console) {
  printAt(console, HEADING_ROW, 1, "Frequency          Response");
  printAt(console, RULE_ROW, 1, repeatChar(79, RULE_CHARACTER));
  for (int b = 1; b <= BAND_COUNT; ++b) printAt(console, bandRow(b), 1, band(b).label);
}

// The part of a rejected entry that was echoed on its own row ("? " and the typed text up to
// column 80) is blanked, so that the band is asked again on a clean field.
void blankRejectedEntry(Console& console, int row, const std::string& typed) {
  int echoed = std::min<int>(2 + static_cast<int>(typed.size()), SCREEN_COLUMNS - RESPONSE_COLUMN + 1);
  moveCursor(console, row, RESPONSE_COLUMN);
  printText(console, repeatChar(echoed, ' '));
}

void showRangeMessage(Console& console) {
  moveCursor(console, RANGE_MESSAGE_ROW, 1);
  printText(console, RANGE_MESSAGE);
}

void clearRangeMessage(Console& console) {
  moveCursor(console, RANGE_MESSAGE_ROW, 1);
  printText(console, repeatChar(static_cast<int>(RANGE_MESSAGE.size()), ' '));
}

// A value beyond the single range cannot be stored: the band is asked again, with a message
// that stays until a value that can be stored is in.
float askResponse(Console& console, int b) {
  bool messageShown = false;
  for (;;) {
    moveCursor(console, bandRow(b), RESPONSE_COLUMN);
    std::string typed = inputWholeLine(console, "");
    if (std::optional<float> value = storedValue(typed)) {
      if (messageShown) clearRangeMessage(console);
      return *value;
    }
    blankRejectedEntry(console, bandRow(b), typed);
    showRangeMessage(console);
    messageShown = true;
  }
}

void askResponses(Console& console, MeasurementSet& set) {
  for (int b = 1; b <= BAND_COUNT; ++b) {
    set.response(b) = askResponse(console, b);
    moveCursor(console, bandRow(b), RESPONSE_COLUMN);
    printNumber(console, set.response(b));
    printText(console, "     ");
    endLine(console);
  }
}

bool wantsPrintedText(Console& console) {
  moveCursor(console, QUESTION_ROW, 1);
  printText(console, "Do you need to add text to Printout (Y/N) ");
  return isYesKey(readKey(console));
}

void askPrintedText(Console& console, MeasurementSet& set) {
  printAt(console, HEADING_ROW, 1, "Printed Text:" + repeatChar(40, ' '));
  for (int n = 1; n <= PRINTED_TEXT_LINES; ++n) {
    moveCursor(console, textRow(n), 1);
    printNumber(console, static_cast<float>(n));
    printText(console, ":");
    printText(console, repeatChar(36, ' '));
    endLine(console);
  }
  for (int n = 1; n <= PRINTED_TEXT_LINES; ++n) {
    moveCursor(console, textRow(n), TEXT_COLUMN);
    set.text(n) = inputTextLine(console, "");
  }
}

}  // namespace

void dataEntryScreen(Console& console, MeasurementSet& set) {
  clearScreen(console);
  printAt(console, 1, 1, "Frequency Response Plotting");
  askTitle(console, set);
  drawBandTable(console);
  askResponses(console, set);
  if (wantsPrintedText(console)) askPrintedText(console, set);
}

}  // namespace mirto
