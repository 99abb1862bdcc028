#include "entry/data_entry_screen.h"

#include "console/number_format.h"

namespace mirto {

// Stand-in until the screen is built: says so and returns to the menu on any key.
void dataEntryScreen(Console& console, MeasurementSet&) {
  clearScreen(console);
  printText(console, "Not built yet. Press any key.");
  readKey(console);
}

}  // namespace mirto
