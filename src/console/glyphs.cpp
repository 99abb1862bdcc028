#include "console/glyphs.h"

namespace mirto {

// Stand-in until the real character set is drawn: every glyph blank.
const std::array<std::uint8_t, 8>& glyphRows(std::uint8_t) {
  static const std::array<std::uint8_t, 8> blank{};
  return blank;
}

void stampGlyph(Screen& screen, int row, int column, std::uint8_t code) {
  const auto& rows = glyphRows(code);
  for (int i = 0; i < CELL_PIXELS; ++i) {
    screen.bitmap[((row - 1) * CELL_PIXELS + i) * BITMAP_ROW_BYTES + (column - 1)] = rows[i];
  }
}

}  // namespace mirto
