// Stand-in until line drawing is built.
#include "console/graphics.h"

namespace mirto {

void drawLine(Console& console, float, float, float, float, Place where) {
  if (console.screen.mode != DisplayMode::Graphics) raiseError(5, where);
}

}  // namespace mirto
