// The 8x8 character set of the graphics screen.
#pragma once

#include <array>
#include <cstdint>

#include "console/console.h"

namespace mirto {

// The eight pixel rows of the glyph of CP437 code `code`, top row first, leftmost pixel in
// the high bit.
const std::array<std::uint8_t, 8>& glyphRows(std::uint8_t code);

// Replaces the 64 pixels of the cell at (row, column) with the glyph of `code`, in the plain ink.
void stampGlyph(Screen& screen, int row, int column, std::uint8_t code);

}  // namespace mirto
