// Another user's links and files in a shared sticky folder such as /tmp, met by the superuser
// and by that other user: the real binary and the file services, with a real second user, and
// with the kernel's own protection of such links (fs.protected_symlinks) off and on.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/error_numbers.h"
#include "console/storage/files.h"
#include "files/file_fixtures.h"
#include "support/run_binary.h"
#include "support/screen_rows.h"
#include "support/scripted_terminal.h"

namespace mirto::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* SECOND_USER = "mirto-test";
constexpr const char* PROTECTED_SYMLINKS = "/proc/sys/fs/protected_symlinks";

// Set where these tests run in a user namespace made for them: the number of its second user.
constexpr const char* NAMESPACE_SECOND_USER = "MIRTO_NAMESPACE_SECOND_USER";

// The second user's number, the user made when the machine lacks it; nothing when it cannot
// be made. The user stays: tests running at the same time may be using it.
std::optional<uid_t> secondUser() {
  if (const char* given = std::getenv(NAMESPACE_SECOND_USER)) return static_cast<uid_t>(std::stoul(given));
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (const passwd* account = ::getpwnam(SECOND_USER)) return account->pw_uid;
    // Several tests may try at once: useradd then finds the user's files locked, and the next
    // attempt finds the user.
    std::string command = std::string(
                              "useradd --system --no-create-home --home-dir /nonexistent "
                              "--shell /usr/sbin/nologin ") +
                          SECOND_USER + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

// fs.protected_symlinks, set for as long as this lives and then put back.
class ProtectedSymlinks {
 public:
  ProtectedSymlinks() { former_ = read(); }
  ~ProtectedSymlinks() {
    if (!former_.empty()) write(former_);
  }
  ProtectedSymlinks(const ProtectedSymlinks&) = delete;
  ProtectedSymlinks& operator=(const ProtectedSymlinks&) = delete;

  // Whether the setting is now `on`.
  bool set(bool on) {
    write(on ? "1" : "0");
    return read() == (on ? "1" : "0");
  }

 private:
  static std::string read() {
    std::ifstream in(PROTECTED_SYMLINKS);
    std::string value;
    in >> value;
    return value;
  }
  static void write(const std::string& value) {
    std::ofstream out(PROTECTED_SYMLINKS);
    out << value << "\n";
  }
  std::string former_;
};

// A data file: the header, a title, the 13 bands and 15 text lines.
std::string dataFile() {
  std::string file = "[MIRTODATA]   03-14-1989    09:05:30\r\nTheirs\r\n";
  for (int band = 1; band <= 13; ++band) file.append(" 1").append(blanks(12)).append(" 1.5 \r\n");
  for (int line = 1; line <= 15; ++line) file.append("text ").append(std::to_string(line)).append("\r\n");
  return file;
}

const std::string PRECIOUS = "precious\n";

class OtherUsersLinks : public ::testing::Test {
 protected:
  TempDirectory base;
  uid_t other = 0;

  void SetUp() override {
    if (::getuid() != 0) GTEST_SKIP() << "a second user can be made and used only by the superuser";
    std::optional<uid_t> user = secondUser();
    if (!user) GTEST_SKIP() << "no second user could be made (useradd " << SECOND_USER << " failed)";
    other = *user;
    fs::permissions(base.path(), fs::perms(0755));
  }

  static void own(const fs::path& path, uid_t owner) { ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path; }

  // A folder everyone may add to and only owners remove from, as /tmp.
  void sharedFolder(const fs::path& path, uid_t owner) {
    fs::create_directory(path);
    own(path, owner);
    ASSERT_EQ(::chmod(path.c_str(), 01777), 0);
  }

  void plantLink(const fs::path& link, const fs::path& target, uid_t owner) {
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
    own(link, owner);
  }

  // The probes in a fresh folder of their own, the current directory while they run.
  void probe(const fs::path& root) {
    fs::create_directory(root);
    fs::permissions(root, fs::perms(0755));
    fs::current_path(root);
    writeBytes("victim.dat", PRECIOUS);
    writeBytes("open.dat", PRECIOUS);
    fs::permissions("open.dat", fs::perms(0666));
    writeBytes("m.csv", "20,1\n1000,2\n20000,3\n");
    writeBytes("amp.dat", dataFile());
    sharedFolder("x", 0);
    plantLink(root / "x/report.dat", root / "victim.dat", other);
    plantLink("x/new.dat", root / "created.dat", other);
    plantLink("x/CASE.DAT", root / "victim.dat", other);
    plantLink("x/in.dat", root / "amp.dat", other);
    writeBytes("x/OTHERS.DAT", dataFile());
    own("x/OTHERS.DAT", other);
    plantLink("x/mine.dat", root / "mine-target.dat", 0);
    sharedFolder("y", other);
    plantLink("y/theirs.dat", root / "theirs-target.dat", other);
    plantLink("y/rootlink.dat", root / "open.dat", 0);

    const std::string refused = ": link owned by another user\n";
    const std::string reportLink = (root / "x/report.dat").string();
    struct Case {
      std::vector<std::string> arguments;
      int user;  // -1: the superuser
      int status;
      std::string err;
    };
    const int otherUser = static_cast<int>(other);
    // What a successful import says: the points it read and the file it wrote.
    const auto written = [](const std::string& output) {
      return "mirto: m.csv: 3 points, 20 Hz to 20000 Hz; 13 bands written to " + output + "\n";
    };
    const Case cases[] = {
        {{"import", "m.csv", "-o", reportLink}, -1, 1, "mirto: " + reportLink + refused},
        {{"import", "m.csv", "-o", "x/new.dat"}, -1, 1, "mirto: x/new.dat" + refused},
        {{"export", "x/in.dat", "-o", "out.csv"}, -1, 1, "mirto: x/in.dat" + refused},
        {{"chart", "x/in.dat", "-o", "out.png"}, -1, 1, "mirto: x/in.dat" + refused},
        {{"report", "x/in.dat"}, -1, 1, "mirto: x/in.dat" + refused},
        {{"import", "x/in.dat", "-o", "out.dat"}, -1, 1, "mirto: x/in.dat" + refused},
        // A command takes its names exactly: another case is another name.
        {{"export", "X/IN.DAT", "-o", "out.csv"}, -1, 1, "mirto: X/IN.DAT: no such directory\n"},
        {{"import", "m.csv", "-o", "x/case.dat"}, -1, 0, written("x/case.dat")},
        {{"export", "x/others.dat", "-o", "out.csv"}, -1, 1, "mirto: x/others.dat: no such file\n"},
        // A link of the user's own, or of the folder's owner, is written through.
        {{"import", "m.csv", "-o", "x/mine.dat"}, -1, 0, written("x/mine.dat")},
        {{"import", "m.csv", "-o", "y/theirs.dat"}, -1, 0, written("y/theirs.dat")},
        // The same rule for the other user, whose folder holds the superuser's link.
        {{"import", "m.csv", "-o", "y/rootlink.dat"}, otherUser, 1, "mirto: y/rootlink.dat" + refused},
    };
    for (const Case& c : cases) {
      const CommandResult run = runBinary(c.arguments, {}, 0, c.user);
      EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.arguments.back() << ": " << run.err;
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(run.out, "") << c.arguments[0];
    }
    EXPECT_EQ(readBytes("victim.dat"), PRECIOUS);
    EXPECT_EQ(readBytes("open.dat"), PRECIOUS);
    for (const char* absent : {"created.dat", "out.csv", "out.png", "out.dat"}) {
      EXPECT_FALSE(fs::exists(absent)) << absent;
    }
    struct stat status {};
    ASSERT_EQ(::lstat("x/case.dat", &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode) && status.st_uid == 0) << "a new file of the superuser's own";
    EXPECT_TRUE(fs::is_symlink("x/CASE.DAT"));
    EXPECT_TRUE(fs::is_regular_file("mine-target.dat"));
    EXPECT_TRUE(fs::is_regular_file("theirs-target.dat"));
    EXPECT_EQ(readBytes("x/OTHERS.DAT"), dataFile());

    // The screens open files through the same services: a save and a load are refused alike.
    ScriptedTerminal keys;
    Console console{keys};
    for (const char* mode : {"O", "I"}) {
      for (const char* name : {"x/report.dat", "x/new.dat", "x/in.dat"}) {
        std::string refusal;
        try {
          openFile(console, name, mode);
          refusal = "opened";
          discardFile(console);
        } catch (const FatalError& error) {
          refusal = std::to_string(error.number()) + " " + error.detail();
        }
        EXPECT_EQ(refusal, "75 link owned by another user") << name << " " << mode;
      }
    }
    // The screens' match that ignores case passes another user's entries by.
    for (const char* name : {"X/IN.DAT", "x/others.dat"}) {
      try {
        openFile(console, name, "I");
        ADD_FAILURE() << name << " opened";
        discardFile(console);
      } catch (const FatalError& error) {
        EXPECT_EQ(error.number(), static_cast<int>(ErrorNumber::FileNotFound)) << name;
      }
    }
    EXPECT_EQ(readBytes("victim.dat"), PRECIOUS);
    fs::current_path(base.path());
  }
};

TEST_F(OtherUsersLinks, AreRefusedAndNeverChosenWhateverTheKernelsOwnProtection) {
  ProtectedSymlinks kernel;
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "fs.protected_symlinks on" : "fs.protected_symlinks off");
    if (!kernel.set(on)) {
      std::cout << "fs.protected_symlinks cannot be set here: the probes run with it as it is, not "
                << (on ? "on" : "off") << "\n";
    }
    probe(base.path() / (on ? "on" : "off"));
  }
}

}  // namespace
}  // namespace mirto::testing
