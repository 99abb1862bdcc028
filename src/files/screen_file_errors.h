// The one way the save and load screens deal with a failure of their files: what the user
// typed or the file system refused (a missing file, a full disk, a printer that does not
// answer) is shown like a fatal error, with its meaning below, but the program goes on at
// the main menu.
#pragma once

#include <algorithm>
#include <initializer_list>

#include "console/console.h"
#include "console/storage/files.h"
#include "model/measurement_set.h"

namespace mirto {

// Runs the screen's steps. A FatalError raised at one of `filePlaces` closes the file
// without keeping it, shows the message on the next line and its meaning on the line after,
// waits for a key and returns;
// any other error goes on up and ends the program.
template <typename Steps>
void runReportingFileErrors(Console& console, DialogState& dialog, std::initializer_list<Place> filePlaces,
                            Steps steps) {
  try {
    steps();
  } catch (const FatalError& error) {
    if (std::find(filePlaces.begin(), filePlaces.end(), error.place()) == filePlaces.end()) throw;
    discardFile(console);
    showRecoveredError(console, error);
    dialog.lastKey = readKey(console);
  }
}

}  // namespace mirto
