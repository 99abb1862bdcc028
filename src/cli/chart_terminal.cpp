#include "cli/chart_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/set_files.h"
#include "console/terminal/charset.h"
#include "console/terminal/kitty_image.h"
#include "console/terminal/painter.h"
#include "console/terminal/posix_terminal.h"
#include "console/terminal/sixel_encoder.h"
#include "console/terminal/sixel_layout.h"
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

namespace {

// The window of standard output in cells and, where the terminal tells, in pixels.
WindowSize outputWindow() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return WindowSize{};
  return {size.ws_row, size.ws_col, size.ws_xpixel, size.ws_ypixel};
}

// The cell chart's 25 lines, or 24 (two rows without text drawn as one), and the row the cursor
// rests on below them.
constexpr int FEWEST_CELL_CHART_ROWS = SCREEN_ROWS;

std::string cellChart(const Screen& screen, const WindowSize& window, bool colour) {
  if (window.columns < SCREEN_COLUMNS || window.rows < FEWEST_CELL_CHART_ROWS) {
    throw CommandFailure("the chart in characters needs a window of " + std::to_string(SCREEN_COLUMNS) + "x" +
                         std::to_string(FEWEST_CELL_CHART_ROWS) + " cells; this one has " +
                         std::to_string(window.columns) + "x" + std::to_string(window.rows));
  }
  return cellChartLines(screen, terminalCharacterSet(terminalCodeset()), colour, window.rows - 1);
}

}  // namespace

void showChartOnTerminal(const std::vector<MeasurementSet>& sets, const ImageOptions& options) {
  if (const std::string why = whyNoCursorAddressing(); !why.empty()) {
    throw CommandFailure(why + "; name a picture file with -o FILE.png");
  }
  const bool colour = terminalColour(options);
  const Screen screen = chartScreen(sets, !colour, options.view);
  const WindowSize window = outputWindow();
  // A terminal that cannot be asked (no controlling terminal to read) gets sixel, as before.
  const auto replies = askTerminalForGraphics(REPLY_TIMEOUT_MS);
  const PixelSize picture = scrollingPictureSize(sixelArea(replies.value_or(GraphicsReplies{}), window), window,
                                                 options.across, options.down);
  // The cursor ends on the row below the picture, where the prompt then comes without scrolling it:
  // a sixel image leaves it on the image's last row, a kitty image on the row after it.
  if (!replies || replies->sixel) {
    writeOutput("-", encodeSixel(screen, picture.width, picture.height, GRAPHICS_HEIGHT, screenPalette(colour)) + "\n");
  } else if (replies->kitty) {
    writeOutput("-", encodeKitty(screen, picture.width, picture.height, GRAPHICS_HEIGHT, screenPalette(colour), true) +
                         "\r");
  } else {
    writeOutput("-", cellChart(screen, window, colour));
  }
}

}  // namespace mirto::cli
