/*
 * Reads a line key by key with echo and erasing, and builds the prompting input functions and some
 * string helpers on that. The prompting functions print their prompt, run the editor and end the
 * screen line, then return the text whole, cut to its first item or converted to a number. While
 * editing, the text and the trail of echoed cells grow and shrink together, one cell per
 * character, so an erase can always take the last cell.
 */
#include "console/line_input.h"

#include <vector>

#include "console/number_format.h"

namespace mirto {

namespace {

struct Cell {
  int row;
  int column;
};

// Where each echoed character stands. Rows 1 to 24 may scroll while the line is typed, so
// the editor follows them with the screen's scroll count.
class EchoTrail {
 public:
  explicit EchoTrail(const Screen& screen) : scrolls_(screen.scrolls) {}

  // Cells below the scrolling rows stay put. Rows may drop to 0 or less; such cells are kept so
  // that the trail still matches the text.
  void follow(const Screen& screen) {
    for (; scrolls_ < screen.scrolls; ++scrolls_) {
      for (Cell& cell : cells_) {
        if (cell.row <= LAST_SCROLLING_ROW) --cell.row;
      }
    }
  }
  void push(Cell cell) { cells_.push_back(cell); }
  // The trail must not be empty; the editor calls this only while the line has characters.
  Cell pop() {
    Cell last = cells_.back();
    cells_.pop_back();
    return last;
  }
  bool empty() const { return cells_.empty(); }

 private:
  long scrolls_;
  std::vector<Cell> cells_;
};

// Following before the push keeps earlier scrolls from moving the new cell; following after the
// print counts a scroll the character itself caused, so a cell noted in row 24 becomes row 23.
void echo(Console& console, EchoTrail& trail, char c) {
  Screen& s = console.screen;
  trail.follow(s);
  trail.push({s.row, s.column});
  printText(console, std::string_view(&c, 1));
  trail.follow(s);
}

// The cell is popped even when it has scrolled away, and then neither screen nor cursor is
// touched. Otherwise the cursor returns to the blanked cell, where the next character goes.
void rubOut(Console& console, EchoTrail& trail) {
  Screen& s = console.screen;
  trail.follow(s);
  Cell cell = trail.pop();
  if (cell.row < 1) return;  // scrolled off the top
  s.cells[cell.row - 1][cell.column - 1] = ' ';
  s.row = cell.row;
  s.column = cell.column;
}

bool isErase(const Key& key) {
  return key.name == KeyName::Left || (key.name == KeyName::Character && key.code == KEY_BACKSPACE);
}

}  // namespace

std::string editLine(Console& console) {
  std::string line;
  EchoTrail trail(console.screen);
  console.screen.cursorVisible = true;
  for (;;) {
    Key key = readKeyPress(console);
    if (key.name == KeyName::Character && key.code == KEY_ENTER) break;
    if (isErase(key)) {
      if (!line.empty()) {
        line.pop_back();
        rubOut(console, trail);
      }
    } else if (key.name == KeyName::Character && key.code == KEY_ESCAPE) {
      // Escape wipes the line from its end and editing goes on.
      for (; !line.empty(); line.pop_back()) rubOut(console, trail);
    } else if (key.name == KeyName::Character && key.code >= 32 && key.code != 0x7F) {
      // In a full line further characters are dropped without echo, so text and trail stay in
      // step.
      if (line.size() < MAX_LINE_LENGTH) {
        line += static_cast<char>(key.code);
        echo(console, trail, static_cast<char>(key.code));
      }
    }
  }
  console.screen.cursorVisible = false;
  return line;
}

// Skips leading blanks, then takes a quoted item up to the next quote, commas included, or else
// everything up to the first comma. "A,B",C in that form gives A,B while a bare A,B gives A.
// Without a closing quote or comma the rest of the line is taken.
std::string firstItem(std::string_view line) {
  std::size_t start = line.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  if (line[0] == '"') {
    line.remove_prefix(1);
    return std::string(line.substr(0, line.find('"')));
  }
  return std::string(line.substr(0, line.find(',')));
}

std::string inputWholeLine(Console& console, std::string_view prompt) {
  printText(console, std::string(prompt) + "? ");
  std::string line = editLine(console);
  endLine(console);
  return line;
}

std::string inputLine(Console& console, std::string_view prompt) { return firstItem(inputWholeLine(console, prompt)); }

float inputNumber(Console& console, std::string_view prompt, Place where) {
  return textValue(inputWholeLine(console, prompt), where);
}

std::string inputTextLine(Console& console, std::string_view prompt) {
  printText(console, prompt);
  std::string line = editLine(console);
  endLine(console);
  return line;
}

int textLength(std::string_view text) { return static_cast<int>(text.size()); }

std::string leftText(std::string_view text, int count, Place where) {
  // A negative count would turn into a huge size in the cast and return the whole text. A count
  // beyond the end is cut to the text's length.
  if (count < 0) raiseError(ErrorNumber::IllegalFunctionCall, where);
  return std::string(text.substr(0, static_cast<std::size_t>(count)));
}

std::string midText(std::string_view text, int start, int count, Place where) {
  if (start < 1 || count < 0) raiseError(ErrorNumber::IllegalFunctionCall, where);
  // start counts from 1, so start 2 and count 3 of HELLO give ELL. This test comes first because
  // substr throws when its position lies past the end.
  if (static_cast<std::size_t>(start) > text.size()) return {};
  return std::string(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

}  // namespace mirto
