// A console with nobody at its keyboard, for the command line, the fuzz targets and the
// benchmarks: nothing is shown, and a wait for a key is answered with Ctrl+Break, so the first
// wait ends the program (ProgramEnd) as the user's Ctrl+Break would. Any ordinary key would
// answer a question for nobody (Enter confirms), and a screen that waits for another key would
// wait for ever.
#pragma once

#include "console/console.h"

namespace mirto {

class HeadlessTerminal : public Terminal {
 public:
  Key waitForKey(const Screen&) override { return Key::special(KeyName::Break); }
  void show(const Screen&) override {}
  bool takeBreak() override { return false; }
};

}  // namespace mirto
