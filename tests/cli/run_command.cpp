/*
 * Runs the program in a child process and gathers what it writes until both its output pipes reach
 * end of file or the deadline passes. The arguments and environment are copied before the fork, so
 * the child only has to redirect, set its limits and user, and exec. The parent then drains both
 * pipes together, since a program blocked on one full pipe would not finish the other. Reaping the
 * child comes last and decides the status.
 */
#include "cli/run_command.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace mirto::testing {

namespace {

// Long enough for a slow machine; only a program that hangs reaches it.
constexpr auto TIME_OUT = std::chrono::seconds(20);

}  // namespace

CommandResult runMirto(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                       long fileSizeLimit, int user) {
  CommandResult result;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return result;
  std::vector<std::string> argumentCopy{MIRTO_BINARY};
  argumentCopy.insert(argumentCopy.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once the vector is complete, because growth would move the strings.
  for (auto& argument : argumentCopy) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environmentCopy = environment;
  const pid_t child = ::fork();
  if (child == 0) {
    int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // putenv keeps the pointer itself, so the strings must live until the exec.
    for (auto& entry : environmentCopy) ::putenv(entry.data());
    if (fileSizeLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (user >= 0) {
      const passwd* account = ::getpwuid(static_cast<uid_t>(user));
      const gid_t group = account != nullptr ? account->pw_gid : static_cast<gid_t>(user);
      // Groups go first: after setuid the process may no longer change them.
      if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(static_cast<uid_t>(user)) != 0) ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + TIME_OUT;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* targets[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    // Waking after 100 ms lets a silent program still meet the deadline.
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char block[65536];
      const ssize_t n = ::read(fds[i].fd, block, sizeof block);
      if (n > 0) {
        targets[i]->append(block, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll ignores a negative descriptor.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  if (open > 0) ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  // Death by a signal, such as SIGXFSZ at the size limit, leaves -1.
  if (open == 0 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace mirto::testing
