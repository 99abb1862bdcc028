/*
 * Copies glyphs from a constant table into the bitmap, where the character view later recognises
 * them by comparing against the same table.
 */
#include "console/glyphs.h"

#include <algorithm>

namespace mirto {

namespace {

// All 256 CP437 codes, from the public-domain 8x8 VGA console font (scripts/make-glyphs.py).
constexpr std::array<std::array<std::uint8_t, 8>, 256> GLYPHS{{
#include "console/glyph_table.inc"
}};

}  // namespace

const std::array<std::uint8_t, 8>& glyphRows(std::uint8_t code) { return GLYPHS[code]; }

void stampGlyph(Screen& screen, int row, int column, std::uint8_t code) {
  const auto& rows = glyphRows(code);
  for (int i = 0; i < CELL_PIXELS; ++i) {
    // Rows and columns count from 1: row 2 covers pixel rows 8 to 15.
    const int y = (row - 1) * CELL_PIXELS + i;
    screen.bitmap[y * BITMAP_ROW_BYTES + (column - 1)] = rows[i];
    auto* inks = &screen.inks[static_cast<std::size_t>(y) * GRAPHICS_WIDTH + (column - 1) * CELL_PIXELS];
    // Unlit pixels are reset too; leftover curve ink would make the cell read as a curve.
    std::fill(inks, inks + CELL_PIXELS, PLAIN_INK);
  }
}

}  // namespace mirto
