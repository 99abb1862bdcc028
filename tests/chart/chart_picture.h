// The chart's picture as the layout defines it, pixel for pixel, to hold the drawn screen
// against: the grid columns and rows, and the texts written into cells.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/glyphs.h"

namespace mirto::testing {

// The columns of the 40 frequency lines that land on the screen (decade 3 from 40 kHz on
// lies at 640 and beyond).
inline const std::vector<int> GRID_COLUMNS = {
    100, 145, 172, 190, 205, 217, 227, 235, 243, 250,  // 10 Hz to 100 Hz
    295, 322, 340, 355, 367, 377, 385, 393, 400,       // to 1 kHz
    445, 472, 490, 505, 517, 527, 535, 543, 550,       // to 10 kHz
    595, 622,                                          // 20 and 30 kHz
};
// Whole decibels from +5 to -5, and the second row of the 0 dB line.
inline const std::vector<int> GRID_ROWS = {17, 34, 51, 68, 85, 101, 102, 119, 136, 153, 170, 187};

struct CellText {
  int row;
  int column;
  std::string text;
};

// The labels and caption: the same on every chart.
inline std::vector<CellText> labelTexts() {
  std::vector<CellText> texts = {
      {25, 18, "10           100               1,000              10,000"},
      {5, 10, "+4"},
      {7, 10, "+3"},
      {9, 10, "+2"},
      {11, 10, "+1"},
      {13, 10, "+0"},
      {16, 10, "-1"},
      {18, 10, "-2"},
      {20, 10, "-3"},
      {22, 10, "-4"},
  };
  const std::pair<int, const char*> caption[] = {{6, "R"},  {7, "e"},  {8, "s"},  {9, "p"},  {10, "o"}, {11, "n"},
                                                 {12, "c"}, {13, "e"}, {15, "i"}, {16, "n"}, {18, "d"}, {19, "B"}};
  for (auto [row, letter] : caption) texts.push_back({row, 8, letter});
  return texts;
}

inline bool onGrid(int x, int y, const std::vector<int>& rows = GRID_ROWS) {
  const bool inColumns = y >= 17 && y <= 187;
  const bool inRows = x >= 100 && x <= 622;
  for (int c : GRID_COLUMNS)
    if (inColumns && x == c) return true;
  for (int r : rows)
    if (inRows && y == r) return true;
  return false;
}

// The grid (its decibel lines on `rows`) with the given texts over it.
class ChartPicture {
 public:
  explicit ChartPicture(const std::vector<CellText>& texts, const std::vector<int>& gridRows = GRID_ROWS) {
    for (int y = 0; y < GRAPHICS_HEIGHT; ++y)
      for (int x = 0; x < GRAPHICS_WIDTH; ++x)
        if (onGrid(x, y, gridRows)) pixels_.insert({x, y});
    for (const auto& t : texts) {
      for (std::size_t i = 0; i < t.text.size(); ++i) {
        const int left = (t.column - 1 + static_cast<int>(i)) * CELL_PIXELS;
        const int top = (t.row - 1) * CELL_PIXELS;
        const auto& rows = glyphRows(static_cast<std::uint8_t>(t.text[i]));
        for (int dy = 0; dy < CELL_PIXELS; ++dy)
          for (int dx = 0; dx < CELL_PIXELS; ++dx) {
            const bool on = ((rows[dy] << dx) & 0x80) != 0;
            if (on) {
              pixels_.insert({left + dx, top + dy});
            } else {
              pixels_.erase({left + dx, top + dy});
            }
          }
      }
    }
  }

  bool pixel(int x, int y) const { return pixels_.count({x, y}) != 0; }

 private:
  std::set<std::pair<int, int>> pixels_;
};

// The pixels where `screen` and `picture` differ, as «(x,y)» texts, the first few only.
inline std::string differences(const Screen& screen, const ChartPicture& picture) {
  std::string out;
  int count = 0;
  for (int y = 0; y < GRAPHICS_HEIGHT; ++y)
    for (int x = 0; x < GRAPHICS_WIDTH; ++x)
      if (screen.pixel(x, y) != picture.pixel(x, y) && ++count <= 20)
        out += "(" + std::to_string(x) + "," + std::to_string(y) + (screen.pixel(x, y) ? " on) " : " off) ");
  if (count > 20) out += "... " + std::to_string(count) + " in all";
  return out;
}

}  // namespace mirto::testing
