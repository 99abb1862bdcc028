// A terminal with nobody at it, for the targets that drive the console without keys: every
// wait for a key is answered with Enter, nothing is shown.
#pragma once

#include "console/console.h"

namespace mirto {

class NoKeyboard : public Terminal {
 public:
  Key waitForKey(const Screen&) override { return Key::character(KEY_ENTER); }
  void show(const Screen&) override {}
  bool takeBreak() override { return false; }
};

}  // namespace mirto
