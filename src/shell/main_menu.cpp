/*
 * Resets the program, then alternates between the menu and the selected screen, all working on the
 * one Program passed by reference. startUp has to run first, because it fills the mantissas that
 * place the chart's points.
 */
#include "shell/main_menu.h"

#include "chart/response_chart.h"
#include "console/number_format.h"
#include "entry/data_entry_screen.h"
#include "files/load_screen.h"
#include "files/save_screen.h"

namespace mirto {

void startUp(Console& console, Program& program) {
  // This also zeroes the mantissas, so the fill has to come after it.
  program = Program{};
  setKeyLegend(console, false);
  clearScreen(console);
  fillBandMantissas(program.set);
}

namespace {

void drawMenu(Console& console) {
  clearScreen(console);
  setScreenMode(console, DisplayMode::Text);
  printAt(console, 1, 27, "Frequency Response Plotting");
  printAt(console, 3, 13, "1 . . . . Enter New Data");
  printAt(console, 4, 13, "2 . . . . Save Data");
  printAt(console, 5, 13, "3 . . . . Load Data");
  printAt(console, 6, 13, "4 . . . . Plot Data");
  printAt(console, 7, 13, "5 . . . . Program Setup");
  printAt(console, 8, 13, "6 . . . . Exit to MS/DOS");
}

}  // namespace

int readMenuSelection(Console& console, DialogState& dialog) {
  drawMenu(console);
  for (;;) {
    printAt(console, 12, 13, "Enter Selection");
    dialog.lastKey = readKey(console);
    float selection = textValue(dialog.lastKey);
    // The range is tested before the cast, so 0 or 7 is refused. A refused key repeats only the
    // prompt, not the whole menu.
    if (selection >= 1 && selection <= 6) return static_cast<int>(selection);
  }
}

void showMainMenu(Console& console, Program& program) {
  // The loop has no exit of its own: endProgram throws ProgramEnd, which runProgram catches before
  // it restores the terminal.
  for (;;) {
    switch (readMenuSelection(console, program.dialog)) {
      case 1: dataEntryScreen(console, program.set); break;
      case 2: saveScreen(console, program.set, program.dialog); break;
      case 3: loadScreen(console, program.set, program.dialog); break;
      case 4: showResponseChart(console, program.set, program.dialog); break;
      default: endProgram(console);
    }
    // Back at the menu, "4" is the likely next key: the chart is painted while the menu waits.
    prepareResponseChart(console, program.set);
  }
}

}  // namespace mirto
