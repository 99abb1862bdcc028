#include "shell/run_program.h"

#include "console/error_report.h"
#include "console/terminal/posix_terminal.h"
#include "shell/main_menu.h"

namespace mirto {

namespace {

// The one place a fatal error ends up: its message on the screen, then the program's end.
// Returns the message, for standard error once the terminal is given back.
std::string endAfterFatalError(Console& console, const FatalError& error) {
  try {
    showFatalError(console, error);
    endProgram(console);
  } catch (const ProgramEnd&) {
  }
  return fatalErrorMessage(error);
}

}  // namespace

int runProgram() {
  std::string whyNot;
  auto terminal = PosixTerminal::open(whyNot);
  if (!terminal) {
    reportError(whyNot);
    return 2;
  }
  Console console(*terminal);
  Program program;
  int status = 0;
  std::string message;
  try {
    startUp(console, program);
    showMainMenu(console, program);
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const FatalError& error) {
    message = endAfterFatalError(console, error);
    status = 1;
  }
  terminal->show(console.screen);
  terminal->restore();
  if (!message.empty()) reportError(message);
  return status;
}

}  // namespace mirto
