// The conventions every command keeps, on the real binary: its own help on standard output
// with status 0, and for a wrong argument one line, where to look, and status 2, before any
// file is read, written or any sound played.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_fixtures.h"
#include "support/run_binary.h"

namespace mirto {
namespace {

using testing::CommandResult;
using testing::runBinary;
using testing::TempDirectory;

// Starts the built program through runBinary and compares its exit status and two output streams
// with expected texts. One table of help texts feeds two tests: a command's own help is searched
// for the strings of its entry, and the global help must list the command on a line of its own. A
// second table, local to the last test, pairs wrong command lines with the error message and the
// help each one points to. The tests on commands hold a TempDirectory while the program runs and
// finish by checking that it is still empty, so a file left behind fails them.
struct CommandHelp {
  std::string command;
  std::vector<std::string> mentions;  // its synopsis, its options, an example
};

// The strings are matched as plain substrings, so they must agree with the help to the letter. The
// last one of an entry starts with two blanks to find the indented example: "Usage: mirto export"
// has one blank before "mirto" and cannot stand in for it. A new command needs an entry here, or
// neither help test looks at it.
const CommandHelp HELPS[] = {
    {"export", {"Usage: mirto export FILE.dat [-o OUT.csv]", "-o FILE", "  mirto export "}},
    {"import",
     {"Usage: mirto import FILE [-o OUT.dat]", "--title", "--skip", "--column", "--relative-to", "--offset",
      "--average third-octave", "--force", "  mirto import "}},
    {"chart",
     {"Usage: mirto chart FILE.dat...", "--scale AxD", "--paper", "--monochrome", "--difference", "--format", "--range",
      "--limits", "  mirto chart "}},
    {"report", {"Usage: mirto report FILE.dat [--cp437]", "--cp437", "  mirto report "}},
    {"sweep",
     {"Usage: mirto sweep -o SWEEP.wav", "--seconds", "--rate", "--from", "--to", "--level", "--bits",
      "  mirto sweep "}},
    {"measure",
     {"Usage: mirto measure RECORDING.wav --sweep SWEEP.wav", "mirto measure --live", "--reference", "--calibration",
      "--relative-to", "--channel", "--device", "--save-recording", "--limits", "  mirto measure "}},
    {"average", {"Usage: mirto average FILE.dat FILE.dat... -o AVG.dat", "--mean", "--title", "  mirto average "}},
    {"check", {"Usage: mirto check FILE.dat... --limits MASK.csv", "--limits FILE", "  mirto check "}},
    {"limits", {"Usage: mirto limits GOLDEN.dat...", "--margin", "--relative-to", "-o FILE", "  mirto limits "}},
};

// The second command line names three files that do not exist and puts -h last. It passes only if
// the help option is noticed before the operands are counted or opened.
TEST(CommandConventions, EachCommandHasItsOwnHelpOnStandardOutput) {
  TempDirectory directory;
  for (const CommandHelp& help : HELPS) {
    // Help is given whatever else the line holds: no operands, or too many.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{help.command, "--help"}, {help.command, "a", "b", "c", "-h"}}) {
      const CommandResult run = runBinary(arguments);
      EXPECT_EQ(run.status, 0) << help.command;
      EXPECT_EQ(run.err, "") << help.command;
      // The blank after the command's name makes it match as a whole word.
      EXPECT_TRUE(run.out.starts_with("Usage: mirto " + help.command + " ")) << run.out;
      for (const std::string& mention : help.mentions) {
        EXPECT_NE(run.out.find(mention), std::string::npos) << help.command << ": " << mention;
      }
      // The heading must have a line to itself, while "\nExample" leaves the rest of its line
      // open, so "Example:" and "Examples:" both pass.
      EXPECT_NE(run.out.find("\nOptions:\n"), std::string::npos) << help.command;
      EXPECT_NE(run.out.find("\nExample"), std::string::npos) << help.command;
      for (const CommandHelp& other : HELPS) {
        // A command's help may not show another command's invocation, which catches text copied
        // from one help to another. The exception runs one way: measure may name sweep, whose file
        // it needs, but sweep's help naming measure still fails.
        if (other.command != help.command && !(help.command == "measure" && other.command == "sweep")) {
          EXPECT_EQ(run.out.find("mirto " + other.command + " "), std::string::npos)
              << help.command << "'s help speaks of " << other.command;
        }
      }
    }
  }
  // Checked once after both loops: a file written by one of the help runs would still be here.
  EXPECT_TRUE(directory.names().empty());
}

TEST(CommandConventions, TheGlobalHelpListsTheCommandsAndWhereToLookFurther) {
  for (const char* option : {"--help", "-h", "help"}) {
    const CommandResult run = runBinary({option});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The line ends right after the program's name. That tells the global help from a command's
    // own, which goes on with "Usage: mirto export ".
    EXPECT_TRUE(run.out.starts_with("Usage: mirto\n")) << run.out;
    // The line break and two blanks in front pin the name to the start of a list entry, so a
    // mention inside a sentence does not count.
    for (const CommandHelp& help : HELPS) EXPECT_NE(run.out.find("\n  " + help.command + " "), std::string::npos);
    EXPECT_NE(run.out.find("Try 'mirto COMMAND --help'"), std::string::npos);
    EXPECT_NE(run.out.find("Exit status"), std::string::npos);
  }
  const CommandResult version = runBinary({"--version"});
  EXPECT_EQ(version.status, 0);
  // MIRTO_VERSION is joined to its neighbours by the compiler, so it must be defined as a string
  // literal. The line break after it rejects a longer version that merely starts the same.
  EXPECT_TRUE(version.out.starts_with("mirto " MIRTO_VERSION "\n")) << version.out;
  EXPECT_NE(version.out.find("\nLicense GPL-3.0-or-later: GNU GPL version 3 or later"), std::string::npos);
  EXPECT_EQ(version.err, "");
}

// Arguments with control bytes must come back spelled out: ESC as the four characters \x1B, the
// byte 9B as \x9B. That last argument is written as two literals because a hex escape takes all
// the hex digits that follow, and would swallow the 2 of "2J".
TEST(CommandConventions, AWrongArgumentIsOneLineAndWhereToLookWithStatusTwo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string line;  // after "mirto: "
    std::string help;  // the help it points to
  };
  // None of the files named exists: every argument is checked before a file is opened.
  const Case cases[] = {
      {{"foo"}, "unknown command or option 'foo'", "mirto --help"},
      {{"--versio"}, "unknown command or option '--versio'", "mirto --help"},
      {{"\x1B]0;owned\x07"}, "unknown command or option '\\x1B]0;owned\\x07'", "mirto --help"},
      {{"export"}, "'export' takes one input file", "mirto export --help"},
      {{"export", "a.dat", "b.dat"}, "'export' takes one input file, not 2", "mirto export --help"},
      {{"export", "a.dat", "--paper"}, "'export' has no option '--paper'", "mirto export --help"},
      {{"export", "a.dat",
        "--\x9B"
        "2J"},
       "'export' has no option '--\\x9B2J'",
       "mirto export --help"},
      {{"report", "a.dat", "--cp437=yes"}, "option '--cp437' takes no value", "mirto report --help"},
      {{"chart", "a.dat", "-o"}, "option '-o' needs a value", "mirto chart --help"},
      {{"chart", "-o", "x.png"}, "'chart' takes one to 8 input files", "mirto chart --help"},
      {{"chart", "1", "2", "3", "4", "5", "6", "7", "8", "9", "-o", "x.png"},
       "'chart' takes one to 8 input files, not 9",
       "mirto chart --help"},
      {{"chart", "a.dat", "-o", "x.png", "--scale", "\x1B[31m"},
       "--scale takes AxD, whole numbers from 1 to 16, such as 2x4; not '\\x1B[31m'",
       "mirto chart --help"},
      {{"chart", "a.dat", "-o", "x.gif"},
       "'x.gif' ends neither in .png nor in .svg; say which with --format",
       "mirto chart --help"},
      {{"chart", "a.dat", "-o", "x", "--format", "gif"}, "--format takes png or svg; not 'gif'", "mirto chart --help"},
      {{"chart", "a.dat"},
       "standard output is not a terminal: name the picture with -o FILE.png or -o FILE.svg",
       "mirto chart --help"},
      {{"chart", "a.dat", "--difference", "-o", "x.png"},
       "--difference takes two or more input files: each one after the first minus the first",
       "mirto chart --help"},
      {{"import", "a.txt", "--offset", "\x1B[2J"},
       "--offset takes a number of dB; not '\\x1B[2J'",
       "mirto import --help"},
      {{"import", "a.txt", "--relative-to", "1000.4"},
       "--relative-to takes a band's frequency in Hz (31.5, 63, 125 ... 1000 ... 16000, 20000); not '1000.4'",
       "mirto import --help"},
      {{"sweep", "-o", "x.wav", "--rate", "4\x1B"}, "--rate takes a number; not '4\\x1B'", "mirto sweep --help"},
      {{"sweep", "x.wav"}, "'sweep' takes no input file, not 1", "mirto sweep --help"},
      {{"measure", "a.wav", "b.wav"},
       "'measure' needs the sweep that was played: --sweep SWEEP.wav",
       "mirto measure --help"},
      {{"measure", "a.wav", "--sweep", "s.wav", "--relative-to", "1000.4"},
       "--relative-to takes a band's frequency in Hz (31.5, 63, 125 ... 1000 ... 16000, 20000); not '1000.4'",
       "mirto measure --help"},
      {{"measure", "a.wav", "--sweep", "s.wav", "--channel", "0"},
       "--channel takes a whole number from 1 to 1024; not '0'",
       "mirto measure --help"},
      // Before the sweep plays: a typo shows at once, not after the measurement.
      {{"measure", "--live", "--relative-to", "1000.4"},
       "--relative-to takes a band's frequency in Hz (31.5, 63, 125 ... 1000 ... 16000, 20000); not '1000.4'",
       "mirto measure --help"},
      {{"measure", "--live", "--sweep", "s.wav"},
       "--sweep belongs to measuring a recording, not --live",
       "mirto measure --help"},
      {{"measure", "a.wav", "--sweep", "s.wav", "--limits", "m.csv", "-o", "-"},
       "with --limits the verdict goes to standard output: name the data file with -o FILE.dat",
       "mirto measure --help"},
      {{"chart", "a.dat", "-o", "x.png", "--range", "15"},
       "--range takes 5, 10, 20, 40 or auto; not '15'",
       "mirto chart --help"},
      {{"chart", "1", "2", "3", "4", "5", "6", "7", "8", "--limits", "m.csv", "-o", "x.png"},
       "with --limits, 'chart' takes one to 7 input files: the limits take the legend's last place",
       "mirto chart --help"},
      {{"average", "a.dat", "-o", "x.dat"}, "'average' takes two or more input files, not 1", "mirto average --help"},
      {{"average", "a.dat", "b.dat"}, "'average' needs the data file to write: -o AVG.dat", "mirto average --help"},
      {{"average", "a.dat", "b.dat", "-o", "x.dat", "--mean", "rms"},
       "--mean takes power or db; not 'rms'",
       "mirto average --help"},
      {{"check", "a.dat"}, "'check' needs the limits to check against: --limits MASK.csv", "mirto check --help"},
      {{"check", "--limits", "m.csv"}, "'check' takes one or more data files", "mirto check --help"},
      {{"limits", "a.dat", "--margin", "-1"},
       "--margin takes a number of dB from 0 to 100; not '-1'",
       "mirto limits --help"},
      {{"limits", "a.dat", "--relative-to", "999"},
       "--relative-to takes a band's frequency in Hz (31.5, 63, 125 ... 1000 ... 16000, 20000); not '999'",
       "mirto limits --help"},
  };
  // Made before the first run, so an output such as x.png or x.wav written too early by a case
  // would be found at the end.
  TempDirectory directory;
  for (const Case& c : cases) {
    const CommandResult run = runBinary(c.arguments);
    // Status 2 also shows the order of the checks. Had a command opened a.dat first, the missing
    // file would have ended it with status 1 and another message.
    EXPECT_EQ(run.status, 2) << c.line;
    EXPECT_EQ(run.out, "") << c.line;
    // The whole of standard error is compared, so an extra warning fails as well. For {"foo"} it
    // must be "mirto: unknown command or option 'foo'", a line break, "Try 'mirto --help'." and a
    // last line break.
    EXPECT_EQ(run.err, "mirto: " + c.line + "\nTry '" + c.help + "'.\n");
  }
  EXPECT_TRUE(directory.names().empty()) << "nothing written";
}

}  // namespace
}  // namespace mirto
