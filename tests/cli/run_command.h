// The real binary run as a script runs it: arguments, extra environment, standard input from
// /dev/null, standard output and error caught in pipes.
#pragma once

#include <string>
#include <vector>

namespace mirto::testing {

struct CommandResult {
  int status = -1;  // the exit status; -1 when it did not end within the time-out
  std::string out;
  std::string err;
};

// Runs the mirto binary with `arguments` in the current directory; `environment` entries
// (NAME=value) are added to this process's.
// `fileSizeLimit` (bytes, 0: none) is the RLIMIT_FSIZE of the program; `user` (a user number,
// -1: this process's) the user it runs as, which takes the superuser to change.
CommandResult runMirto(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                       long fileSizeLimit = 0, int user = -1);

}  // namespace mirto::testing
