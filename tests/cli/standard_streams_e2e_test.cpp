// '-' on the command line: standard input for a text input, standard output for an output; a
// binary output (a WAV file, a PNG picture) never onto a terminal, where its bytes would act.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/file_fixtures.h"
#include "support/pty_session.h"
#include "support/run_binary.h"

namespace mirto {
namespace {

using testing::CommandResult;
using testing::runBinary;
using testing::runBinaryReading;
using testing::TempDirectory;

// Three points at 20, 1000 and 20000 Hz, which is where "3 points, 20 Hz to 20000 Hz" in the
// expected messages comes from.
const std::string MEASUREMENT = "20 1\n1000 2\n20000 3\n";

// Each test gets a fixture of its own. The directory member is constructed before SetUp runs, so
// in.txt lands in the fresh directory under its relative name, and names() lists it along with
// whatever the commands leave behind.
struct StandardStreams : ::testing::Test {
  void SetUp() override { testing::writeBytes("in.txt", MEASUREMENT); }
  TempDirectory directory;
};

TEST_F(StandardStreams, ImportReadsStandardInputAndWritesStandardOutput) {
  const CommandResult fromInput = runBinaryReading("in.txt", {"import", "-", "-o", "piped.dat"});
  ASSERT_EQ(fromInput.status, 0) << fromInput.err;
  EXPECT_EQ(fromInput.err, "mirto: standard input: 3 points, 20 Hz to 20000 Hz; 13 bands written to piped.dat\n");
  const CommandResult csv = runBinary({"export", "piped.dat"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // 31.5 Hz interpolated over log frequency between the points at 20 and 1000 Hz; 1000 Hz on one.
  const std::size_t first = csv.out.find("\n1,31.5,");
  ASSERT_NE(first, std::string::npos) << csv.out;
  // The searched text is 8 characters long, newline included, so first + 8 is where the level
  // starts; stod stops at the end of the number. The expected value is 1 + ln(1.575) / ln(50),
  // about 1.116.
  EXPECT_NEAR(std::stod(csv.out.substr(first + 8)), 1 + std::log(31.5 / 20) / std::log(1000.0 / 20), 1e-6);
  EXPECT_NE(csv.out.find("\n6,1000,2\n"), std::string::npos) << csv.out;

  // The summary goes to standard error, so standard output carries the data file alone and can be
  // compared with file.dat below.
  const CommandResult toOutput = runBinary({"import", "in.txt", "-o", "-"});
  ASSERT_EQ(toOutput.status, 0) << toOutput.err;
  EXPECT_EQ(toOutput.err, "mirto: in.txt: 3 points, 20 Hz to 20000 Hz; 13 bands written to standard output\n");
  ASSERT_EQ(runBinary({"import", "in.txt", "-o", "file.dat"}).status, 0);
  const std::string file = testing::readBytes("file.dat");
  ASSERT_TRUE(toOutput.out.starts_with("[MIRTODATA]")) << toOutput.out;
  // Both sides are cut at their first line end, so the rest of the first line is not compared.
  // Without any "\r\n", find would give npos and substr would throw, which also fails the test.
  EXPECT_EQ(toOutput.out.substr(toOutput.out.find("\r\n")), file.substr(file.find("\r\n")))
      << "the data file as -o writes it, from its title on";

  const CommandResult unnamed = runBinaryReading("in.txt", {"import", "-"});
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_EQ(unnamed.err,
            "mirto: 'import -' reads standard input: name the data file to write with -o (-o - for standard output)\n"
            "Try 'mirto import --help'.\n");
  // The refused run left no file, and "-o -" did not create one named "-".
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"file.dat", "in.txt", "piped.dat"}));
}

TEST_F(StandardStreams, ADataFileMayComeOnStandardInput) {
  ASSERT_EQ(runBinary({"import", "in.txt", "-o", "amp.dat"}).status, 0);
  for (const char* command : {"export", "report"}) {
    const CommandResult named = runBinary({command, "amp.dat"});
    const CommandResult piped = runBinaryReading("amp.dat", {command, "-"});
    EXPECT_EQ(piped.status, 0) << command << ": " << piped.err;
    // Equal output also means that neither command lets the name of its input show in what it
    // prints.
    EXPECT_EQ(piped.out, named.out) << command;
  }
  testing::writeBytes("notes.txt", "Shopping list\n");
  const CommandResult notData = runBinaryReading("notes.txt", {"export", "-"});
  // Status 1 is for input that was read but is no data file; a command line that cannot be carried
  // out gives 2, as below.
  EXPECT_EQ(notData.status, 1);
  EXPECT_EQ(notData.err, "mirto: standard input: not a MIRTO data file\n");
  // A real file stands between the two dashes, so the repeat must be found among all inputs and
  // not just between neighbours. The directory listing shows that x.png was not begun.
  const CommandResult twice = runBinaryReading("amp.dat", {"chart", "-", "amp.dat", "-", "-o", "x.png"});
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err, "mirto: standard input ('-') can be only one of the inputs\nTry 'mirto chart --help'.\n");
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"amp.dat", "in.txt", "notes.txt"}));
}

TEST_F(StandardStreams, BinaryOutputGoesIntoAPipeButNeverOntoATerminal) {
  ASSERT_EQ(runBinary({"import", "in.txt", "-o", "amp.dat"}).status, 0);
  // The members what and command complete the expected refusal; magic is how the output must begin
  // when it goes into a pipe.
  struct Case {
    std::vector<std::string> arguments;
    std::string what, command, magic;
  };
  const Case cases[] = {
      {{"sweep", "-o", "-", "--seconds", "1"}, "a WAV file", "sweep", "RIFF"},
      {{"chart", "amp.dat", "-o", "-"}, "a PNG picture", "chart", "\x89PNG"},
      {{"chart", "amp.dat", "-o", "-", "--format", "png"}, "a PNG picture", "chart", "\x89PNG"},
      {{"measure", "--live", "--save-recording", "-"}, "a WAV file", "measure", ""},
  };
  for (const Case& c : cases) {
    // A case with an empty magic skips the run into a pipe and checks only the refusal on a
    // terminal.
    if (!c.magic.empty()) {
      const CommandResult piped = runBinary(c.arguments);
      EXPECT_EQ(piped.status, 0) << c.what << ": " << piped.err;
      EXPECT_TRUE(piped.out.starts_with(c.magic)) << c.what;
    }
    testing::PtyOptions options;
    options.workingDirectory = directory.path().string();
    options.command = {MIRTO_BINARY};
    // The same arguments as in the piped run, so only the kind of standard output differs between
    // success and refusal.
    options.command.insert(options.command.end(), c.arguments.begin(), c.arguments.end());
    testing::PtySession session(options);
    // Waiting for the exit first means the two outputs are compared when the program has finished
    // writing.
    EXPECT_EQ(session.waitForExit(), 2) << c.what;
    EXPECT_EQ(session.output(), "") << c.what << ": nothing on the terminal";
    // For the sweep this reads "standard output is a terminal: a WAV file goes only into a file or
    // a pipe", followed by the hint for 'mirto sweep'.
    EXPECT_EQ(session.errorOutput(), "mirto: standard output is a terminal: " + c.what +
                                         " goes only into a file or a pipe\nTry 'mirto " + c.command + " --help'.\n");
  }
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"amp.dat", "in.txt"}));
}

}  // namespace
}  // namespace mirto
