// Text screen and keyboard: the model's rules for printing, scrolling and display modes.
#include <algorithm>

#include "console/console.h"
#include "console/storage/files.h"
#include "console/glyphs.h"
#include "console/number_format.h"

namespace mirto {

Screen::Screen() { clearCells(); }

// Rows count from 1, so row 25 is cells[24]; the caller keeps row1 within the screen.
std::string Screen::rowText(int row1) const {
  const auto& r = cells[row1 - 1];
  return std::string(r.begin(), r.end());
}

// Pixels count from 0 and the leftmost of eight is the high bit: x = 10 is byte 1 of its row, mask
// 0x20.
bool Screen::pixel(int x, int y) const { return (bitmap[y * BITMAP_ROW_BYTES + x / 8] & (0x80 >> (x % 8))) != 0; }

// The bitmap holds a bit for each pixel and inks a byte, so both must be written for a pixel to
// show in the pen's colour.
void Screen::setPixel(int x, int y) {
  bitmap[y * BITMAP_ROW_BYTES + x / 8] |= 0x80 >> (x % 8);
  inks[static_cast<std::size_t>(y) * GRAPHICS_WIDTH + x] = pen.ink;
}

void Screen::clearCells() {
  for (auto& r : cells) r.fill(' ');
}

// Inks are reset with the bits, so an erased curve leaves no colour behind.
void Screen::clearBitmap() {
  bitmap.fill(0);
  inks.fill(PLAIN_INK);
}

Console::Console(Terminal& t) : terminal(t) {}
Console::~Console() = default;

std::tm localClock() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return parts;
}

// Never returns; callers such as moveCursor rely on the throw to skip the code after a failed
// check.
void raiseError(int number, Place place) { throw FatalError(number, place); }

namespace {

// Writes one character into a cell; in graphics mode it also replaces the cell's 64 pixels.
void writeCell(Screen& screen, int row, int column, std::uint8_t code) {
  screen.cells[row - 1][column - 1] = code;
  if (screen.mode == DisplayMode::Graphics) stampGlyph(screen, row, column, code);
}

// Row 1 is lost and the last scrolling row becomes blank; rows below it stay put. Cells, bits and
// inks must move together, or the picture would no longer match the text.
void scrollUp(Screen& screen) {
  std::move(screen.cells.begin() + 1, screen.cells.begin() + LAST_SCROLLING_ROW, screen.cells.begin());
  screen.cells[LAST_SCROLLING_ROW - 1].fill(' ');
  if (screen.mode == DisplayMode::Graphics) {
    auto rowBytes = BITMAP_ROW_BYTES * CELL_PIXELS;
    auto& b = screen.bitmap;
    // The ranges overlap, which a forward move allows because the destination starts before the
    // source.
    std::move(b.begin() + rowBytes, b.begin() + LAST_SCROLLING_ROW * rowBytes, b.begin());
    std::fill(b.begin() + (LAST_SCROLLING_ROW - 1) * rowBytes, b.begin() + LAST_SCROLLING_ROW * rowBytes, 0);
    // One text row is 640 * 8 = 5120 inks, eight times its bytes in the bitmap.
    const auto inkRows = static_cast<std::ptrdiff_t>(GRAPHICS_WIDTH * CELL_PIXELS);
    auto& inks = screen.inks;
    std::move(inks.begin() + inkRows, inks.begin() + LAST_SCROLLING_ROW * inkRows, inks.begin());
    std::fill(inks.begin() + (LAST_SCROLLING_ROW - 1) * inkRows, inks.begin() + LAST_SCROLLING_ROW * inkRows,
              PLAIN_INK);
  }
  ++screen.scrolls;
}

}  // namespace

void clearScreen(Console& console) {
  Screen& s = console.screen;
  s.clearCells();
  s.clearBitmap();
  s.row = 1;
  s.column = 1;
}

// The check comes before both assignments, so a rejected position leaves the cursor where it was.
void moveCursor(Console& console, int row, int column, Place where) {
  if (row < 1 || row > SCREEN_ROWS || column < 1 || column > SCREEN_COLUMNS)
    raiseError(ErrorNumber::IllegalFunctionCall, where);
  console.screen.row = row;
  console.screen.column = column;
}

void endLine(Console& console) {
  Screen& s = console.screen;
  s.column = 1;
  // A cursor below the scrolling rows also scrolls them and returns to the last of them.
  if (s.row >= LAST_SCROLLING_ROW) {
    scrollUp(s);
    s.row = LAST_SCROLLING_ROW;
  } else {
    ++s.row;
  }
}

void printText(Console& console, std::string_view text) {
  checkBreak(console);
  Screen& s = console.screen;
  // Text that would cross the right edge starts on a new line as a whole: at column 71, ten
  // characters stay and eleven move. Text longer than a row moves too, even from column 1, and
  // then wraps in the loop.
  if (static_cast<int>(s.column - 1 + text.size()) > SCREEN_COLUMNS) endLine(console);
  for (char c : text) {
    writeCell(s, s.row, s.column, static_cast<std::uint8_t>(c));
    // Filling the last column ends the line at once, so the column never passes the edge, and an
    // endLine after it moves down one more row.
    if (s.column == SCREEN_COLUMNS) {
      endLine(console);
    } else {
      ++s.column;
    }
  }
}

void printAt(Console& console, int row, int column, std::string_view text, std::string_view more) {
  moveCursor(console, row, column);
  printText(console, text);
  // Printed as a text of its own, so it can move to the next line while the first part stays.
  if (!more.empty()) printText(console, more);
  endLine(console);
}

bool isYesKey(std::string_view key) { return key == "Y" || key == "y"; }

std::string repeatChar(int count, int code, Place where) {
  if (count < 0 || code < 0 || code > 255) raiseError(ErrorNumber::IllegalFunctionCall, where);
  return std::string(static_cast<std::size_t>(count), static_cast<char>(code));
}

void setScreenMode(Console& console, DisplayMode mode) {
  Screen& s = console.screen;
  // Setting the current mode again keeps the screen's contents and only hides the cursor.
  if (s.mode != mode) {
    s.mode = mode;
    clearScreen(console);
  }
  s.cursorVisible = false;
}

void setKeyLegend(Console& console, bool on) {
  // The program has no legend to show; switching it off frees row 25 as an ordinary row.
  if (!on) console.screen.cells[SCREEN_ROWS - 1].fill(' ');
}

// Does not return when a break was taken, since endProgram throws; printText calls it before
// touching the screen.
void checkBreak(Console& console) {
  if (console.terminal.takeBreak()) endProgram(console);
}

void prepareScreen(Console& console, const std::function<void(Console&)>& drawLikely) {
  console.terminal.prepare(drawLikely);
}

Key readKeyPress(Console& console) {
  checkBreak(console);
  Key key = console.terminal.waitForKey(console.screen);
  // A break can also arrive during the wait, as a key, after the check above has passed.
  if (key.name == KeyName::Break) endProgram(console);
  return key;
}

std::string readKey(Console& console) { return std::string(1, static_cast<char>(readKeyPress(console).code)); }

// Leaves by throwing ProgramEnd, after closing the file and restoring the start mode. If that mode
// is already set, the text on the screen stays.
void endProgram(Console& console) {
  closeFile(console);
  Screen& s = console.screen;
  s.cursorVisible = true;
  if (s.mode != DisplayMode::Start) {
    s.mode = DisplayMode::Start;
    clearScreen(console);
  }
  throw ProgramEnd(0);
}

std::string fatalErrorMessage(const FatalError& error) {
  return "Error" + formatNumber(static_cast<float>(error.number())) +
         " at pgm-ctr:" + formatNumber(static_cast<float>(static_cast<int>(error.place())));
}

void showFatalError(Console& console, const FatalError& error) {
  endLine(console);
  printText(console, fatalErrorMessage(error));
}

std::string recoveredErrorNotice(const FatalError& error) {
  std::string notice(errorMeaning(error.number()));
  // The detail goes before the meaning's last character: "Disk full." with detail "A" would read
  // "Disk full (A)." The empty test also keeps size() - 1 from wrapping around.
  if (!notice.empty() && !error.detail().empty()) notice.insert(notice.size() - 1, " (" + error.detail() + ")");
  if (!notice.empty()) notice += ' ';
  return notice + "Press any key.";
}

// Only prints the notice; waiting for the key is left to the caller.
void showRecoveredError(Console& console, const FatalError& error) {
  showFatalError(console, error);
  endLine(console);
  printText(console, recoveredErrorNotice(error));
}

}  // namespace mirto
