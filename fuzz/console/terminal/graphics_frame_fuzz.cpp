// Whatever a terminal answers to the graphics query and whatever window size it reports, the
// first graphics frame comes out in bounded time and size, and painting the same screen again
// sends nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/graphics.h"
#include "console/headless_terminal.h"
#include "console/terminal/painter.h"
#include "support/fuzz_check.h"

namespace {

using namespace mirto;

// A picture with lines in every direction, drawn once.
const Screen& picture() {
  static const Screen screen = [] {
    HeadlessTerminal nobody;
    Console console{nobody};
    setScreenMode(console, DisplayMode::Graphics);
    drawLine(console, 0, 0, 639, 199);
    drawLine(console, 0, 199, 639, 0);
    drawLine(console, 100, 17, 622, 17);
    drawLine(console, 320, 0, 320, 199);
    moveCursor(console, 1, 31);
    printText(console, "Frequency Response");
    return console.screen;
  }();
  return screen;
}

int wordAt(const std::uint8_t* data) { return data[0] << 8 | data[1]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  // The window as TIOCGWINSZ gives it: four 16-bit numbers.
  WindowSize window{wordAt(data), wordAt(data + 2), wordAt(data + 4), wordAt(data + 6)};
  const std::string_view replies(reinterpret_cast<const char*>(data + 8), size - 8);
  Painter painter;
  painter.setWindow(window);
  const Screen& screen = picture();
  FUZZ_CHECK(painter.needsGraphicsQuery(screen));
  painter.setGraphicsReplies(parseGraphicsReplies(replies));
  FUZZ_CHECK(!painter.needsGraphicsQuery(screen));
  const std::string first = painter.paint(screen);
  FUZZ_CHECK(!first.empty());
  FUZZ_CHECK(painter.paint(screen).empty());
  return 0;
}
