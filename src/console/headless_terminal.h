// A console with nobody at its keyboard: nothing is shown, no key ever comes.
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
