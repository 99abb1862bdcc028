// Stand-in until the graphics view is built.
#include "console/graphics_view.h"

namespace mirto {

std::string encodeSixel(const Screen&, int, int) { return {}; }

CellCharacters graphicsCells(const Screen&) {
  CellCharacters cells;
  for (auto& row : cells) row.fill(U' ');
  return cells;
}

}  // namespace mirto
