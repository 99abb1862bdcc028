/*
 * Keeps one clean-up function in a single slot, for signal handlers to run.
 */
#include "console/signal_clean_up.h"

namespace mirto {

namespace {

SignalCleanUp volatile registeredCleanUp = nullptr;

}  // namespace

void registerSignalCleanUp(SignalCleanUp cleanUp) noexcept { registeredCleanUp = cleanUp; }

void runSignalCleanUp() noexcept {
  // Read once, so the test and the call use the same pointer.
  if (SignalCleanUp cleanUp = registeredCleanUp) cleanUp();
}

}  // namespace mirto
