// Start-up and the main menu: the program's single flow of control.
#pragma once

#include "console/console.h"
#include "model/measurement_set.h"

namespace mirto {

struct Program {
  MeasurementSet set;
  DialogState dialog;
};

// Resets the program state, frees row 25, clears the screen and fills the band mantissas.
void startUp(Console& console, Program& program);

// Shows the menu and dispatches; every screen returns here. Leaves only through endProgram
// (or an error that no screen handles).
[[noreturn]] void showMainMenu(Console& console, Program& program);

// Draws the menu and reads keys until one selects 1 to 6; returns that selection.
int readMenuSelection(Console& console, DialogState& dialog);

}  // namespace mirto
