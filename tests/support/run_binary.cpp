/*
 * Starts the program at MIRTO_BINARY in a child process and returns its output and how it ended.
 * Both entry points go through run, which opens two pipes and forks; execInChild prepares the
 * child and replaces it with the program, while the parent drains the pipes in collect and only
 * then reaps the child. The status stays -1 if a pipe or the fork fails. For another user, run
 * starts a copy from reachableByEveryUser, whose folder and table of copies last as long as the
 * process.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace mirto::testing {

namespace {

// Long enough for a slow machine; only a program that hangs reaches it.
constexpr auto TIME_OUT = std::chrono::seconds(20);

// Follows the shell's convention: exit code 3 gives 3, death by SIGKILL (9) gives 128 + 9 = 137.
int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

// The groups of `user` too, so that the program has nothing of this process's rights.
bool becomeUser(int user) {
  const passwd* account = ::getpwuid(static_cast<uid_t>(user));
  const gid_t group = account != nullptr ? account->pw_gid : static_cast<gid_t>(user);
  // The order matters: once setuid has given up the superuser's rights, the groups can no longer
  // be changed.
  return ::setgroups(0, nullptr) == 0 && ::setgid(group) == 0 && ::setuid(static_cast<uid_t>(user)) == 0;
}

[[noreturn]] void execInChild(std::vector<char*>& argv, std::vector<std::string>& environment, long fileSizeLimit,
                              int user, const char* input, int out, int err) {
  ::setsid();
  // Opened before the change of user, so the input file needs to be readable only by this
  // process's user.
  const int in = ::open(input, O_RDONLY);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  // The locale is the test's, never the machine's: UTF-8 unless the test names one.
  const bool localeGiven = std::any_of(environment.begin(), environment.end(), [](const std::string& entry) {
    return entry.starts_with("LANG=") || entry.starts_with("LC_ALL=") || entry.starts_with("LC_CTYPE=");
  });
  for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE"}) ::unsetenv(name);
  if (!localeGiven) ::setenv("LC_ALL", "C.UTF-8", 1);
  // putenv keeps the pointer instead of copying, so the loop takes references and the strings must
  // live until execv.
  for (auto& entry : environment) ::putenv(entry.data());
  if (fileSizeLimit > 0) {
    const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // 126 marks a failed change of user, 127 below a failed execv.
  if (user >= 0 && !becomeUser(user)) ::_exit(126);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Reads both pipes until both are closed or the deadline passes; false on the time-out.
bool collect(int out, int err, CommandResult& result) {
  const auto deadline = std::chrono::steady_clock::now() + TIME_OUT;
  // Both pipes are watched together: reading one to its end first could leave the child blocked on
  // the other once that is full.
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* targets[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    // The 100 ms limit brings the loop back to the deadline check even when the program writes
    // nothing.
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char block[65536];
      const ssize_t n = ::read(fds[i].fd, block, sizeof block);
      if (n > 0) {
        targets[i]->append(block, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so the closed pipe is no longer reported while the
        // other is read.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  return open == 0;
}

// A folder under the temporary folder that everyone may enter, removed at the end.
class SharedScratchFolder {
 public:
  SharedScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirto-shared-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    // mkdtemp creates the folder with mode 0700, which would keep other users out.
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
  }
  ~SharedScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  SharedScratchFolder(const SharedScratchFolder&) = delete;
  SharedScratchFolder& operator=(const SharedScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::string reachableByEveryUser(const std::string& path) {
  static SharedScratchFolder folder;
  static std::map<std::string, std::string> copies;
  if (folder.path().empty()) return path;
  // An empty entry means not copied yet; a failed copy leaves it empty, so the next call tries
  // again.
  auto& copy = copies[path];
  if (copy.empty()) {
    const std::filesystem::path target = folder.path() / std::filesystem::path(path).filename();
    std::error_code failed;
    std::filesystem::copy_file(path, target, std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) return path;
    std::filesystem::permissions(target, std::filesystem::perms(0755));
    copy = target.string();
  }
  return copy;
}

namespace {

CommandResult run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                  long fileSizeLimit, int user, const std::string& input) {
  CommandResult result;
  int out[2], err[2];
  // Close-on-exec drops the original pipe ends at execv; the descriptors made by dup2 do not
  // inherit the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }
  std::vector<std::string> argumentCopy{user >= 0 ? reachableByEveryUser(MIRTO_BINARY) : std::string(MIRTO_BINARY)};
  argumentCopy.insert(argumentCopy.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into argumentCopy, which must not change from here on.
  for (auto& argument : argumentCopy) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environmentCopy = environment;
  const pid_t child = ::fork();
  // Does not return in the child. The parent then closes its write ends, since collect sees no end
  // of file while one is open.
  if (child == 0) execInChild(argv, environmentCopy, fileSizeLimit, user, input.c_str(), out[1], err[1]);
  ::close(out[1]);
  ::close(err[1]);
  if (child < 0) {
    ::close(out[0]);
    ::close(err[0]);
    return result;
  }
  const bool ended = collect(out[0], err[0], result);
  // Must come before waitpid, which would otherwise wait for a program that hangs.
  if (!ended) ::kill(child, SIGKILL);
  int waitStatus = 0;
  ::waitpid(child, &waitStatus, 0);
  // After a time-out the status keeps its -1 rather than the 137 of our own SIGKILL.
  if (ended) result.status = statusOf(waitStatus);
  return result;
}

}  // namespace

CommandResult runBinary(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                        long fileSizeLimit, int user) {
  return run(arguments, environment, fileSizeLimit, user, "/dev/null");
}

CommandResult runBinaryReading(const std::string& input, const std::vector<std::string>& arguments) {
  return run(arguments, {}, 0, -1, input);
}

}  // namespace mirto::testing
