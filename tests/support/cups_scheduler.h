// A print scheduler of the test's own: a real cupsd on a local socket in a temporary
// directory, with one queue that writes every job's bytes unchanged to a file. Printing tests
// point the program at it through CUPS_SERVER and read back what the printer got.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mirto::testing {

struct SchedulerOptions {
  bool withPrinter = true;   // a queue, made the default destination
  bool accepting = true;     // whether that queue accepts jobs
  bool textOnly = false;     // the queue takes plain text only (no PDF), as a driverless office printer
  bool secondQueue = false;  // a further queue, OTHER_QUEUE, that is not the default
};

inline constexpr const char* DEFAULT_QUEUE = "mirto-test";
inline constexpr const char* OTHER_QUEUE = "mirto-other";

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
  // The file the default queue writes every job's bytes to.
  std::string printoutPath() const { return directory_ + "/out"; }
  // "CUPS_SERVER=<socket>", for the program's environment.
  std::string serverVariable() const { return "CUPS_SERVER=" + socket_; }
  // Points this process's printing at the scheduler, as CUPS_SERVER does for the program.
  void useInThisProcess() const;

  // Waits until `jobs` jobs have ended and none is pending, then gives what the printer got;
  // nothing when that does not happen within `timeout`.
  std::optional<std::string> waitForPrintout(int jobs = 1,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The same for the queue `queue`.
  std::optional<std::string> waitForPrintoutOf(const std::string& queue, int jobs = 1,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The number of jobs that have ended (completed, cancelled or aborted).
  int endedJobs() const;
  // The document format of each job the default queue has had, oldest first.
  std::vector<std::string> jobFormats() const;

  // Runs one of the system's queue commands (cupsdisable, cupsreject, ...) with `arguments`
  // against this scheduler, as an administrator would; true when it succeeded.
  bool runQueueCommand(const std::string& command, const std::vector<std::string>& arguments) const;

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

// A scheduler that takes every connection and never answers: it accepts, holds the
// connection open and reads nothing.
class SilentScheduler {
 public:
  SilentScheduler();
  ~SilentScheduler();
  SilentScheduler(const SilentScheduler&) = delete;
  SilentScheduler& operator=(const SilentScheduler&) = delete;

  bool started() const { return listener_ >= 0; }
  const std::string& socketPath() const { return socket_; }
  std::string serverVariable() const { return "CUPS_SERVER=" + socket_; }
  // Waits until a client has connected: from then on it waits for an answer.
  bool waitForConnection(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  void acceptConnections();

  std::string directory_;
  std::string socket_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::atomic<int> connections_{0};
  std::vector<int> held_;
  std::thread acceptor_;
};

}  // namespace mirto::testing
