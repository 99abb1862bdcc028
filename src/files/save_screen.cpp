#include "files/save_screen.h"

#include "console/number_format.h"

namespace mirto {

// Stand-in until the screen is built: says so and returns to the menu on any key.
void saveScreen(Console& console, const MeasurementSet&, DialogState&) {
  clearScreen(console);
  printText(console, "Not built yet. Press any key.");
  readKey(console);
}

}  // namespace mirto
