/*
 * Starts a program by its path, with no search of PATH, then blocks in wait4, which reaps it and
 * gives that child's own resource usage in the same call, so earlier children don't count in its
 * peak.
 */
#include "spawned.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mirto::bench {

Spawned spawnAndWait(const std::vector<std::string>& argv, bool quietOutput) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quietOutput) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  Spawned spawned;
  int status = 0;
  rusage usage{};
  if (!started || wait4(pid, &status, 0, &usage) != pid) return spawned;
  spawned.peakKilobytes = usage.ru_maxrss;
  // A process ended by a signal keeps the -1, though its peak memory is already filled in.
  if (WIFEXITED(status)) spawned.exitStatus = WEXITSTATUS(status);
  return spawned;
}

}  // namespace mirto::bench
