// The handlers of the signals that end the program restore the terminal, then run one clean-up
// that another part of the console registered (the file services: the named temporary file of
// an unfinished save). It runs inside a signal handler, so it must be async-signal-safe.
#pragma once

namespace mirto {

using SignalCleanUp = void (*)() noexcept;

// Replaces the clean-up registered before; null for none.
void registerSignalCleanUp(SignalCleanUp cleanUp) noexcept;

// Runs the clean-up registered, if any; from the terminal's signal handlers.
void runSignalCleanUp() noexcept;

}  // namespace mirto
