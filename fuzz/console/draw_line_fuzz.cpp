// drawLine with any four singles: no undefined behaviour, and within the 16-bit range exactly
// the on-screen pixels of the textbook incremental line between the rounded ends.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/console.h"
#include "console/graphics.h"
#include "console/headless_terminal.h"
#include "support/fuzz_check.h"

namespace {

using namespace mirto;

float singleAt(const std::uint8_t* data) {
  float value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

bool inShortRange(float v) {
  return std::isfinite(v) && std::nearbyint(v) >= -32768.0f && std::nearbyint(v) <= 32767.0f;
}

bool onScreen(long x, long y) { return x >= 0 && x < GRAPHICS_WIDTH && y >= 0 && y < GRAPHICS_HEIGHT; }

// The error-term walk from the end with the smaller x, a step of the minor coordinate where the
// true line passes halfway or beyond.
void referenceLine(Screen& screen, long x1, long y1, long x2, long y2) {
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const long dx = x2 - x1;
  const long dy = std::labs(y2 - y1);
  const long sy = y2 < y1 ? -1 : 1;
  long x = x1, y = y1, error = 0;
  const long steps = dx >= dy ? dx : dy;
  for (long i = 0; i <= steps; ++i) {
    if (onScreen(x, y)) screen.setPixel(static_cast<int>(x), static_cast<int>(y));
    if (dx >= dy) {
      ++x;
      error += 2 * dy;
      if (error >= dx) {
        y += sy;
        error -= 2 * dx;
      }
    } else {
      y += sy;
      error += 2 * dx;
      if (error >= dy) {
        ++x;
        error -= 2 * dy;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  const float x1 = singleAt(data), y1 = singleAt(data + 4), x2 = singleAt(data + 8), y2 = singleAt(data + 12);
  HeadlessTerminal nobody;
  Console console{nobody};
  setScreenMode(console, DisplayMode::Graphics);
  drawLine(console, x1, y1, x2, y2);
  if (inShortRange(x1) && inShortRange(y1) && inShortRange(x2) && inShortRange(y2)) {
    Screen expected = console.screen;
    expected.clearBitmap();
    referenceLine(expected, std::lrint(x1), std::lrint(y1), std::lrint(x2), std::lrint(y2));
    FUZZ_CHECK(expected.bitmap == console.screen.bitmap);
  }
  return 0;
}
