/*
 * Plays queued key presses to the screen code that waits for them, keeping a copy of each screen
 * it was handed.
 */
#include "support/scripted_terminal.h"

namespace mirto::testing {

ScriptedTerminal& ScriptedTerminal::type(std::string_view text) {
  for (char c : text) keys_.push_back(Key::character(static_cast<std::uint8_t>(c)));
  return *this;
}

ScriptedTerminal& ScriptedTerminal::press(Key key) {
  keys_.push_back(key);
  return *this;
}

Key ScriptedTerminal::waitForKey(const Screen& screen) {
  ++waits_;
  frames_.push_back(screen);
  // Thrown after counting, so two keys and three waits leave three frames.
  if (keys_.empty()) throw ScriptExhausted{};
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void ScriptedTerminal::show(const Screen&) {}

bool ScriptedTerminal::takeBreak() {
  bool pending = breakPending_;
  breakPending_ = false;
  return pending;
}

}  // namespace mirto::testing
