// The line editor against a model of its line and its echo. At every wait for a key the screen
// must show the model's line from where editing started, blanks where characters were rubbed
// out, the rest of the screen as it was, and the cursor right after the line.
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/line_input.h"
#include "support/fuzz_check.h"

namespace {

using namespace mirto;

constexpr std::uint8_t UNTOUCHED = '#';
constexpr std::size_t MAX_KEYS = 1000;

// Keys from the fuzzer's bytes: most are characters, a few bytes stand for keys without one.
Key keyOf(std::uint8_t byte) {
  switch (byte) {
    case 0xF0: return Key::special(KeyName::Left);
    case 0xF1: return Key::special(KeyName::Right);
    case 0xF2: return Key::special(KeyName::Up);
    case 0xF3: return Key::special(KeyName::F1);
    case 0xF4: return Key::special(KeyName::Unknown);
    case 0xF5: return Key::special(KeyName::Delete);
    default: return Key::character(byte);
  }
}

struct EditorModel {
  int startRow, startColumn;
  std::string line;
  std::size_t longest = 0;  // cells the echo has reached

  void apply(const Key& key) {
    const bool character = key.name == KeyName::Character;
    if (key.name == KeyName::Left || (character && key.code == KEY_BACKSPACE)) {
      if (!line.empty()) line.pop_back();
    } else if (character && key.code == KEY_ESCAPE) {
      line.clear();
    } else if (character && key.code >= 32 && key.code != 0x7F && line.size() < MAX_LINE_LENGTH) {
      // Codes of the upper half are characters too: é arrives as CP437's 0x82.
      line += static_cast<char>(key.code);
      if (line.size() > longest) longest = line.size();
    }
  }

  // The cell of the i-th character (0-based), as row and column.
  std::pair<int, int> cellOf(long i) const {
    const long index = static_cast<long>(startRow - 1) * SCREEN_COLUMNS + (startColumn - 1) + i;
    return {static_cast<int>(index / SCREEN_COLUMNS) + 1, static_cast<int>(index % SCREEN_COLUMNS) + 1};
  }

  std::uint8_t expectedCell(long index) const {
    if (index >= 0 && static_cast<std::size_t>(index) < line.size())
      return static_cast<std::uint8_t>(line[static_cast<std::size_t>(index)]);
    if (index >= 0 && static_cast<std::size_t>(index) < longest) return ' ';
    return UNTOUCHED;
  }

  // While editing: the echo's cells, the one after them and the cursor. Once the line has
  // ended: every cell.
  void check(const Screen& screen, bool wholeScreen = false) const {
    const long start = static_cast<long>(startRow - 1) * SCREEN_COLUMNS + startColumn - 1;
    const long from = wholeScreen ? -start : 0;
    const long to = wholeScreen ? SCREEN_ROWS * SCREEN_COLUMNS - start : static_cast<long>(longest) + 1;
    for (long index = from; index < to; ++index) {
      const auto [row, column] = cellOf(index);
      FUZZ_CHECK(screen.cell(row, column) == expectedCell(index));
    }
    if (wholeScreen) return;
    const auto [row, column] = cellOf(static_cast<long>(line.size()));
    FUZZ_CHECK(screen.row == row && screen.column == column);
    FUZZ_CHECK(screen.cursorVisible);
  }
};

class ModelCheckingKeyboard : public Terminal {
 public:
  ModelCheckingKeyboard(EditorModel& model, std::vector<Key> keys) : model_(model), keys_(std::move(keys)) {}

  Key waitForKey(const Screen& screen) override {
    model_.check(screen);
    if (next_ == keys_.size()) return Key::character(KEY_ENTER);
    const Key key = keys_[next_++];
    model_.apply(key);
    return key;
  }
  void show(const Screen&) override {}
  bool takeBreak() override { return false; }

 private:
  EditorModel& model_;
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Rows 1 to 20: the longest line ends above row 25, so no row scrolls.
  EditorModel model{data[0] % 20 + 1, data[1] % SCREEN_COLUMNS + 1, {}, 0};
  std::vector<Key> keys;
  for (std::size_t i = 2; i < size; ++i) {
    const Key key = keyOf(data[i]);
    if (key == Key::character(KEY_ENTER) || keys.size() == MAX_KEYS) break;
    keys.push_back(key);
  }
  ModelCheckingKeyboard keyboard(model, keys);
  Console console{keyboard};
  setScreenMode(console, DisplayMode::Text);
  for (auto& row : console.screen.cells) row.fill(UNTOUCHED);
  moveCursor(console, model.startRow, model.startColumn);
  const std::string typed = editLine(console);
  FUZZ_CHECK(typed == model.line);
  model.check(console.screen, true);
  FUZZ_CHECK(!console.screen.cursorVisible);
  return 0;
}
