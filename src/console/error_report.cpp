#include "console/error_report.h"

#include "console/cp437.h"

#include <cstdio>
#include <string>

namespace mirto {

void reportError(std::string_view message) {
  // The message may hold a file's name or a piece of a file: shown so that none of it acts on
  // the terminal.
  std::string line = "mirto: " + shownText(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void reportWarning(std::string_view message) { reportError("warning: " + std::string(message)); }

}  // namespace mirto
