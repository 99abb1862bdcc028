// The graphics screen as the terminal gets it where it shows no images: the characters of the
// cell view.
#include "console/terminal/graphics_view.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/glyphs.h"
#include "support/screen_drawing.h"

namespace mirto {
namespace {

using testing::graphicsScreen;
using testing::horizontalLine;
using testing::verticalLine;

// ---------------------------------------------------------------------------------------------
// The cell view

void writeCharacter(Screen& screen, int row, int column, std::uint8_t code) {
  screen.cells[row - 1][column - 1] = code;
  stampGlyph(screen, row, column, code);
}

TEST(CellView, WrittenCharacterShowsAsItsUnicodeCharacter) {
  const std::pair<std::uint8_t, char32_t> cases[] = {
      {'A', U'A'},  {'~', U'~'},  {'0', U'0'},  {0xC4, U'─'}, {0xB3, U'│'}, {0xDB, U'█'},
      {0x01, U'☺'}, {0x1F, U'▼'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0xE1, U'ß'}, {0xFE, U'■'},
  };
  Screen screen = graphicsScreen();
  for (auto [code, expected] : cases) {
    writeCharacter(screen, 5, 10, code);
    EXPECT_EQ(graphicsCells(screen)[4][9], expected) << "code " << int(code);
  }
}

TEST(CellView, BlankCellsAreBlanks) {
  CellCharacters cells = graphicsCells(graphicsScreen());
  for (const auto& row : cells) {
    for (char32_t c : row) ASSERT_EQ(c, U' ');
  }
}

// The first pixel of the cell at row 5, column 10 that the glyph of `code` leaves off.
std::pair<int, int> pixelOutsideGlyph(std::uint8_t code) {
  const auto& rows = glyphRows(code);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (!(rows[y] & (0x80 >> x))) return {72 + x, 32 + y};
    }
  }
  return {-1, -1};
}

TEST(CellView, CharacterCrossedByALineShowsItsPixelsInstead) {
  Screen screen = graphicsScreen();
  writeCharacter(screen, 5, 10, 'R');
  auto [x, y] = pixelOutsideGlyph('R');
  ASSERT_GE(x, 0);
  screen.setPixel(x, y);
  char32_t shown = graphicsCells(screen)[4][9];
  EXPECT_GE(shown, U'\u2801');
  EXPECT_LE(shown, U'\u28FF');
}

// Braille dots 1, 2, 3, 7 down the left half and 4, 5, 6, 8 down the right (U+2800 plus bits
// 0-2 and 6 on the left, 3-5 and 7 on the right); each dot stands for 4 pixels across and 2 down.
TEST(CellView, LoosePixelsShowAsBrailleDotsOfFourByTwoBlocks) {
  const struct {
    std::vector<std::pair<int, int>> pixels;  // within the cell
    char32_t expected;
  } cases[] = {
      {{{0, 0}}, U'\u2801'},
      {{{3, 1}}, U'\u2801'},
      {{{4, 0}}, U'\u2808'},
      {{{0, 2}}, U'\u2802'},
      {{{7, 3}}, U'\u2810'},
      {{{1, 4}}, U'\u2804'},
      {{{5, 5}}, U'\u2820'},
      {{{2, 6}}, U'\u2840'},
      {{{7, 7}}, U'\u2880'},
      {{{0, 0}, {7, 7}}, U'\u2881'},
      {{{0, 0}, {1, 0}, {2, 0}}, U'\u2801'},  // a short stroke is no grid line
  };
  for (const auto& c : cases) {
    Screen screen = graphicsScreen();
    for (auto [x, y] : c.pixels) screen.setPixel(8 * 9 + x, 8 * 4 + y);
    EXPECT_EQ(graphicsCells(screen)[4][9], c.expected)
        << "first pixel " << c.pixels[0].first << "," << c.pixels[0].second;
  }
  Screen full = graphicsScreen();
  for (int y = 32; y < 40; ++y) horizontalLine(full, y, 72, 79);
  EXPECT_EQ(graphicsCells(full)[4][9], U'\u28FF');
}

// The chart's frame and grid: vertical lines at 100, 145, 250, 295, 400 and 622 from row 17
// to 187, horizontal lines at rows 17, 34, 136 and 187 and the doubled 0 dB line on rows 101
// and 102, all from column 100 to 622. Cell (r, c) covers x 8(c-1)..8(c-1)+7, y
// 8(r-1)..8(r-1)+7; 295 is the last pixel column of cell 37, 400 the first of cell 51, and
// row 136 the first pixel row of cell row 18.
TEST(CellView, GridCellsShowAsBoxDrawingCharacters) {
  Screen screen = graphicsScreen();
  for (int x : {100, 145, 250, 295, 400, 622}) verticalLine(screen, x, 17, 187);
  for (int y : {17, 34, 101, 102, 136, 187}) horizontalLine(screen, y, 100, 622);
  const struct {
    int row, column;
    char32_t expected;
    const char* what;
  } cases[] = {
      {3, 13, U'┌', "top-left corner (100, 17)"},
      {3, 19, U'┬', "line at 145 leaving the top line"},
      {3, 40, U'─', "top line alone"},
      {3, 78, U'┐', "top-right corner (622, 17)"},
      {5, 13, U'├', "row 34 leaving the left frame"},
      {5, 19, U'┼', "row 34 crossing column 145"},
      {5, 78, U'┤', "row 34 ending at the right frame"},
      {8, 19, U'│', "column 145 alone"},
      {13, 13, U'┝', "doubled 0 dB line leaving the left frame"},
      {13, 19, U'┿', "doubled 0 dB line crossing column 145"},
      {13, 40, U'━', "doubled 0 dB line alone"},
      {13, 78, U'┥', "doubled 0 dB line ending at the right frame"},
      {24, 13, U'└', "bottom-left corner (100, 187)"},
      {24, 32, U'┴', "column 250 ending on the bottom line"},
      {24, 78, U'┘', "bottom-right corner (622, 187)"},
      {3, 37, U'┬', "line on the cell's right edge leaving the top line"},
      {3, 51, U'┬', "line on the cell's left edge leaving the top line"},
      {13, 51, U'┿', "doubled 0 dB line crossing a line on the cell's left edge"},
      {18, 19, U'┼', "line on the cell's top row crossing column 145"},
      {18, 51, U'┼', "lines on the cell's top row and left edge crossing"},
      {18, 13, U'├', "line on the cell's top row leaving the left frame"},
      {2, 13, U' ', "above the frame"},
      {25, 13, U' ', "below the frame"},
  };
  CellCharacters cells = graphicsCells(screen);
  for (const auto& c : cases) EXPECT_EQ(cells[c.row - 1][c.column - 1], c.expected) << c.what;
}

TEST(CellView, CornerOnACellEdgeStaysACorner) {
  Screen screen = graphicsScreen();
  verticalLine(screen, 472, 17, 60);  // the first pixel column of cell 60
  horizontalLine(screen, 17, 472, 520);
  EXPECT_EQ(graphicsCells(screen)[2][59], U'┌');
}

// A cell the curve passes keeps the curve's dots and drops the grid's: the grid line is broken
// there, not the curve. Its colour is that of the curve with the most pixels in the cell.
TEST(CellView, CellsTheCurvePassesShowTheCurvesDotsAlone) {
  Screen screen = graphicsScreen();
  horizontalLine(screen, 34, 100, 622);
  verticalLine(screen, 145, 17, 187);
  screen.pen.ink = curveInk(0);
  screen.setPixel(300, 36);  // just under row 34 in cell (5, 38): the right half of pixel rows 4 and 5, dot 6
  horizontalLine(screen, 33, 140, 143);  // over row 34 in cell (5, 18), the right half of pixel rows 0-1: dot 4
  screen.pen.ink = curveInk(2);
  screen.setPixel(137, 38);  // one pixel of a third curve in the same cell, dot 7: the first has more
  screen.setPixel(305, 38);
  screen.setPixel(306, 38);  // two in cell (5, 39), dot 7, where the third curve has all
  screen.pen.ink = PLAIN_INK;
  const CellCharacters plain = graphicsCells(screen), inked = graphicsCells(screen, true);
  struct Case {
    int row, column;
    char32_t expected, ink;
    const char* what;
  } cases[] = {
      {5, 38, U'\u2820', CURVE_INK, "the curve's dot alone, the grid line broken"},
      {5, 18, U'\u2848', CURVE_INK, "two curves in one cell: their dots, the first's colour"},
      {5, 39, U'\u2840', curveCellInk(2), "the third curve's cell"},
      {5, 40, U'─', GRID_INK, "the grid line beside it"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain[c.row - 1][c.column - 1], c.expected) << c.what;
    EXPECT_EQ(inked[c.row - 1][c.column - 1], c.expected | c.ink) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// The cell view in 24 rows

// Rows 11 and 12 (1-based) are the only neighbours without characters: they share row 11, its
// pixel rows each two of theirs (a pixel 5 rows into row 11 lands 2 rows in, one a row into row
// 12 lands 4 rows in); the rows below move up one, and the last row is blank.
TEST(CellViewIn24Rows, TwoRowsWithoutCharactersShareOneAndEveryOtherRowMovesUp) {
  Screen screen = graphicsScreen();
  for (int row = 1; row <= SCREEN_ROWS; ++row)
    if (row != 11 && row != 12) writeCharacter(screen, row, 40, 'A' + row);
  screen.setPixel(3, 10 * CELL_PIXELS + 5);
  screen.setPixel(9, 11 * CELL_PIXELS + 1);
  const CellCharacters whole = graphicsCells(screen);
  const CellCharacters shared = graphicsCellsInRows(screen, SCREEN_ROWS - 1);
  // Braille dots 2 and 3: the left column's second and third rows of dots.
  EXPECT_EQ(shared[10][0], U'\u2802');
  EXPECT_EQ(shared[10][1], U'\u2804');
  for (int r = 0; r < 10; ++r) EXPECT_EQ(shared[r], whole[r]) << "row " << r + 1;
  for (int r = 11; r + 1 < SCREEN_ROWS; ++r) EXPECT_EQ(shared[r], whole[r + 1]) << "row " << r + 2;
  for (char32_t c : shared[SCREEN_ROWS - 1]) EXPECT_EQ(c, U' ');
  EXPECT_EQ(graphicsCellsInRows(screen, SCREEN_ROWS), whole);
}

// Of several pairs without characters the one with the fewest pixels shares a row: a grid line
// in every row but 3 and 4 leaves those two.
TEST(CellViewIn24Rows, ThePairWithTheFewestPixelsIsTheOneShared) {
  Screen screen = graphicsScreen();
  for (int row = 1; row <= SCREEN_ROWS; ++row)
    if (row != 3 && row != 4) horizontalLine(screen, (row - 1) * CELL_PIXELS + 4, 0, GRAPHICS_WIDTH - 1);
  const CellCharacters whole = graphicsCells(screen);
  const CellCharacters shared = graphicsCellsInRows(screen, SCREEN_ROWS - 1);
  for (int r = 0; r < 2; ++r) EXPECT_EQ(shared[r], whole[r]);
  for (int r = 3; r + 1 < SCREEN_ROWS; ++r) EXPECT_EQ(shared[r], whole[r + 1]) << "row " << r + 2;
}

}  // namespace
}  // namespace mirto
