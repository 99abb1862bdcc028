// The real binary run as a script runs it: arguments, extra environment, standard input from
// /dev/null (or a file), standard output and error caught in pipes, and no controlling
// terminal, so that a test sees the same whether or not it was started from one.
#pragma once

#include <string>
#include <vector>

namespace mirto::testing {

struct CommandResult {
  // The exit status, 128 + the signal's number when a signal ended it, -1 when it did not end
  // within the time-out.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the mirto binary with `arguments` in the current directory; `environment` entries
// (NAME=value) are added to this process's. The locale is C.UTF-8 unless an entry names LANG,
// LC_ALL or LC_CTYPE; the machine's own locale variables are left out.
// `fileSizeLimit` (bytes, 0: none) is the RLIMIT_FSIZE of the program; `user` (a user number,
// -1: this process's) the user it runs as, which takes the superuser to change.
// A copy of the file at `path` that every user may read and run, for a test that runs the
// program as another user: the build folder may lie in a folder only its owner can enter (a
// clone under a private temporary folder). The copies go when the test process ends.
std::string reachableByEveryUser(const std::string& path);

CommandResult runBinary(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                        long fileSizeLimit = 0, int user = -1);

// runBinary with the file `input` as standard input.
CommandResult runBinaryReading(const std::string& input, const std::vector<std::string>& arguments);

}  // namespace mirto::testing
