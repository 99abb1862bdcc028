// Pictures drawn straight into the screen model, for the tests of what the terminal is sent.
#pragma once

#include "console/console.h"

namespace mirto::testing {

inline Screen graphicsScreen() {
  Screen screen;
  screen.mode = DisplayMode::Graphics;
  return screen;
}

inline void horizontalLine(Screen& screen, int y, int fromX, int toX) {
  for (int x = fromX; x <= toX; ++x) screen.setPixel(x, y);
}

inline void verticalLine(Screen& screen, int x, int fromY, int toY) {
  for (int y = fromY; y <= toY; ++y) screen.setPixel(x, y);
}

}  // namespace mirto::testing
