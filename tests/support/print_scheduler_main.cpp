// A print scheduler of one's own for a script, the same the printing tests start: it prints
// its socket and the file its default queue writes, one a line, then reads commands from
// standard input: "stop" stops the scheduler with its socket left in place and answers
// "stopped"; the end of the input removes everything.
#include <iostream>
#include <string>

#include "support/cups_scheduler.h"

int main() {
  mirto::testing::CupsScheduler scheduler;
  if (!scheduler.started()) {
    std::cerr << "print-scheduler: " << scheduler.whyNot() << "\n";
    return 1;
  }
  std::cout << scheduler.socketPath() << "\n" << scheduler.printoutPath() << std::endl;
  for (std::string command; std::getline(std::cin, command);) {
    if (command == "stop") {
      scheduler.stop();
      std::cout << "stopped" << std::endl;
    }
  }
  return 0;
}
