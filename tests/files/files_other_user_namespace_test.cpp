// The rule about another user's links in a shared sticky folder, held also on an account of its
// own: the superuser's test of it runs in a user namespace made for it, whose superuser is this
// account and whose second user is one more id, which the superuser may pick freely and any
// other account takes from its subordinate ids (/etc/subuid) through newuidmap.
#include <pwd.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace mirto::testing {
namespace {

// The second user as the namespace sees it: the id of an account every system has (daemon), so
// that the program, started as that user, finds its group in /etc/passwd.
constexpr unsigned INNER_SECOND = 1;
// The second user outside, where the superuser makes the namespace: an id no account holds.
constexpr unsigned FREE_ID = 2'147'000'000;

struct OuterIds {
  unsigned user, group, secondUser, secondGroup;
};

// The first subordinate id of this account in /etc/subuid or /etc/subgid.
std::optional<unsigned> subordinateId(const char* file, unsigned id) {
  const passwd* account = ::getpwuid(::getuid());
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string owner, start, count;
    if (!std::getline(fields, owner, ':') || !std::getline(fields, start, ':') || !std::getline(fields, count))
      continue;
    if (owner == std::to_string(id) || (account != nullptr && owner == account->pw_name)) return std::stoul(start);
  }
  return std::nullopt;
}

std::optional<OuterIds> outerIds() {
  const unsigned user = ::getuid(), group = ::getgid();
  if (user == 0) return OuterIds{user, group, FREE_ID, FREE_ID};
  const auto secondUser = subordinateId("/etc/subuid", user), secondGroup = subordinateId("/etc/subgid", user);
  if (!secondUser || !secondGroup) return std::nullopt;
  return OuterIds{user, group, *secondUser, *secondGroup};
}

bool written(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

// `child`'s maps: the superuser writes them; another account has newuidmap write them.
bool mapIds(pid_t child, const OuterIds& ids) {
  const std::string proc = "/proc/" + std::to_string(child);
  const auto line = [](unsigned inner, unsigned outer) {
    return std::to_string(inner) + " " + std::to_string(outer) + " 1\n";
  };
  if (::getuid() == 0) {
    return written(proc + "/uid_map", line(0, ids.user) + line(INNER_SECOND, ids.secondUser)) &&
           written(proc + "/gid_map", line(0, ids.group) + line(INNER_SECOND, ids.secondGroup));
  }
  const auto run = [&](const char* tool, unsigned outer, unsigned second) {
    const std::string command = std::string(tool) + " " + std::to_string(child) + " 0 " + std::to_string(outer) +
                                " 1 " + std::to_string(INNER_SECOND) + " " + std::to_string(second) + " 1";
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  };
  return run("newuidmap", ids.user, ids.secondUser) && run("newgidmap", ids.group, ids.secondGroup);
}

[[noreturn]] void runRootTestInNewNamespace(int ready, int go, int output) {
  char byte = 0;
  if (::unshare(CLONE_NEWUSER) != 0) ::_exit(125);
  if (::write(ready, &byte, 1) != 1 || ::read(go, &byte, 1) != 1) ::_exit(125);
  if (::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0) ::_exit(125);
  ::setenv("MIRTO_NAMESPACE_SECOND_USER", std::to_string(INNER_SECOND).c_str(), 1);
  ::dup2(output, STDOUT_FILENO);
  ::dup2(output, STDERR_FILENO);
  ::execl(ROOT_TEST, ROOT_TEST, "--gtest_filter=OtherUsersLinks.*", static_cast<char*>(nullptr));
  ::_exit(127);
}

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

TEST(OtherUsersLinksInAUserNamespace, AreRefusedAsForTheSuperuser) {
  const std::optional<OuterIds> ids = outerIds();
  if (!ids) GTEST_SKIP() << "this account has no subordinate ids (/etc/subuid, /etc/subgid) for a second user";
  int ready[2], go[2], output[2];
  ASSERT_EQ(::pipe(ready) | ::pipe(go) | ::pipe(output), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]), ::close(go[1]), ::close(output[0]);
    runRootTestInNewNamespace(ready[1], go[0], output[1]);
  }
  ::close(ready[1]), ::close(go[0]), ::close(output[1]);
  char byte = 0;
  const bool unshared = ::read(ready[0], &byte, 1) == 1;
  const bool mapped = unshared && mapIds(child, *ids);
  if (mapped) (void)!::write(go[1], &byte, 1);
  ::close(go[1]);
  const std::string text = readAll(output[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]), ::close(output[0]);
  if (!unshared) GTEST_SKIP() << "no user namespace can be made here (unshare CLONE_NEWUSER failed)";
  if (!mapped) GTEST_SKIP() << "the namespace's ids cannot be mapped here (newuidmap and newgidmap, package uidmap)";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << text;
  EXPECT_EQ(text.find("SKIPPED"), std::string::npos) << text;
}

}  // namespace
}  // namespace mirto::testing
