// A print scheduler of the test's own: a real cupsd on a local socket in a temporary
// directory, with one queue that writes every job's bytes unchanged to a file. Printing tests
// point the program at it through CUPS_SERVER and read back what the printer got.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace mirto::testing {

struct SchedulerOptions {
  bool withPrinter = true;  // a queue, made the default destination
  bool accepting = true;    // whether that queue accepts jobs
};

class CupsScheduler {
 public:
  // Starts cupsd and waits until it answers on its socket; see started() and whyNot().
  explicit CupsScheduler(SchedulerOptions options = {});
  // Stops cupsd and removes its directory.
  ~CupsScheduler();
  CupsScheduler(const CupsScheduler&) = delete;
  CupsScheduler& operator=(const CupsScheduler&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& whyNot() const { return whyNot_; }
  const std::string& socketPath() const { return socket_; }
  // "CUPS_SERVER=<socket>", for the program's environment.
  std::string serverVariable() const { return "CUPS_SERVER=" + socket_; }
  // Points this process's printing at the scheduler, as CUPS_SERVER does for the program.
  void useInThisProcess() const;

  // Waits until `jobs` jobs have ended and none is pending, then gives what the printer got;
  // nothing when that does not happen within `timeout`.
  std::optional<std::string> waitForPrintout(int jobs = 1,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The number of jobs that have ended (completed, cancelled or aborted).
  int endedJobs() const;

  // Stops cupsd early: the socket stays in place with nobody listening.
  void stop();

 private:
  void writeConfiguration(const SchedulerOptions& options);
  bool waitUntilAnswering(std::chrono::milliseconds timeout);

  std::string directory_;
  std::string socket_;
  std::string whyNot_;
  pid_t pid_ = -1;
};

// Points this process's printing at `socketPath` (which may have nobody listening).
void useSchedulerSocket(const std::string& socketPath);

}  // namespace mirto::testing
