/*
 * Runs a real cupsd for one test: builds a configuration and PPDs in a fresh directory, forks the
 * daemon, and polls its socket until a connection succeeds. Queues write to files in that same
 * directory, and the wait functions poll the job counts over the socket before reading such a file
 * back. Shutdown has a fixed order, first the process and then its directory. The second class in
 * here needs no cupsd: a thread accepts connections on a socket and holds them open, until a byte
 * in a pipe tells it to finish.
 */
#include "support/cups_scheduler.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace mirto::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The queue's PPD: no driver, every raw, plain-text or PDF document passes through gziptoany,
// which leaves uncompressed bytes as they are. A queue without a PPD accepts jobs but never
// runs its device, so the PPD is needed for the file to receive anything.
constexpr const char* PASS_THROUGH_PPD = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PASSTHRU.PPD"
*Manufacturer: "Test"
*Product: "(Pass-through)"
*ModelName: "Pass-through"
*ShortNickName: "Pass-through"
*NickName: "Pass-through"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsVersion: 2.4
@FILTERS@*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4: ""
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
)PPD";

// Each entry gives the source type, a cost and the filter program. These lines take the place of
// the marker in the PPD above, so each must end with its own newline.
constexpr const char* ANY_DOCUMENT_FILTERS =
    "*cupsFilter: \"application/vnd.cups-raw 0 gziptoany\"\n*cupsFilter: \"text/plain 0 gziptoany\"\n"
    "*cupsFilter: \"application/pdf 0 gziptoany\"\n";
constexpr const char* TEXT_ONLY_FILTERS = "*cupsFilter: \"text/plain 0 gziptoany\"\n";

// Both queues take their PPD from here, so textOnly changes what either of them accepts.
std::string passThroughPpd(bool textOnly) {
  std::string ppd = PASS_THROUGH_PPD;
  // The 9 is the length of the marker. The marker has to be present in the template, because
  // replace throws std::out_of_range when find gives npos.
  ppd.replace(ppd.find("@FILTERS@"), 9, textOnly ? TEXT_ONLY_FILTERS : ANY_DOCUMENT_FILTERS);
  return ppd;
}

// A Unix socket in a fresh directory under the temporary directory (or /tmp when that path
// would not fit a socket address); empty when no directory can be made.
std::string makeSocketDirectory() {
  fs::path base = fs::temp_directory_path();
  // A socket address has room for only a short path, 108 bytes on Linux, so a base longer than 68
  // characters is given up for /tmp. The 40 bytes kept back cover "/mirto-cups.XXXXXX" (18), the
  // longest socket name "/silent.sock" (12) and the closing null.
  if (base.string().size() > sizeof(sockaddr_un::sun_path) - 40) base = "/tmp";
  std::string pattern = (base / "mirto-cups.XXXXXX").string();
  // mkdtemp replaces the six X's in place, so afterwards the pattern holds the real directory
  // name.
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The scheduler program: on the search path, else where Debian installs it.
std::string findCupsd() {
  std::vector<std::string> places;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream entries(path);
    for (std::string entry; std::getline(entries, entry, ':');) places.push_back(entry);
  }
  // These come after the search path, so a cupsd found through PATH wins. They are needed because
  // an ordinary user's PATH often lacks the sbin folders.
  for (const char* system : {"/usr/sbin", "/usr/local/sbin", "/sbin"}) places.emplace_back(system);
  for (const auto& place : places) {
    fs::path candidate = fs::path(place) / "cupsd";
    // An empty PATH entry, as in "/bin::/usr/bin", is skipped rather than taken as the current
    // directory.
    if (!place.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A successful connect proves that somebody listens; nothing is sent. A socket file left behind by
// a stopped scheduler refuses the connection and gives false.
bool socketAnswers(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the last byte is never written, so the path stays
  // null-terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answers;
}

// A count of -1 means unknown: the connection or the query failed. Callers that wait for zero
// active jobs therefore do not mistake a failure for an idle queue.
struct JobCounts {
  int active = -1;
  int ended = -1;
};

JobCounts countJobs(const std::string& socketPath, const char* queue) {
  JobCounts counts;
  // The attempt to connect is limited to 2000 ms, so one poll does not hang on a scheduler that is
  // still starting.
  http_t* http =
      httpConnect2(socketPath.c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
  if (http == nullptr) return counts;
  cups_job_t* jobs = nullptr;
  // The 0 asks for the jobs of all users. Active jobs are asked for first: a job that finishes
  // between the two requests is then counted in both, and a waiter simply polls again.
  counts.active = cupsGetJobs2(http, &jobs, queue, 0, CUPS_WHICHJOBS_ACTIVE);
  // A failed query gives -1, which must not reach cupsFreeJobs as a number of entries.
  cupsFreeJobs(counts.active < 0 ? 0 : counts.active, jobs);
  jobs = nullptr;
  counts.ended = cupsGetJobs2(http, &jobs, queue, 0, CUPS_WHICHJOBS_COMPLETED);
  cupsFreeJobs(counts.ended < 0 ? 0 : counts.ended, jobs);
  httpClose(http);
  return counts;
}

}  // namespace

// Changes the environment of the whole process, and so also of children started later. LPDEST and
// PRINTER are removed because either could name another default destination than the scheduler's
// own.
void useSchedulerSocket(const std::string& socketPath) {
  ::setenv("CUPS_SERVER", socketPath.c_str(), 1);
  ::unsetenv("LPDEST");
  ::unsetenv("PRINTER");
  cupsSetServer(nullptr);  // forget the server read before, so that CUPS_SERVER counts again
}

// Failures do not throw: they leave pid_ at -1 and a reason in whyNot_, so a test has to ask
// started() before it uses the scheduler.
CupsScheduler::CupsScheduler(SchedulerOptions options) {
  std::string cupsd = findCupsd();
  if (cupsd.empty()) {
    whyNot_ = "no cupsd installed";
    return;
  }
  directory_ = makeSocketDirectory();
  if (directory_.empty()) {
    whyNot_ = "no temporary directory";
    return;
  }
  socket_ = directory_ + "/cups.sock";
  // Needs directory_ and socket_ set, and must come before the fork, since cupsd reads these files
  // as it starts.
  writeConfiguration(options);

  // Both paths are built before the fork, so the child has nothing left to do but redirect its
  // streams and exec.
  const std::string conf = directory_ + "/cupsd.conf";
  const std::string files = directory_ + "/cups-files.conf";
  pid_t child = ::fork();
  // With -f cupsd stays in the foreground, so the forked process is the daemon itself and pid_ can
  // be used to signal and reap it. If exec fails, the child ends with 127 and waitUntilAnswering
  // notices the exit.
  if (child == 0) {
    int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    ::execl(cupsd.c_str(), "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (child < 0) {
    whyNot_ = "fork failed";
    return;
  }
  // Stored before the wait, because waitUntilAnswering and stop both work on pid_.
  pid_ = child;
  if (!waitUntilAnswering(15s)) {
    // The daemon's own log gives the reason, cut to 2000 characters. It is read here because the
    // destructor removes it along with the directory.
    std::ifstream log(directory_ + "/log/error_log");
    std::stringstream text;
    text << log.rdbuf();
    // After a timeout this ends a cupsd that is still running; after an early exit pid_ is already
    // -1 and the call does nothing.
    stop();
    whyNot_ = "cupsd did not start: " + text.str().substr(0, 2000);
  }
}

CupsScheduler::~CupsScheduler() {
  // The process has to be gone before its directory is removed, or it could still be writing files
  // there.
  stop();
  if (!directory_.empty()) {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
}

void CupsScheduler::writeConfiguration(const SchedulerOptions& options) {
  const fs::path root = directory_;
  for (const char* sub : {"ppd", "spool", "spool/tmp", "cache", "state", "log"}) fs::create_directories(root / sub);
  // The filters run as the scheduler's unprivileged user; they must reach the spool and the
  // file the queue writes.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  // PreserveJobHistory keeps ended jobs listed, and the ended counts and jobFormats depend on
  // that. The open policy and the absence of authentication let the queue commands run without a
  // password.
  writeFile(root / "cupsd.conf",
            "Listen " + socket_ +
                "\n"
                "LogLevel warn\n"
                "Browsing No\n"
                "DefaultAuthType None\n"
                "WebInterface No\n"
                "PreserveJobHistory Yes\n"
                "DefaultPolicy open\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy open>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n");
  // Spool, cache, state and logs all stay inside the temporary directory, apart from any system
  // scheduler. FileDevice has to be on because both queues below print to a file: URI, which cupsd
  // otherwise refuses.
  writeFile(root / "cups-files.conf", "ServerRoot " + directory_ +
                                          "\n"
                                          "RequestRoot " +
                                          directory_ +
                                          "/spool\n"
                                          "TempDir " +
                                          directory_ +
                                          "/spool/tmp\n"
                                          "CacheDir " +
                                          directory_ +
                                          "/cache\n"
                                          "StateDir " +
                                          directory_ +
                                          "/state\n"
                                          "ErrorLog " +
                                          directory_ +
                                          "/log/error_log\n"
                                          "AccessLog " +
                                          directory_ +
                                          "/log/access_log\n"
                                          "PageLog " +
                                          directory_ +
                                          "/log/page_log\n"
                                          "FileDevice Yes\n"
                                          "SystemGroup root\n");
  std::string printers;
  if (options.withPrinter) {
    // cupsd finds a queue's PPD by name, so the file must be called after the queue.
    writeFile(root / "ppd" / (std::string(DEFAULT_QUEUE) + ".ppd"), passThroughPpd(options.textOnly));
    printers += "<DefaultPrinter " + std::string(DEFAULT_QUEUE) +
                ">\n"
                "Info Test printer\n"
                "DeviceURI file://" +
                directory_ +
                "/out\n"
                "State Idle\n"
                "Accepting " +
                (options.accepting ? "Yes" : "No") +
                "\n"
                "Shared No\n"
                "</DefaultPrinter>\n";
  }
  // This queue is a plain Printer entry, so it does not become the default, and it accepts jobs
  // whatever options.accepting says. Its output path is built again in waitForPrintoutOf, and the
  // two must agree.
  if (options.secondQueue) {
    writeFile(root / "ppd" / (std::string(OTHER_QUEUE) + ".ppd"), passThroughPpd(options.textOnly));
    printers += "<Printer " + std::string(OTHER_QUEUE) +
                ">\n"
                "Info Other test printer\n"
                "DeviceURI file://" +
                directory_ + "/out-" + OTHER_QUEUE +
                "\n"
                "State Idle\n"
                "Accepting Yes\n"
                "Shared No\n"
                "</Printer>\n";
  }
  // With neither queue asked for, no printers.conf is written and the scheduler runs without
  // destinations.
  if (!printers.empty()) writeFile(root / "printers.conf", printers);
}

bool CupsScheduler::waitUntilAnswering(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (socketAnswers(socket_)) return true;
    int status = 0;
    // The child has exited and is now reaped. Its number may be given to another process, so pid_
    // is cleared to keep stop from signalling it.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  // On a timeout the child is still running and pid_ still set; the caller has to stop it.
  return false;
}

void CupsScheduler::useInThisProcess() const { useSchedulerSocket(socket_); }

// Counts the default queue only, and gives -1 when the scheduler cannot be asked.
int CupsScheduler::endedJobs() const { return countJobs(socket_, DEFAULT_QUEUE).ended; }

std::vector<std::string> CupsScheduler::jobFormats() const {
  std::vector<std::string> formats;
  http_t* http = httpConnect2(socket_.c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
  if (http == nullptr) return formats;
  cups_job_t* jobs = nullptr;
  int count = cupsGetJobs2(http, &jobs, DEFAULT_QUEUE, 0, CUPS_WHICHJOBS_ALL);
  // Walks the list from its end to its start; a count of -1 skips the loop. A job without a format
  // adds an empty string, so the result keeps one entry per job.
  for (int i = count - 1; i >= 0; --i) formats.emplace_back(jobs[i].format ? jobs[i].format : "");
  cupsFreeJobs(count < 0 ? 0 : count, jobs);
  httpClose(http);
  return formats;
}

std::optional<std::string> CupsScheduler::waitForPrintout(int jobs, std::chrono::milliseconds timeout) {
  return waitForPrintoutOf(DEFAULT_QUEUE, jobs, timeout);
}

std::optional<std::string> CupsScheduler::waitForPrintoutOf(const std::string& queue, int jobs,
                                                            std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string out = queue == DEFAULT_QUEUE ? printoutPath() : directory_ + "/out-" + queue;
  while (std::chrono::steady_clock::now() < deadline) {
    JobCounts counts = countJobs(socket_, queue.c_str());
    // Both halves are needed. Before a job arrives the queue is idle too, so active == 0 alone
    // would return early; with jobs = 2, one ended job and none active keeps waiting. Cancelled
    // and aborted jobs count as ended.
    if (counts.active == 0 && counts.ended >= jobs) {
      // If the queue never wrote its file, the result is an empty string, which differs from the
      // nullopt of a timeout.
      std::ifstream in(out, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      return bytes.str();
    }
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

bool CupsScheduler::runQueueCommand(const std::string& command, const std::vector<std::string>& arguments) const {
  // The -h option comes before the caller's arguments, so that the command talks to this socket
  // and not to the system's scheduler.
  std::vector<std::string> words{command, "-h", socket_};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv borrows the strings' buffers, so words must not change or go away before the exec.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    ::execvp(argv[0], argv.data());
    // Where the search path lacks the administrator's folder.
    ::execv(("/usr/sbin/" + command).c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  // Only a normal exit with status 0 is success; a command that could not be run ends with 127 and
  // gives false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void CupsScheduler::stop() {
  // Makes a second call harmless, such as the destructor's after an early stop. It also keeps -1
  // away from kill, where it would address every process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + 10s;
  int status = 0;
  // waitpid gives 0 while the child still runs; both a reaped child and an error end the loop.
  // After ten seconds SIGKILL follows, and the blocking wait then collects the child.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  // From here on started() is false.
  pid_ = -1;
}

// Each early return leaves listener_ at -1, so started() is false; the destructor copes with
// whatever was opened up to then.
SilentScheduler::SilentScheduler() {
  directory_ = makeSocketDirectory();
  if (directory_.empty() || ::pipe2(stopPipe_, O_CLOEXEC) != 0) return;
  socket_ = directory_ + "/silent.sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return;
  }
  // Set only once bind and listen have succeeded, and before the thread starts, since the thread
  // reads it.
  listener_ = fd;
  acceptor_ = std::thread([this] { acceptConnections(); });
}

void SilentScheduler::acceptConnections() {
  for (;;) {
    // Waits without a time limit on the listener and on the stop pipe together, so the destructor
    // can wake a thread that has no client.
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listener, so waiting clients cannot delay the end.
    if (fds[1].revents != 0) return;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Kept open so the client sees a live connection rather than an end of file. Only this thread
    // touches held_ until it is joined; connections_ is atomic because waitForConnection reads it
    // from another thread.
    held_.push_back(client);
    ++connections_;
  }
}

bool SilentScheduler::waitForConnection(std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (connections_ == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

SilentScheduler::~SilentScheduler() {
  // The byte ends the thread's poll, and the join must come before any close, as the thread still
  // uses these descriptors. Without a running thread there is nothing to wake.
  if (acceptor_.joinable()) {
    (void)!::write(stopPipe_[1], "x", 1);
    acceptor_.join();
  }
  for (int fd : held_) ::close(fd);
  for (int fd : {listener_, stopPipe_[0], stopPipe_[1]}) {
    // Descriptors that the constructor never opened are still -1.
    if (fd >= 0) ::close(fd);
  }
  if (!directory_.empty()) {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
}

}  // namespace mirto::testing
