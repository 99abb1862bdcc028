#include "cli/chart_terminal.h"

#include <cstdlib>

#include "cli/set_files.h"
#include "console/terminal/charset.h"
#include "console/terminal/kitty_image.h"
#include "console/terminal/sixel_encoder.h"
#include "console/terminal/terminal_query.h"

namespace mirto::cli {

namespace {

// As long as the screens wait for a terminal that answers nothing, and a little more: the
// command waits once.
constexpr int REPLY_TIMEOUT_MS = 300;

}  // namespace

bool terminalColour(const ImageOptions& options) {
  const char* noColour = std::getenv("NO_COLOR");
  return options.colour && (noColour == nullptr || *noColour == '\0');
}

void showChartOnTerminal(const std::vector<MeasurementSet>& sets, const ImageOptions& options) {
  const bool colour = terminalColour(options);
  const Screen screen = chartScreen(sets, !colour, options.view);
  const int width = GRAPHICS_WIDTH * options.across, height = GRAPHICS_HEIGHT * options.down;
  // A terminal that cannot be asked (no controlling terminal to read) gets sixel, as before.
  const auto replies = askTerminalForGraphics(REPLY_TIMEOUT_MS);
  if (!replies || replies->sixel) {
    writeOutput("-", encodeSixel(screen, width, height, GRAPHICS_HEIGHT, screenPalette(colour)) + "\n");
  } else if (replies->kitty) {
    writeOutput("-", encodeKitty(screen, width, height, GRAPHICS_HEIGHT, screenPalette(colour), true) + "\n");
  } else {
    writeOutput("-", cellChartLines(screen, terminalCharacterSet(terminalCodeset()), colour));
  }
}

}  // namespace mirto::cli
