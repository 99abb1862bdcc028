/*
 * Runs a private PulseAudio daemon in a scratch folder, so that a test neither hears nor disturbs
 * the user's own sound server. The constructor writes the configuration, forks the daemon and
 * polls its socket until a connection succeeds; where it gives up, it leaves the reason in
 * failure_. From then on the socket path ties the parts together: the daemon listens on it, and
 * clients, pactl among them, find it through clientEnvironment(). The destructor ends and reaps
 * the daemon before it removes the folder.
 */
#include "pulse_loopback.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace mirto::testing {

namespace {

// Connecting is the test, because a socket file can exist with nobody listening on it.
bool answers(const std::string& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the array holds keeps the last zero of the initialisation as the
  // terminator.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// execv does not search PATH, so the full path is found here, before the fork, where a missing
// program can still be reported. An empty result means not found.
std::string programOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string tailOf(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

}  // namespace

PulseLoopback::PulseLoopback(const std::vector<std::string>& modules, const std::string& settings) {
  const std::string pulseaudio = programOnPath("pulseaudio");
  if (pulseaudio.empty()) {
    failure_ = "pulseaudio is not installed (Debian package pulseaudio)";
    return;
  }
  // mkdtemp replaces the six X in place, so afterwards the pattern is the folder's real path.
  // scratch_ takes it only on success; while it is empty the destructor removes nothing.
  std::string pattern = (std::filesystem::temp_directory_path() / "mirto-pulse-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    failure_ = "no scratch folder";
    return;
  }
  scratch_ = pattern;
  for (const char* folder : {"/home", "/run", "/state"}) std::filesystem::create_directory(scratch_ + folder);
  std::ofstream(scratch_ + "/home/.asoundrc") << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
  std::filesystem::create_directories(scratch_ + "/home/.config/pulse");
  std::ofstream(scratch_ + "/home/.config/pulse/daemon.conf") << settings;
  socket_ = scratch_ + "/run/native";
  // The length must leave room for the terminating zero: where sun_path has 108 bytes, as on
  // Linux, 107 characters still fit.
  if (socket_.size() >= sizeof(sockaddr_un::sun_path)) {
    failure_ = "the scratch folder's path is too long for a socket: " + socket_;
    return;
  }
  const std::string log = scratch_ + "/pulseaudio.log";
  // Without daemonizing, the daemon stays the direct child whose id fork returned, so waitpid and
  // signals reach it. -n skips the default startup script, leaving just the modules named here,
  // and the negative idle time keeps the daemon running while no client is connected.
  std::vector<std::string>
      arguments{pulseaudio,
                "-n",
                "--daemonize=no",
                "--exit-idle-time=-1",
                "--enable-memfd=no",
                "--use-pid-file=no",
                "-L",
                "module-null-sink sink_name=loop rate=48000 channels=1 format=float32le norewinds=1",
                "-L",
                "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1"};
  // Added after the sink, so these modules can refer to it by its name, loop.
  for (const std::string& module : modules) {
    arguments.push_back("-L");
    arguments.push_back(module);
  }
  const std::vector<std::string> environment{"HOME=" + scratch_ + "/home", "XDG_RUNTIME_DIR=" + scratch_ + "/run",
                                             "PULSE_RUNTIME_PATH=" + scratch_ + "/run",
                                             "PULSE_STATE_PATH=" + scratch_ + "/state"};
  daemon_ = fork();
  if (daemon_ == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    // putenv keeps the pointer, not a copy, so the strings must live until execv.
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // _exit leaves out the exit handlers and buffered output that the child inherited from the
    // test program.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!answers(socket_)) {
    int status = 0;
    // This call also reaps the daemon, after which its id may be given to another process. Setting
    // -1 keeps the destructor from signalling that one.
    if (waitpid(daemon_, &status, WNOHANG) == daemon_) {
      daemon_ = -1;
      failure_ = "pulseaudio ended at its start: " + tailOf(log);
      return;
    }
    // daemon_ keeps its id here, so the destructor still ends the silent process.
    if (std::chrono::steady_clock::now() > deadline) {
      failure_ = "pulseaudio did not answer within 20 s: " + tailOf(log);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

PulseLoopback::~PulseLoopback() {
  if (daemon_ > 0) {
    // A test may have stopped the daemon, or killed it.
    kill(daemon_, SIGTERM);
    // A stopped process acts on SIGTERM only once it is continued.
    kill(daemon_, SIGCONT);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Zero means still running. The id, or -1 if the test has already reaped it, ends the loop.
    while (waitpid(daemon_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(daemon_, SIGKILL);
        waitpid(daemon_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (!scratch_.empty()) {
    // With an error code remove_all reports file system errors without throwing, which in a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
}

// Returns 127 if pactl is not found or cannot be executed, and 128 if it did not exit by itself,
// as after a signal.
int PulseLoopback::control(const std::vector<std::string>& arguments) const {
  const std::string pactl = programOnPath("pactl");
  if (pactl.empty()) return 127;
  const pid_t child = fork();
  if (child == 0) {
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    std::vector<std::string> environment = clientEnvironment();
    for (std::string& entry : environment) putenv(entry.data());
    std::vector<char*> argv{const_cast<char*>(pactl.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::vector<std::string> PulseLoopback::clientEnvironment() const {
  // The sound system's plugins, which ALSA loads and unloads again, leave allocations that a
  // sanitized build would report at the program's end as its own.
  return {"HOME=" + scratch_ + "/home", "XDG_RUNTIME_DIR=" + scratch_ + "/run", "ASAN_OPTIONS=detect_leaks=0",
          "PULSE_SERVER=unix:" + socket_};
}

}  // namespace mirto::testing
