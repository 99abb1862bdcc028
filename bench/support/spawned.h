// A program run to its end as a script runs it, for the benchmarks that time whole commands.
#pragma once

#include <string>
#include <vector>

namespace mirto::bench {

struct Spawned {
  int exitStatus = -1;     // -1 where it did not start or did not exit by itself
  long peakKilobytes = 0;  // the maximum resident set of its process
};

// Runs argv[0] with its arguments, standard error to /dev/null, and with `quietOutput`
// standard output too.
Spawned spawnAndWait(const std::vector<std::string>& argv, bool quietOutput = false);

}  // namespace mirto::bench
