// The keyboard of a screen test: a script of key presses, typed in order. The only stand-in
// in the tests, since no person sits at the keyboard; everything else is the real console.
#pragma once

#include <deque>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace mirto::testing {

// Thrown when a screen asks for a key after the script has run out.
struct ScriptExhausted {};

class ScriptedTerminal : public Terminal {
 public:
  ScriptedTerminal() = default;

  // Each character of `text` as one key press ("\r" for Enter, "\x1b" for Escape).
  ScriptedTerminal& type(std::string_view text);
  ScriptedTerminal& press(Key key);
  ScriptedTerminal& enter() { return press(Key::character(KEY_ENTER)); }
  // A line typed and ended with Enter.
  ScriptedTerminal& line(std::string_view text) { return type(text).enter(); }
  // Ctrl+Break, noticed at the next print or key wait.
  ScriptedTerminal& breakNow() {
    breakPending_ = true;
    return *this;
  }

  Key waitForKey(const Screen& screen) override;
  void show(const Screen& screen) override;
  bool takeBreak() override;

  bool exhausted() const { return keys_.empty(); }
  // The screen as it stood at every wait for a key, so that a test can see what was shown
  // while each key was asked for.
  const std::vector<Screen>& frames() const { return frames_; }
  void forgetFrames() { frames_.clear(); }
  // How often the program waited for a key.
  int waits() const { return waits_; }

 private:
  std::deque<Key> keys_;
  std::vector<Screen> frames_;
  bool breakPending_ = false;
  int waits_ = 0;
};

}  // namespace mirto::testing
