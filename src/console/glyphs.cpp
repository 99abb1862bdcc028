#include "console/glyphs.h"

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
    screen.bitmap[((row - 1) * CELL_PIXELS + i) * BITMAP_ROW_BYTES + (column - 1)] = rows[i];
  }
}

}  // namespace mirto
