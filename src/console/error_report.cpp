#include "console/error_report.h"

#include <cstdio>
#include <string>

namespace mirto {

void reportError(std::string_view message) {
  std::string line = "mirto: ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void reportWarning(std::string_view message) { reportError("warning: " + std::string(message)); }

}  // namespace mirto
