#include "cli/chart_terminal.h"

#include <cstdlib>

#include "cli/set_files.h"
#include "console/sixel_encoder.h"

namespace mirto::cli {

bool terminalColour(const ImageOptions& options) {
  const char* noColour = std::getenv("NO_COLOR");
  return options.colour && (noColour == nullptr || *noColour == '\0');
}

void showChartOnTerminal(const std::vector<MeasurementSet>& sets, const ImageOptions& options) {
  const bool colour = terminalColour(options);
  const Screen screen = sets.size() == 1 ? chartScreen(sets.front()) : chartScreen(sets, !colour);
  writeOutput("-", encodeSixel(screen, GRAPHICS_WIDTH * options.across, GRAPHICS_HEIGHT * options.down,
                               GRAPHICS_HEIGHT, screenPalette(colour)) +
                       "\n");
}

}  // namespace mirto::cli
