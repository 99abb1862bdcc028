// What the terminal shows for the graphics screen where it shows no images: a character for
// every cell.
#pragma once

#include <array>
#include <vector>

#include "console/console.h"

namespace mirto {

using CellCharacters = std::array<std::array<char32_t, SCREEN_COLUMNS>, SCREEN_ROWS>;

// Ink marks on a cell's character (above Unicode's range): the grid dim, each curve bright in
// a colour of its own.
inline constexpr int CELL_INK_SHIFT = 24;
inline constexpr char32_t GRID_INK = 1u << CELL_INK_SHIFT;
constexpr char32_t curveCellInk(int curve) { return static_cast<char32_t>(2 + curve) << CELL_INK_SHIFT; }
inline constexpr char32_t CURVE_INK = curveCellInk(0);
inline constexpr char32_t INK_MASK = 0xFFu << CELL_INK_SHIFT;

// The Unicode character that stands for each cell: the character written into it while its
// pixels still show that glyph; else a box-drawing character when the pixels are exactly one
// horizontal and/or one vertical line running to the cell's edges (the chart's grid); else
// the braille pattern of its pixels, a dot for each 4x2 block with a pixel set. A cell a curve
// passes shows the curve's pixels alone: the grid line is broken there, not the curve.
// With `ink`, grid cells carry GRID_INK and curve cells the ink of the curve with the most
// pixels in the cell.
CellCharacters graphicsCells(const Screen& screen, bool ink = false);

// The cell view in a window of `rows` text rows, one short of 25 or more: where it is short, the
// two adjacent rows with no characters written and the fewest pixels share one row of cells,
// each of its pixel rows two of the bitmap's, so that every pixel row is drawn in the rows there
// are; the rows below move up one and the last row stays blank.
CellCharacters graphicsCellsInRows(const Screen& screen, int rows, bool ink = false);

// The cell view in a window with room for `factor` times 80x25 cells: each model cell takes
// factor x factor cells; braille of factor times the resolution each way, grid lines through
// the cells they cross, a written character in the top-left cell of its block.
struct ScaledCells {
  int factor = 1, rows = 0, columns = 0;
  std::vector<char32_t> cells;
  char32_t at(int row0, int column0) const { return cells[static_cast<std::size_t>(row0) * columns + column0]; }
  bool operator==(const ScaledCells&) const = default;
};
ScaledCells scaledGraphicsCells(const Screen& screen, int factor, bool ink = false);

}  // namespace mirto
