// The real binary against files that fight back: a file size limit, files and devices that
// never end a line, a FIFO that never answers, and a kill in the middle of a save.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "files/file_fixtures.h"
#include "support/pty_session.h"
#include "support/run_binary.h"
#include "support/screen_rows.h"

namespace mirto::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A data file of another run: the header, a title, the 13 bands and 15 text lines.
std::string startFile() {
  std::string file = "[MIRTODATA]   03-14-1989    09:05:30\r\nKept title\r\n";
  for (int band = 1; band <= 13; ++band) {
    std::string mantissa = std::to_string(band);
    file.append(" ")
        .append(mantissa)
        .append(" ")
        .append(blanks(12 - static_cast<int>(mantissa.size())))
        .append(" 1.5 \r\n");
  }
  for (int line = 1; line <= 15; ++line) file.append("text ").append(std::to_string(line)).append("\r\n");
  return file;
}

std::size_t lineEnds(const std::string& bytes) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++count;
  return count;
}

std::string withoutFirstLine(const std::string& bytes) {
  return bytes.substr(std::min(bytes.find("\r\n"), bytes.size()));
}

std::vector<std::string> namesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class HostileFilesEndToEnd : public ::testing::Test {
 protected:
  std::unique_ptr<PtySession> session;

  void start(PtyOptions options = {}) {
    session = std::make_unique<PtySession>(std::move(options));
    waitForMenu();
  }

  fs::path file(const char* name) const { return fs::path(session->workingDirectory()) / name; }

  void waitForMenu() {
    ASSERT_TRUE(session->waitForText(1, 27, "Frequency Response Plotting")) << session->row(1);
    ASSERT_TRUE(session->waitForText(12, 13, "Enter Selection"));
  }

  // Up to the confirmation, which `confirm` answers.
  void saveUpToConfirmation(std::string_view typeKey, std::string_view name) {
    session->send("2");
    ASSERT_TRUE(session->waitForText(6, 1, "Enter Output File Type")) << session->row(1);
    session->send(typeKey);
    ASSERT_TRUE(session->waitForText(3, 1, "Enter File Name with Extension :? "));
    session->send(std::string(name) + "\r");
    ASSERT_TRUE(session->waitForText(10, 1, "Is this information Correct (Y/N)"));
  }

  void save(std::string_view typeKey, std::string_view name) {
    saveUpToConfirmation(typeKey, name);
    session->send("y");
    waitForMenu();
  }

  void load(std::string_view name) {
    session->send("3");
    ASSERT_TRUE(session->waitForText(6, 1, "Enter File to Load ? ")) << session->row(6);
    session->send(std::string(name) + "\r");
  }

  bool screenShows(std::string_view text) {
    return session->waitForScreen([&](PtySession& s) {
      for (int r = 1; r <= 25; ++r) {
        if (s.row(r).find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

  // Ctrl+C ends the program as at any prompt: status 0, the terminal as it was.
  void expectCtrlCEndsTheProgram() {
    session->send("\x03");
    EXPECT_EQ(session->waitForExit(), 0);
    EXPECT_FALSE(session->altScreen());
    EXPECT_EQ(session->termiosAfterExit(), session->termiosAtStart());
  }
};

TEST_F(HostileFilesEndToEnd, AFileSizeLimitIsError61AndTheSetIsKept) {
  PtyOptions options;
  options.command = {"prlimit", "--fsize=100:unlimited", mirtoBinary()};
  start(options);
  writeBytes(file("start.dat"), startFile());
  load("start.dat");
  ASSERT_TRUE(session->waitForText(8, 1, "Time of Test :09:05:30"));
  session->send(" ");
  waitForMenu();

  for (const char* type : {"P", "T"}) {
    saveUpToConfirmation(type, "new.dat");
    session->send("y");
    ASSERT_TRUE(screenShows("Error 61  at pgm-ctr:")) << type << "\n" << session->row(9);
    session->send(" ");
    waitForMenu();
    EXPECT_EQ(namesIn(session->workingDirectory()), std::vector<std::string>{"start.dat"}) << type;
  }

  rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};  // the soft limit up to the hard one
  ASSERT_EQ(::prlimit(session->pid(), RLIMIT_FSIZE, &unlimited, nullptr), 0);
  save("P", "new.dat");
  session->send("6");
  EXPECT_EQ(session->waitForExit(), 0);
  EXPECT_EQ(session->termiosAfterExit(), session->termiosAtStart());
  EXPECT_EQ(withoutFirstLine(readBytes(file("new.dat"))), withoutFirstLine(startFile()));
  EXPECT_EQ(namesIn(session->workingDirectory()), (std::vector<std::string>{"new.dat", "start.dat"}));
}

// A FIFO that always has a writer: the test holds it open for reading and writing.
class HeldFifo {
 public:
  explicit HeldFifo(const fs::path& path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
    descriptor_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    EXPECT_GE(descriptor_, 0);
  }
  ~HeldFifo() {
    stop_ = true;
    if (feeder_.joinable()) feeder_.join();
    ::close(descriptor_);
  }
  // Writes `chunk` again and again, for as long as the FIFO lives.
  void feedForever(std::string chunk) {
    feeder_ = std::thread([this, chunk = std::move(chunk)] {
      while (!stop_) {
        if (::write(descriptor_, chunk.data(), chunk.size()) < 0) std::this_thread::sleep_for(1ms);
      }
    });
  }
  void write(std::string_view bytes) {
    EXPECT_EQ(::write(descriptor_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Whether everything written has been read.
  bool drained() const {
    int waiting = -1;
    return ::ioctl(descriptor_, FIONREAD, &waiting) == 0 && waiting == 0;
  }

 private:
  int descriptor_ = -1;
  std::atomic<bool> stop_{false};
  std::thread feeder_;
};

TEST_F(HostileFilesEndToEnd, SomethingThatNeverEndsALineIsAnsweredAndCtrlCStillEnds) {
  start();
  HeldFifo letters(file("letters.dat"));
  letters.feedForever(std::string(4096, 'y'));
  HeldFifo zeros(file("zeros.dat"));
  zeros.feedForever(std::string(4096, '\0'));

  for (const char* name : {"letters.dat", "zeros.dat", "/dev/zero"}) {
    load(name);
    ASSERT_TRUE(session->waitForText(7, 1, std::string(name) + " is not a MIRTO Data file.")) << session->row(7);
    session->send("k");
    ASSERT_TRUE(session->waitForScreen([](PtySession& s) {
      return s.text(6, 1, 21) == "Enter File to Load ? " && s.cursor() == std::pair{6, 22};
    })) << session->row(6);
    session->send("\r");  // an empty name: error 64, then the menu
    ASSERT_TRUE(screenShows("Error 64 "));
    session->send(" ");
    waitForMenu();
  }
  load("/dev/zero");
  ASSERT_TRUE(session->waitForText(7, 1, "/dev/zero is not a MIRTO Data file."));
  expectCtrlCEndsTheProgram();
}

TEST_F(HostileFilesEndToEnd, CtrlCWhileAFifoKeepsTheLoadWaitingEndsTheProgram) {
  start();
  HeldFifo quiet(file("quiet.dat"));
  quiet.write("[MIRTO");
  load("quiet.dat");
  // Once the program has taken what there was, it waits in its read for more.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!quiet.drained() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(quiet.drained());
  expectCtrlCEndsTheProgram();
}

TEST_F(HostileFilesEndToEnd, NamesAreTakenAsTheFileSystemWouldIgnoringBlanksAtTheEndAndCase) {
  PtyOptions options;
  options.environment = {"LC_ALL=C.UTF-8"};
  start(options);
  writeBytes(file("start.dat"), startFile());
  writeBytes(file("\xC3\xA9t\xC3\xA9.dat"), startFile());  // "été.dat"
  fs::create_directory(file("Sub"));

  save("P", "RUN1.DAT , old");
  save("p", "sub/mine.dat  ");
  EXPECT_EQ(namesIn(session->workingDirectory()),
            (std::vector<std::string>{"RUN1.DAT", "Sub", "start.dat", "\xC3\xA9t\xC3\xA9.dat"}));
  EXPECT_EQ(namesIn(file("Sub")), std::vector<std::string>{"mine.dat"});

  // The listing shows the name as the user knows it.
  session->send("3");
  ASSERT_TRUE(session->waitForText(6, 1, "Enter File to Load ? ")) << session->row(6);
  EXPECT_EQ(session->text(3, 1, 72), "RUN1    .DAT      start   .dat      \u00E9t\u00E9     .dat      " + blanks(18));
  session->send("SUB/MINE.DAT\r");
  ASSERT_TRUE(session->waitForText(8, 1, "Time of Test :")) << session->row(8);
  session->send(" ");
  waitForMenu();
  session->send("6");
  EXPECT_EQ(session->waitForExit(), 0);
}

bool isHiddenTemporary(const std::string& name) { return name.rfind(".mirto-save-", 0) == 0; }

// Each run saves over the same file and is killed at a moment of its save. The old file or
// the whole new one is there after every kill. A kill in the instant between naming the new
// file and renaming it over the old one (two system calls) may leave that hidden name, which
// the next save removes; at the end nothing but the file is left.
TEST_F(HostileFilesEndToEnd, AKillDuringASaveLeavesTheOldFileOrTheNewOneAndNothingElse) {
  constexpr int RUNS = 100;
  TempDirectory shared;
  const std::string directory = shared.path().string();
  const std::string former = startFile();
  writeBytes(shared.path() / "run.dat", former);
  int keptOld = 0, gotNew = 0, leftInTheInstant = 0;
  auto runOnce = [&](std::chrono::microseconds killAfter, bool kill) {
    PtyOptions options;
    options.workingDirectory = directory;
    options.environment = {std::string("LD_PRELOAD=") + SLOW_WRITES_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0"};
    start(options);
    saveUpToConfirmation("P", "RUN.DAT");
    session->send("y");
    if (!kill) {
      waitForMenu();
      session->send("6");
      EXPECT_EQ(session->waitForExit(), 0);
      return;
    }
    std::this_thread::sleep_for(killAfter);
    ::kill(session->pid(), SIGKILL);
    EXPECT_EQ(session->waitForExit(), 128 + SIGKILL);
  };
  for (int run = 0; run < RUNS; ++run) {
    // The moments spread over the save and a little beyond it.
    runOnce(std::chrono::microseconds(run * 900), true);
    std::string now = readBytes(shared.path() / "run.dat");
    if (now == former) {
      ++keptOld;
    } else {
      ++gotNew;
      EXPECT_EQ(now.rfind("[MIRTODATA]", 0), 0u) << "run " << run;
      EXPECT_EQ(lineEnds(now), lineEnds(former)) << "run " << run;
      EXPECT_EQ(now.substr(now.size() - 2), "\r\n") << "run " << run;
    }
    std::vector<std::string> names = namesIn(directory);
    std::string ownPrefix = ".mirto-save-" + std::to_string(session->pid()) + "-";
    int own = 0;
    for (const std::string& name : names) {
      if (name.rfind(ownPrefix, 0) == 0) ++own;
      EXPECT_TRUE(name == "run.dat" || isHiddenTemporary(name)) << name;
    }
    EXPECT_LE(own, 1) << "run " << run;
    leftInTheInstant += own;
    writeBytes(shared.path() / "run.dat", former);
  }
  runOnce({}, false);
  EXPECT_EQ(namesIn(directory), std::vector<std::string>{"run.dat"});
  std::cout << "old file kept " << keptOld << " times, new file whole " << gotNew
            << " times, a hidden name left in the instant before the rename " << leftInTheInstant << " times\n";
}

// The program as a user who may write the file but not its folder: as the superuser every
// folder is writable, so the test then runs it as nobody.
std::vector<std::string> asUserWithoutTheFolder(std::vector<std::string> command) {
  if (::getuid() != 0) return command;
  std::vector<std::string> wrapped{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  wrapped.insert(wrapped.end(), command.begin(), command.end());
  return wrapped;
}

// A save over a file in a folder that takes no new file is refused before a byte is written,
// so a kill at any moment, or letting it run, leaves the file byte for byte.
TEST_F(HostileFilesEndToEnd, ASaveInAFolderThatTakesNoNewFileLeavesTheFileAsItWasWhateverHappens) {
  constexpr int RUNS = 12;
  TempDirectory shared;
  const std::string directory = shared.path().string();
  const std::string former = startFile();
  writeBytes(shared.path() / "run.dat", former);
  if (::getuid() == 0) {
    ASSERT_EQ(::chown((shared.path() / "run.dat").c_str(), 65534, 65534), 0);
  }
  ::chmod((shared.path() / "run.dat").c_str(), 0644);
  ::chmod(directory.c_str(), 0555);
  PtyOptions options;
  options.workingDirectory = directory;
  options.environment = {"LD_PRELOAD=" + reachableByEveryUser(SLOW_WRITES_LIBRARY),
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  options.command = asUserWithoutTheFolder({reachableByEveryUser(mirtoBinary())});
  for (int run = 0; run <= RUNS; ++run) {
    start(options);
    saveUpToConfirmation("P", "RUN.DAT");
    session->send("y");
    if (run < RUNS) {
      std::this_thread::sleep_for(std::chrono::milliseconds(run * 3));
      ::kill(session->pid(), SIGKILL);
      EXPECT_EQ(session->waitForExit(), 128 + SIGKILL);
    } else {
      ASSERT_TRUE(screenShows("Error 75  at pgm-ctr:")) << session->row(9);
      EXPECT_TRUE(screenShows("Access denied (the folder is read-only). Press any key."));
      session->send(" ");
      waitForMenu();
      session->send("6");
      EXPECT_EQ(session->waitForExit(), 0);
    }
    EXPECT_EQ(readBytes(shared.path() / "run.dat"), former) << "run " << run;
    EXPECT_EQ(namesIn(directory), std::vector<std::string>{"run.dat"}) << "run " << run;
  }
  ::chmod(directory.c_str(), 0755);
}

// The folder `source` seen again at `path` through FUSE (bindfs), a file system without
// anonymous files: a save there goes through a named temporary file. Mounting takes the
// superuser and bindfs: mounted() says whether it worked.
class FolderWithoutAnonymousFiles {
 public:
  FolderWithoutAnonymousFiles(const fs::path& source, const fs::path& path) : path_(path) {
    fs::create_directory(path_);
    std::string command = "bindfs --no-allow-other '" + source.string() + "' '" + path_.string() + "' 2>/dev/null";
    mounted_ = ::getuid() == 0 && std::system(command.c_str()) == 0;
  }
  ~FolderWithoutAnonymousFiles() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  FolderWithoutAnonymousFiles(const FolderWithoutAnonymousFiles&) = delete;
  FolderWithoutAnonymousFiles& operator=(const FolderWithoutAnonymousFiles&) = delete;
  bool mounted() const { return mounted_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

bool holdsHiddenTemporary(const std::string& directory) {
  for (const std::string& name : namesIn(directory)) {
    if (isHiddenTemporary(name)) return true;
  }
  return false;
}

// Where the file system has no anonymous files the save is written under a hidden name; a
// signal that ends the program in the middle of it removes that name again.
TEST_F(HostileFilesEndToEnd, ASignalDuringASaveThroughANamedTemporaryRemovesIt) {
  TempDirectory shared;
  fs::create_directory(shared.path() / "source");
  FolderWithoutAnonymousFiles folder(shared.path() / "source", shared.path() / "mounted");
  if (!folder.mounted()) GTEST_SKIP() << "no file system without anonymous files here (bindfs as the superuser)";
  const std::string directory = (shared.path() / "mounted").string();
  const std::string former = startFile();
  for (int signal : {SIGTERM, SIGHUP}) {
    writeBytes(fs::path(directory) / "run.dat", former);
    PtyOptions options;
    options.workingDirectory = directory;
    options.environment = {std::string("LD_PRELOAD=") + SLOW_WRITES_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0"};
    start(options);
    saveUpToConfirmation("P", "RUN.DAT");
    session->send("y");
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!holdsHiddenTemporary(directory) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(holdsHiddenTemporary(directory)) << "the save went through no named temporary file";
    ::kill(session->pid(), signal);
    EXPECT_EQ(session->waitForExit(), 128 + signal);
    EXPECT_EQ(session->termiosAfterExit(), session->termiosAtStart());
    EXPECT_EQ(namesIn(directory), std::vector<std::string>{"run.dat"}) << strsignal(signal);
    EXPECT_EQ(readBytes(fs::path(directory) / "run.dat"), former) << strsignal(signal);
  }
}

}  // namespace
}  // namespace mirto::testing
