// The command line of the real binary, run as a script runs it: standard input and output
// are no terminal, output and errors are caught, files are real files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "files/file_fixtures.h"
#include "support/pty_session.h"
#include "support/run_binary.h"

namespace mirto {
namespace {

using testing::CommandResult;
using testing::runBinary;
using testing::TempDirectory;

// A data file as the program writes it: the marker, date and time in their print zones, the
// title, a mantissa and a response per band, and 15 text lines.
const std::string AMP_DAT =
    "[MIRTODATA]   03-14-1989    09:05:30\r\n"
    "Amp \xE6"
    "A-1, \"B\"\r\n"
    " 3.150000095367432          -2.5 \r\n"
    " 6.300000190734863          -1 \r\n"
    " 1.25         -.5 \r\n"
    " 2.5           0 \r\n"
    " 5             0 \r\n"
    " 1             0 \r\n"
    " 2             .25 \r\n"
    " 4             .5 \r\n"
    " 8             1 \r\n"
    " 1             1.5 \r\n"
    " 1.25          2 \r\n"
    " 1.600000023841858           3 \r\n"
    " 2            -6.125 \r\n"
    "Tested at 1 W, 8 \xEA\r\n"
    "\xC4\xC4\xC4\r\n"
    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
    "Last line\r\n";

// What export must give for AMP_DAT, in UTF-8. The full frequency stands where the data file has a
// mantissa (3.15 becomes 31.5), "-.5" gains its zero, and the CP437 bytes E6, EA and C4 become
// U+00B5, U+03A9 and U+2500. A comment row is quoted only where it holds a comma or a quote, with
// inner quotes doubled: text 1 has a comma, text 2 has none. Empty text lines are written too, so
// there are 15 of them.
const std::string AMP_CSV =
    "band,frequency_hz,response_db\n"
    "1,31.5,-2.5\n"
    "2,63,-1\n"
    "3,125,-0.5\n"
    "4,250,0\n"
    "5,500,0\n"
    "6,1000,0\n"
    "7,2000,0.25\n"
    "8,4000,0.5\n"
    "9,8000,1\n"
    "10,10000,1.5\n"
    "11,12500,2\n"
    "12,16000,3\n"
    "13,20000,-6.125\n"
    "\"# title: Amp \u00B5A-1, \"\"B\"\"\"\n"
    "\"# text 1: Tested at 1 W, 8 \u03A9\"\n"
    "# text 2: \u2500\u2500\u2500\n"
    "# text 3:\n# text 4:\n# text 5:\n# text 6:\n# text 7:\n# text 8:\n# text 9:\n# text 10:\n"
    "# text 11:\n# text 12:\n# text 13:\n# text 14:\n"
    "# text 15: Last line\n";

// Reads the bytes untranslated, so CR LF stays as it is on disk. A file that cannot be opened
// gives an empty string, not an error: a missing file shows up as a mismatch with the expected
// content.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces each occurrence from left to right; a text without one comes back unchanged. The
// pattern must not be empty, since an empty one matches everywhere and the loop would not end.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement may contain its own pattern.
  // With "\n" to "\r\n" in "a\nb", the match at 1 moves on to 3, the b, and the new line end is
  // not matched again.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// A data file from its title on: the date and time of the first line are those of the run.
std::string withoutDateAndTime(const std::string& dataFile) { return dataFile.substr(dataFile.find("\r\n")); }

// Gives the lines without their "\n"; a "\r" before it stays. Text after the last line end is
// dropped, so "a\nb" gives just "a" and a count of lines is a count of line ends.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The directory is a member, so it exists before SetUp writes amp.dat by its bare name. googletest
// makes a new fixture object for each test; that is why amp.dat appears in the expected listings
// even where a test does not use it.
struct CommandLine : ::testing::Test {
  void SetUp() override { testing::writeBytes("amp.dat", AMP_DAT); }
  TempDirectory directory;
};

// ---------------------------------------------------------------------------------------------
// Files that cannot be read or written

TEST_F(CommandLine, FileErrorsNameTheFileAndLeaveNoOutput) {
  // Two ways to be no data file: notes.dat lacks the marker, while short.dat has it but breaks
  // off. The first line and the title take 53 bytes, so a cut at 120 falls among the band rows.
  testing::writeBytes("notes.dat", "Shopping list\r\n");
  testing::writeBytes("short.dat", AMP_DAT.substr(0, 120));
  testing::writeBytes("bad.txt", "20 1\n40 2\n100 loud\n20000 3\n");
  std::filesystem::create_directory("runs");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"export", "missing.dat", "-o", "x.csv"}, "mirto: missing.dat: no such file\n"},
      {{"export", "notes.dat", "-o", "x.csv"}, "mirto: notes.dat: not a MIRTO data file\n"},
      {{"export", "short.dat", "-o", "x.csv"}, "mirto: short.dat: ends before the data file is complete\n"},
      {{"export", "amp.dat", "-o", "no/such/x.csv"}, "mirto: no/such/x.csv: no such directory\n"},
      {{"chart", "missing.dat", "-o", "x.png"}, "mirto: missing.dat: no such file\n"},
      {{"chart", "amp.dat", "-o", "no/x.svg"}, "mirto: no/x.svg: no such directory\n"},
      {{"report", "notes.dat"}, "mirto: notes.dat: not a MIRTO data file\n"},
      {{"import", "missing.txt", "-o", "x.dat"}, "mirto: missing.txt: no such file\n"},
      {{"import", "bad.txt", "-o", "x.dat"},
       "mirto: bad.txt:3: 'loud' is not a number, yet rows of numbers follow at line 4: the data must be one block; "
       "remove the line, or start at line 4 with --skip 3\n"},
      {{"import", "amp.dat", "-o", "x.dat"}, "mirto: amp.dat: is a MIRTO data file already\n"},
      {{"export", "KYBD:"}, "mirto: KYBD:: the keyboard and the screen are devices of the screens, not of a command\n"},
      {{"export", "amp.dat", "-o", "scrn:"},
       "mirto: scrn:: the keyboard and the screen are devices of the screens, not of a command\n"},
      {{"import", "bad.txt", "-o", "bad.txt"},
       "mirto: bad.txt: is the input bad.txt itself; name another output with -o\n"},
      {{"export", "runs", "-o", "x.csv"}, "mirto: runs: is a folder\n"},
      {{"import", "./runs/", "-o", "x.dat"}, "mirto: ./runs/: is a folder\n"},
      {{"export", "amp.dat", "-o", "runs"}, "mirto: runs: is a folder\n"},
  };
  for (const auto& c : cases) {
    const CommandResult run = runBinary(c.arguments);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "") << c.message;
    // The listing is compared in byte order with the folder included. A temporary file that a
    // failed write left behind would be an extra name.
    EXPECT_EQ(directory.names(), (std::vector<std::string>{"amp.dat", "bad.txt", "notes.dat", "runs", "short.dat"}))
        << c.message << ": nothing written, no temporary file left";
  }
}

// However the output names it (a path, a link, a second hard link), a command
// that would write over one of its inputs writes nothing, and the input stays as it was.
TEST_F(CommandLine, AnOutputThatIsOneOfTheInputsIsRefusedBeforeAnythingIsWritten) {
  const std::string measurement = "20,1\n1000,2\n20000,3\n";
  testing::writeBytes("IN.CSV", measurement);
  std::filesystem::create_symlink("IN.CSV", "link.csv");
  // A hard link has its own name and resolves to no other path, so comparing paths, even with
  // symbolic links followed, would miss it. The two names have to be recognised as one file.
  std::filesystem::create_hard_link("amp.dat", "hard.dat");
  // An absolute name for a file otherwise named relative to the directory; the two spellings must
  // be seen as equal.
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::vector<std::string> arguments;
    std::string output, input;
  };
  // With two inputs the message names the first that is the same file as the output: hard.dat
  // comes before amp.dat, though the output is spelled ./amp.dat. The chart cases need --format
  // because .dat does not tell which picture to write, and that would be a usage error first.
  const Case cases[] = {
      {{"import", "IN.CSV", "-o", "./IN.CSV"}, "./IN.CSV", "IN.CSV"},
      {{"import", "IN.CSV", "-o", here + "/IN.CSV"}, here + "/IN.CSV", "IN.CSV"},
      {{"import", "IN.CSV", "-o", "link.csv"}, "link.csv", "IN.CSV"},
      {{"import", "link.csv", "-o", "IN.CSV"}, "IN.CSV", "link.csv"},
      {{"export", "amp.dat", "-o", "hard.dat"}, "hard.dat", "amp.dat"},
      {{"chart", "hard.dat", "amp.dat", "-o", "./amp.dat", "--format", "png"}, "./amp.dat", "hard.dat"},
      {{"chart", "amp.dat", "-o", "hard.dat", "--format", "svg"}, "hard.dat", "amp.dat"},
  };
  for (const Case& c : cases) {
    const CommandResult run = runBinary(c.arguments);
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_EQ(run.err, "mirto: " + c.output + ": is the input " + c.input + " itself; name another output with -o\n");
    // Both inputs are read back after each case, since a status and a message alone would not show
    // that a file had been emptied before the refusal.
    EXPECT_EQ(readAll("IN.CSV"), measurement) << c.output;
    EXPECT_EQ(readAll("amp.dat"), AMP_DAT) << c.output;
    EXPECT_EQ(directory.names(), (std::vector<std::string>{"IN.CSV", "amp.dat", "hard.dat", "link.csv"})) << c.output;
  }
}

// The command line takes names as the shell gives them: a name in another case is another
// file, for outputs and inputs alike. The match that ignores case belongs to the screens.
TEST_F(CommandLine, NamesAreTakenExactlyAsGiven) {
  // The names differ in case only: left.dat beside LEFT.DAT, A.CSV beside a.csv. This needs a file
  // system that keeps such names apart.
  testing::writeBytes("flat.csv", "20,1\n1000,2\n20000,3\n");
  testing::writeBytes("left.dat", AMP_DAT);
  testing::writeBytes("A.CSV", "precious\n");
  const CommandResult imported = runBinary({"import", "flat.csv", "-o", "LEFT.DAT"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  // The summary of a successful import goes to standard error, so text there does not mean
  // failure; the status does.
  EXPECT_EQ(imported.err, "mirto: flat.csv: 3 points, 20 Hz to 20000 Hz; 13 bands written to LEFT.DAT\n");
  EXPECT_EQ(readAll("left.dat"), AMP_DAT);
  // Without --title the input's name becomes the title. The line ends on both sides make sure it
  // fills the title line and is not just part of one.
  EXPECT_NE(readAll("LEFT.DAT").find("\r\nflat.csv\r\n"), std::string::npos) << "titled after its input";
  const CommandResult exported = runBinary({"export", "amp.dat", "-o", "a.csv"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(readAll("A.CSV"), "precious\n");
  EXPECT_EQ(readAll("a.csv"), AMP_CSV);
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
  };
  // In the chart case the first input exists and the second does not; the message must name the
  // missing one. The listing below then shows that no x.png, x.dat or table came of these runs.
  const Case inputs[] = {
      {{"export", "AMP.DAT"}, "AMP.DAT"},
      {{"report", "Amp.dat"}, "Amp.dat"},
      {{"chart", "amp.dat", "AMP.DAT", "-o", "x.png"}, "AMP.DAT"},
      {{"import", "FLAT.CSV", "-o", "x.dat"}, "FLAT.CSV"},
  };
  for (const Case& c : inputs) {
    const CommandResult run = runBinary(c.arguments);
    EXPECT_EQ(run.status, 1) << c.input;
    EXPECT_EQ(run.err, "mirto: " + c.input + ": no such file\n");
  }
  EXPECT_EQ(directory.names(),
            (std::vector<std::string>{"A.CSV", "LEFT.DAT", "a.csv", "amp.dat", "flat.csv", "left.dat"}));
}

// A close that fails once the new file has its name changes nothing on disk: the command says
// so as a warning and succeeds, and the file is the whole new one.
TEST_F(CommandLine, AnErrorReportedAtCloseAfterTheFileIsInPlaceIsAWarning) {
  testing::writeBytes("old.csv", "the old table\n");
  // The preloaded library makes the late close report an error. A build with AddressSanitizer
  // stops at the start if its runtime is not the first library loaded, which a preload prevents;
  // the second variable turns that check off, and other builds ignore it.
  const CommandResult run =
      runBinary({"export", "amp.dat", "-o", "old.csv"},
                {std::string("LD_PRELOAD=") + LATE_CLOSE_ERROR_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0"});
  // Success, because the new table is already under its name: a failure status would tell a script
  // that old.csv still holds the old one.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "mirto: warning: old.csv: written, but closing it then reported: input/output error\n");
  EXPECT_EQ(readAll("old.csv"), AMP_CSV);
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"amp.dat", "old.csv"}));
}

// A file the user may write, in a folder the user may not: it is never rewritten in place,
// where a size limit or a full disk would stop the rewrite halfway. As the superuser, who may
// write every folder, the command runs as nobody.
TEST_F(CommandLine, AnOutputInAFolderTheUserMayNotWriteIsRefusedAndTheFileStays) {
  // 65534 is the customary number of the user nobody. With -1 the command keeps the present user,
  // who is then already bound by the folder's permissions.
  const int user = ::getuid() == 0 ? 65534 : -1;
  testing::writeBytes("m.csv", "20,1\n1000,2\n20000,3\n");
  std::filesystem::create_directory("ro");
  testing::writeBytes("ro/report.dat", "the former data file\n");
  if (user >= 0) {
    // Mode 0644 lets only the owner write. The file therefore has to belong to the user the
    // command runs as, or it would be refused for the file's sake and not the folder's.
    ASSERT_EQ(::chown("ro/report.dat", static_cast<uid_t>(user), static_cast<gid_t>(user)), 0);
  }
  std::filesystem::permissions("ro/report.dat", std::filesystem::perms(0644));
  // The other user must be able to enter the test's directory and read m.csv, or the run would
  // fail for a different reason than the one tested.
  std::filesystem::permissions(".", std::filesystem::perms(0755));
  // Comes last, since an ordinary user can create nothing in the folder once its write permission
  // is gone.
  std::filesystem::permissions("ro", std::filesystem::perms(0555));
  // The second round caps file sizes at 100 bytes, less than a data file takes. If the command
  // tried to rewrite the file in place, this round would leave it cut short.
  for (long sizeLimit : {0L, 100L}) {
    const CommandResult run = runBinary({"import", "m.csv", "-o", "ro/REPORT.DAT"}, {}, sizeLimit, user);
    EXPECT_EQ(run.status, 1) << sizeLimit;
    EXPECT_EQ(run.err, "mirto: ro/REPORT.DAT: the folder is read-only\n") << sizeLimit;
  }
  // Deleting a file needs write permission on its folder, so an ordinary user could not clear the
  // directory away without this. The loop above uses EXPECT, which carries on after a failure, so
  // this line is still reached.
  std::filesystem::permissions("ro", std::filesystem::perms(0755));
  EXPECT_EQ(readAll("ro/report.dat"), "the former data file\n");
  std::vector<std::string> names;
  // Directory entries come in no fixed order, which does not matter while one name is expected;
  // with more, the list would need sorting.
  for (const auto& entry : std::filesystem::directory_iterator("ro")) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"report.dat"});
}

// The input has to be read before the output is touched: opening old.csv for writing first would
// empty it even though the export then fails.
TEST_F(CommandLine, AnUnreadableInputLeavesTheFormerOutputAsItWas) {
  testing::writeBytes("old.csv", "the old table\n");
  const CommandResult run = runBinary({"export", "missing.dat", "-o", "old.csv"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readAll("old.csv"), "the old table\n");
}

TEST_F(CommandLine, AnOutputCutShortByAFileSizeLimitLeavesNothingAndKeepsTheFormerFile) {
  // The PNG is some kilobytes, the SVG more: a limit of 1000 bytes stops each write midway.
  testing::writeBytes("old.png", "the former picture");
  // One output replaces an existing file and one is new, so the two outcomes differ: the former
  // content stays, or no file appears.
  for (const char* output : {"old.png", "new.svg"}) {
    // Going over a file size limit also raises SIGXFSZ, which ends a process by default. Status 1
    // with a message shows that the program survived the signal and reported the failed write.
    const CommandResult run = runBinary({"chart", "amp.dat", "-o", output}, {}, 1000);
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_EQ(run.err, std::string("mirto: ") + output + ": disk full or file size limit reached\n");
  }
  EXPECT_EQ(readAll("old.png"), "the former picture");
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"amp.dat", "old.png"})) << "no part-written file";
}

// ---------------------------------------------------------------------------------------------
// export and import

TEST_F(CommandLine, ExportWritesTheKnownTable) {
  // The same table must come out either way, byte for byte. With -o nothing may go to standard
  // output, or a script would get the data twice.
  const CommandResult toStandardOutput = runBinary({"export", "amp.dat"});
  EXPECT_EQ(toStandardOutput.status, 0) << toStandardOutput.err;
  EXPECT_EQ(toStandardOutput.out, AMP_CSV);
  const CommandResult toFile = runBinary({"export", "amp.dat", "-o", "amp.csv"});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(readAll("amp.csv"), AMP_CSV);
}

TEST_F(CommandLine, ATableSavedBackByASpreadsheetImportsToTheSameSet) {
  // Re-quoted and with CR LF, as a spreadsheet saves it.
  std::string edited = replaced(AMP_CSV, "\n", "\r\n");
  // A spreadsheet fills short rows up to the width of the table. The row gets two empty quoted
  // fields for the second and third column, and these must not become part of the text.
  edited = replaced(edited, "# text 2: \u2500\u2500\u2500", "\"# text 2: \u2500\u2500\u2500\",\"\",\"\"");
  // Quoted numbers and a trailing zero are other spellings of the same values: "-2.50" has to come
  // back as -2.5 in the second export.
  edited = replaced(edited, "1,31.5,-2.5", "\"1\",\"31.5\",\"-2.50\"");
  testing::writeBytes("edited.csv", edited);
  const CommandResult imported = runBinary({"import", "edited.csv", "-o", "back.dat"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "");
  const CommandResult exported = runBinary({"export", "back.dat"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, AMP_CSV);
  // The data file itself: as the program writes it, with today's date in its header.
  const std::string back = readAll("back.dat");
  // The first line of a data file is 36 characters long: the 11 of the marker, 3 blanks, 10 for
  // the date, 4 blanks and 8 for the time. The first 14 are fixed, the next 22 depend on the day
  // of the run, and from 36 on, starting with the line end, the bytes must equal AMP_DAT again.
  EXPECT_EQ(back.substr(0, 14), "[MIRTODATA]   ");
  EXPECT_EQ(back.substr(36), AMP_DAT.substr(36));
}

TEST_F(CommandLine, ImportOfAMeasurementWritesADataFileWithTheBandLevels) {
  testing::writeBytes("sweep.txt",
                      "* Freq(Hz) SPL(dB) Phase(degrees)\n"
                      "20 0 0\n"
                      "200 10 0\n"
                      "2000 20 0\n"
                      "20000 30 0\n");
  // No -o is given, so the output takes the input's name, which the listing confirms as sweep.dat.
  // The title arrives as UTF-8 and must survive the way through the data file and back.
  const CommandResult run = runBinary({"import", "sweep.txt", "--title", "Sweep \u00B5"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"amp.dat", "sweep.dat", "sweep.txt"}));
  const CommandResult exported = runBinary({"export", "sweep.dat"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // 10 dB a decade from 0 dB at 20 Hz: 10 log10(f / 20), each rounded to a single.
  const auto rows = linesOf(exported.out);
  // Stops the test before rows are indexed that may not exist. Row 0 is the heading, so a band's
  // number is also its index, and the title follows the 13 bands as row 14.
  ASSERT_GE(rows.size(), 15u);
  // Shows that levels between points are interpolated over the logarithm of the frequency. From 10
  // dB at 200 Hz to 20 dB at 2000 Hz, 1000 Hz lies log10(5) = 0.69897 of the way, which gives
  // 16.9897; a straight line over Hz would give about 14.44.
  EXPECT_EQ(rows[6], "6,1000,16.9897");
  EXPECT_EQ(rows[10], "10,10000,26.9897");
  EXPECT_EQ(rows[13], "13,20000,30");
  EXPECT_EQ(rows[14], "# title: Sweep \u00B5");
}

TEST_F(CommandLine, ImportSaysWhatItReadAndWroteOnStandardError) {
  // The range ends 9.5 Hz below the last band, and even so small a gap is reported. At the low end
  // nothing is said, because the first band is 31.5 Hz and lies above 20.1622 Hz.
  testing::writeBytes("short.txt", "Frequency Level\n20.1622 1\n1000 1\n19990.5 1\n");
  const CommandResult run = runBinary({"import", "short.txt", "-o", "short.dat"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(
      run.err,
      "mirto: warning: short.txt: the band at 20000 Hz lies above the measured range, 20.1622 Hz to 19990.5 Hz: it takes "
      "the nearest point's level\n"
      "mirto: short.txt: 3 points, 20.1622 Hz to 19990.5 Hz; 13 bands written to short.dat\n");
}

TEST_F(CommandLine, ImportNamesTheCurvesItFoundAndTheColumnsItPassedOver) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> options;
    std::string message;
  };
  // --column counts curves, not columns of the file: curve 2 is R dB, the fourth column, because
  // the phases are passed over. The kilohertz case keeps the file's own unit in the message. The
  // overlong line ends in " 500 99", which would count as a third point if the reader resumed in
  // the middle of it; the message still says 2 points.
  const Case cases[] = {
      {"two channels, each level beside its phase",
       "Frequency (Hz),L dB,L phase,R dB,R phase\n20,1,0,2,0\n20000,1,0,2,0\n",
       {"--column", "2"},
       "mirto: in.txt: 2 points, 20 Hz to 20000 Hz, curve 2 of 2 (curves: L dB, R dB; skipped: L phase, R phase); 13 "
       "bands written to x.dat\n"},
      {"a kilohertz frequency column",
       "Freq [kHz]\tSPL [dB]\n0.02\t1\n20\t1\n",
       {},
       "mirto: in.txt: 2 points, 0.02 kHz to 20 kHz; 13 bands written to x.dat\n"},
      {"a line too long to hold",
       "Hz dB\n#" + std::string(1 << 20, '-') + " 500 99\n20 1\n20000 1\n",
       {},
       "mirto: warning: in.txt: line 2 is longer than 1 MiB: it is skipped\n"
       "mirto: in.txt: 2 points, 20 Hz to 20000 Hz; 13 bands written to x.dat\n"},
  };
  for (const Case& c : cases) {
    testing::writeBytes("in.txt", c.text);
    std::vector<std::string> arguments{"import", "in.txt", "-o", "x.dat"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CommandResult run = runBinary(arguments);
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(run.err, c.message) << c.what;
  }
}

TEST_F(CommandLine, ImportRefusesWhatItCannotTakeAndNamesTheLine) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> options;
    std::string message;
  };
  // The first case has the heading of an exported table, so its rows are held to that form: "ab"
  // is an error, not a row to skip. The last level, 1e308, fits a double but not a single, whose
  // largest value is about 3.4e38, so it must be refused and not stored as infinity.
  const Case cases[] = {
      {"a row of a table that export wrote with a short first field",
       "band,frequency_hz,response_db,text\nab,1,2,\n",
       {},
       "mirto: in.txt:2: 'ab' is neither a band, the title nor a text line 1 to 15\n"},
      {"an impedance",
       "Freq\tZ (ohm)\n20\t8\n20000\t8\n",
       {},
       "mirto: in.txt:1: the header speaks of ohms or impedance, not of a response in dB; import it as a response "
       "anyway with --force\n"},
      {"a curve the file lacks",
       "20 1\n20000 1\n",
       {"--column", "2"},
       "mirto: in.txt:1: the file holds 1 curve; pick one with --column 1\n"},
      {"a level beyond the single range",
       "20 1\n1000 1e308\n20000 1\n",
       {},
       "mirto: in.txt:2: level '1e308' lies beyond the single-precision range\n"},
  };
  for (const Case& c : cases) {
    testing::writeBytes("in.txt", c.text);
    std::vector<std::string> arguments{"import", "in.txt", "-o", "x.dat"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CommandResult run = runBinary(arguments);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.err, c.message) << c.what;
    EXPECT_EQ(directory.names(), (std::vector<std::string>{"amp.dat", "in.txt"})) << c.what;
  }
}

TEST_F(CommandLine, ImportOptionsMakeTheLevelsRelative) {
  // 100 dB SPL at 1 kHz, rising 3 dB an octave.
  std::string text = "Frequency\tSPL\n";
  // Twelve points an octave. The last is 20 x 2^10 = 20480 Hz, past the 20000 Hz band, so that no
  // band lies outside the measured range.
  for (double f = 20; f < 21000; f *= std::pow(2.0, 1.0 / 12)) {
    // std::to_string writes six decimals, so the points are slightly rounded.
    text += std::to_string(f) + "\t" + std::to_string(100 + 3 * std::log2(f / 1000)) + "\n";
  }
  testing::writeBytes("spl.txt", text);
  // The reference is taken off first and the offset added after it. At 1000 Hz that gives 100 -
  // 100 - 1.5 = -1.5, at 2000 Hz 103 - 100 - 1.5 = 1.5. The other way round, the offset would
  // cancel out and 1000 Hz would read 0.
  const CommandResult run = runBinary({"import", "spl.txt", "--relative-to", "1000", "--offset", "-1.5"});
  ASSERT_EQ(run.status, 0) << run.err;
  const CommandResult exported = runBinary({"export", "spl.dat"});
  const auto rows = linesOf(exported.out);
  ASSERT_GE(rows.size(), 14u);
  // Exact text is possible here, since the band minus its own level is zero whatever the rounding.
  // The 2000 Hz band depends on rounded points and gets a tolerance instead.
  EXPECT_EQ(rows[6], "6,1000,-1.5");
  // The prefix "7,2000," is seven characters long, so substr(7) below starts at the level.
  // Asserting it first keeps std::stod from throwing on some other row.
  ASSERT_TRUE(rows[7].starts_with("7,2000,")) << rows[7];
  EXPECT_NEAR(std::stod(rows[7].substr(7)), 1.5, 1e-4) << rows[7];
}

TEST_F(CommandLine, ImportOptionsWithWrongValuesAreUsageErrors) {
  testing::writeBytes("in.txt", "20 1\n20000 1\n");
  struct Case {
    std::vector<std::string> options;
    std::string firstLine;
  };
  // The input is valid, so the option alone is at fault. 1001 is a number but no band's frequency,
  // and there is no rounding to the nearest one; 1e39 is a valid double beyond the single range; 0
  // fails because curves are counted from 1, while --skip may be 0.
  const Case cases[] = {
      {{"--relative-to", "1001"},
       "mirto: --relative-to takes a band's frequency in Hz (31.5, 63, 125 ... 1000 ... 16000, 20000); not '1001'"},
      {{"--offset", "loud"}, "mirto: --offset takes a number of dB; not 'loud'"},
      {{"--offset", "1e39"}, "mirto: --offset takes a number of dB; not '1e39'"},
      {{"--column", "0"}, "mirto: --column takes a whole number from 1 to 1048576; not '0'"},
      {{"--skip", "1.5"}, "mirto: --skip takes a whole number from 0 to 1073741824; not '1.5'"},
      {{"--average", "octave"}, "mirto: --average takes third-octave; not 'octave'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"import", "in.txt", "-o", "x.dat"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CommandResult run = runBinary(arguments);
    EXPECT_EQ(run.status, 2) << c.firstLine;
    // The first line alone is compared; the pointer to the command's help comes after it.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine);
  }
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"amp.dat", "in.txt"}));
}

TEST_F(CommandLine, TheDefaultOutputOfImportIsTheInputsNameEndingInDat) {
  // A hidden input stays hidden; a name that is all ending after its dot has none to replace.
  struct Case {
    const char* input;
    const char* output;
  };
  // Only what follows the last dot is replaced, so a.b.c keeps its ".b", and a name without a dot
  // gets .dat appended.
  const Case cases[] = {
      {"sweep.txt", "sweep.dat"}, {".m.csv", ".m.dat"},         {".csv", ".csv.dat"},
      {"a.b.c", "a.b.dat"},       {"noending", "noending.dat"},
  };
  for (const Case& c : cases) {
    testing::writeBytes(c.input, "20 1\n20000 1\n");
    const CommandResult run = runBinary({"import", c.input});
    EXPECT_EQ(run.status, 0) << c.input << ": " << run.err;
    // Exporting the expected name proves more than its existence: the file there must also load as
    // a data file.
    EXPECT_EQ(runBinary({"export", c.output}).status, 0) << c.input << " gave no " << c.output;
    // Clears both files away, so that a later case cannot pass on what an earlier one wrote.
    std::remove(c.input);
    std::remove(c.output);
  }
}

// ---------------------------------------------------------------------------------------------
// chart and report

TEST_F(CommandLine, ChartWritesPngAndSvgFilesAndPngToStandardOutput) {
  // The ending chooses the format, in capitals too, as AMP.SVG shows. With "-" there is no ending,
  // and the picture is a PNG.
  ASSERT_EQ(runBinary({"chart", "amp.dat", "-o", "amp.png"}).status, 0);
  ASSERT_EQ(runBinary({"chart", "amp.dat", "-o", "AMP.SVG", "--paper"}).status, 0);
  const CommandResult toStandardOutput = runBinary({"chart", "amp.dat", "-o", "-", "--scale", "1x1"});
  ASSERT_EQ(toStandardOutput.status, 0) << toStandardOutput.err;

  const std::string png = readAll("amp.png");
  png_image image{};
  // libpng's simplified reader expects a zeroed structure with this version set, and refuses it
  // otherwise.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  // The chart has 640 by 200 dots; the default scale of 2x4 makes that 1280 by 800, and 1x1 below
  // keeps 640 by 200.
  EXPECT_EQ(image.width, 1280u);
  EXPECT_EQ(image.height, 800u);
  // Only the header was read. Finishing the read would release libpng's state, so without that
  // step it has to be released by hand.
  png_image_free(&image);
  png_image small{};
  small.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&small, toStandardOutput.out.data(), toStandardOutput.out.size()));
  EXPECT_EQ(small.width, 640u);
  EXPECT_EQ(small.height, 200u);
  png_image_free(&small);
  const std::string svg = readAll("AMP.SVG");
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 40);
  EXPECT_NE(svg.find("fill=\"#ffffff\""), std::string::npos) << "on paper: a white background";
}

// The width and height a PNG's header gives; 0x0 for bytes that are no PNG.
std::pair<unsigned, unsigned> pngSize(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {0, 0};
  // The size is copied out before the image is freed.
  const std::pair size{image.width, image.height};
  png_image_free(&image);
  return size;
}

TEST_F(CommandLine, TheScaleIsTakenFromOneToSixteenEachWayAndNoFurther) {
  // The four corners of the permitted range; 16x16 is the largest picture, 10240 by 3200.
  for (auto [across, down] : {std::pair{1u, 1u}, {16u, 1u}, {1u, 16u}, {16u, 16u}}) {
    const std::string scale = std::to_string(across) + "x" + std::to_string(down);
    const CommandResult run = runBinary({"chart", "amp.dat", "-o", "-", "--scale", scale});
    ASSERT_EQ(run.status, 0) << scale << ": " << run.err;
    EXPECT_EQ(pngSize(run.out), std::pair(640 * across, 200 * down)) << scale;
  }
  // Besides values just outside the range, these are malformed ones: a missing factor, a third
  // factor, a sign and a fraction. "2x2.5" must not be read as 2x2 with the rest ignored.
  for (const char* scale : {"17x1", "1x17", "17x17", "0x1", "1x0", "-1x2", "2", "2x", "x2", "2x2x2", "2x2.5"}) {
    const CommandResult run = runBinary({"chart", "amp.dat", "-o", "x.png", "--scale", scale});
    EXPECT_EQ(run.status, 2) << scale;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
              "mirto: --scale takes AxD, whole numbers from 1 to 16, such as 2x4; not '" + std::string(scale) + "'");
  }
  EXPECT_EQ(directory.names(), std::vector<std::string>{"amp.dat"}) << "nothing written for a refused scale";
}

// Three bytes a pixel, row after row from the top without padding. At width 640 the pixel (1, 1)
// starts at byte (640 + 1) * 3 = 1923. at() returns it as 0xRRGGBB and checks no bounds, so
// callers must stay inside the picture.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  std::uint32_t at(int x, int y) const {
    const auto i = static_cast<std::size_t>((y * width + x) * 3);
    return static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  }
};

// Reports a bad file with ADD_FAILURE and returns an empty 0 by 0 picture, because googletest's
// fatal assertions work only in functions that return void. Callers have to check the size before
// they read pixels.
RgbPicture readPng(const std::string& path) {
  const std::string bytes = readAll(path);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  RgbPicture picture;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    ADD_FAILURE() << path << ": not a PNG";
    return picture;
  }
  // Set between the two reading steps, this makes libpng convert to 8-bit RGB whatever the file
  // stores. It also has to come before PNG_IMAGE_SIZE, which works out the buffer from the format.
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without gaps, as at() assumes. This call also releases
  // libpng's state, so no png_image_free follows.
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr));
  return picture;
}

// Inside the frame the chart of two sets lights every pixel that either set's own chart
// lights and no other; a pixel of one curve alone has that curve's colour (white, then
// yellow), the second drawn over the first; the grid stays grey.
TEST_F(CommandLine, ChartOfTwoSetsLightsWhatEitherSetsChartLightsEachCurveInItsColour) {
  // Changes the responses at 31.5 Hz, 10 kHz and 20 kHz, so the curves part at both ends and
  // coincide between. The blank and line end in the patterns tie them to responses: the mantissa
  // 2.5 of the 250 Hz band is followed by more blanks and a number.
  std::string other = replaced(AMP_DAT, "-2.5 \r\n", "2.5 \r\n");
  other = replaced(other, " 1.5 \r\n", "-3 \r\n");
  other = replaced(other, "-6.125 \r\n", "4 \r\n");
  testing::writeBytes("other.dat", other);
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"amp.dat", "-o", "a.png"},
                                             {"other.dat", "-o", "b.png"},
                                             {"amp.dat", "other.dat", "-o", "both.png"},
                                             {"amp.dat", "other.dat", "-o", "mono.png", "--monochrome"}}) {
    // At 1x1 a pixel of the file is a dot of the chart, so the four pictures can be compared
    // position by position.
    std::vector<std::string> command = {"chart", "--scale", "1x1"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const CommandResult run = runBinary(command);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const RgbPicture a = readPng("a.png"), b = readPng("b.png"), both = readPng("both.png"), mono = readPng("mono.png");
  ASSERT_EQ(both.width, 640);
  ASSERT_EQ(both.height, 200);
  constexpr std::uint32_t BLACK = 0, GREY = 0xAAAAAA, WHITE = 0xFFFFFF, YELLOW = 0xFFFF55;
  int firstAlone = 0, secondAlone = 0;
  // These limits keep to the inside of the frame, where the rule holds. Text around it belongs to
  // each picture and is not the sum of the others.
  for (int y = 17; y <= 187; ++y) {
    for (int x = 100; x <= 622; ++x) {
      // A chart of one set draws its curve in white and the grid in grey, so white in a.png or
      // b.png tells where that curve runs.
      const bool inA = a.at(x, y) == WHITE, inB = b.at(x, y) == WHITE;
      const bool lit = a.at(x, y) != BLACK || b.at(x, y) != BLACK;
      // The order of the tests is the drawing order: where both curves pass, yellow wins because
      // the second covers the first. A dot lit in either picture without being on a curve is grid
      // and must be grey.
      const std::uint32_t expected = inB ? YELLOW : inA ? WHITE : lit ? GREY : BLACK;
      ASSERT_EQ(both.at(x, y), expected) << x << "," << y;
      EXPECT_NE(mono.at(x, y), YELLOW) << "one colour for all curves without colour";
      firstAlone += inA && !inB;
      secondAlone += inB && !inA;
    }
  }
  // Guards the comparison against passing for nothing: if the two files gave the same curve, the
  // loop would agree everywhere and both counts would stay 0.
  EXPECT_GT(firstAlone, 200);
  EXPECT_GT(secondAlone, 200);
}

// The report as the program saves it: 18 lines, the ruled table of the 13 responses.
std::vector<std::string> expectedReport(const std::string& rule) {
  std::vector<std::string> lines = {"Tabular Frequency Response Chart",
                                    "Equipment Tested :Amp \xE6"
                                    "A-1, \"B\"",
                                    "Frequency          Response", rule};
  const char* bands[] = {"  31.5", "    63", "   125", "   250", "   500", " 1,000", " 2,000",
                         " 4,000", " 8,000", "10,000", "12,500", "16,000", "20,000"};
  // Numbers have a place for the sign in front and a blank behind, and no zero before the point: "
  // .25 " and "-.5 ". The trailing blanks belong to the expected bytes.
  const char* responses[] = {"-2.5 ", "-1 ", "-.5 ",  " 0 ", " 0 ", " 0 ",    " .25 ",
                             " .5 ",  " 1 ", " 1.5 ", " 2 ", " 3 ", "-6.125 "};
  for (int b = 0; b < 13; ++b) lines.push_back(std::string(bands[b]) + std::string(8, ' ') + responses[b]);
  lines.push_back(rule);
  return lines;
}

// The ending follows the last line as well, so a report that lacks its final line break does not
// compare equal.
std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

TEST_F(CommandLine, ReportInTheLocalesEncodingAndAsTheSavedBytes) {
  std::string utf8Rule;
  // U+2500 takes three bytes in UTF-8, so the rule is built by appending it 79 times; the repeat
  // constructor used for the CP437 rule takes a single char.
  for (int i = 0; i < 79; ++i) utf8Rule += "\u2500";
  std::vector<std::string> utf8Lines = expectedReport(utf8Rule);
  utf8Lines[1] = "Equipment Tested :Amp \u00B5A-1, \"B\"";
  const CommandResult utf8 = runBinary({"report", "amp.dat"}, {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(utf8.status, 0) << utf8.err;
  EXPECT_EQ(utf8.out, joined(utf8Lines, "\n"));

  // The locale is still UTF-8 here, which shows that --cp437 overrides it and changes the line
  // ends to CR LF as well.
  const CommandResult cp437 = runBinary({"report", "amp.dat", "--cp437"}, {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(cp437.status, 0) << cp437.err;
  EXPECT_EQ(cp437.out, joined(expectedReport(std::string(79, '\xC4')), "\r\n"));

  // A locale without those characters gets ASCII only, one line per report line.
  const CommandResult ascii = runBinary({"report", "amp.dat"}, {"LC_ALL=C"});
  EXPECT_EQ(ascii.status, 0) << ascii.err;
  EXPECT_EQ(linesOf(ascii.out).size(), 18u);
  // A plain char may be signed, and a byte such as C4 would then be negative and pass as below
  // 0x80; the cast prevents that.
  for (char c : ascii.out) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
}

// The report is written from memory: a temporary directory that cannot take a file changes
// nothing. Root may write into a folder without write permission, so a plain file stands for a
// folder that takes nothing whoever the user is.
TEST_F(CommandLine, ReportNeedsNoTemporaryDirectory) {
  testing::writeBytes("plain-file", "");
  std::filesystem::create_directory("read-only");
  std::filesystem::permissions("read-only", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const std::string here = std::filesystem::current_path().string();
  const std::string expected = joined(expectedReport(std::string(79, '\xC4')), "\r\n");
  // Three ways for a temporary file to fail: the folder does not exist, is a file, or cannot be
  // written. The output must be the same bytes in all of them.
  for (const std::string folder : {"missing/folder", "plain-file", "read-only"}) {
    SCOPED_TRACE(folder);
    const CommandResult report = runBinary({"report", "amp.dat", "--cp437"}, {"TMPDIR=" + here + "/" + folder});
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.out, expected);
  }
  std::filesystem::permissions("read-only", std::filesystem::perms::owner_all);
}

// ---------------------------------------------------------------------------------------------
// Names and texts in the locale's encoding

constexpr const char* UTF8_LOCALE = "LC_ALL=C.UTF-8";

// The title line of a data file: its second line.
std::string titleLine(const std::string& dataFile) {
  // Skips the first line and its two end bytes. The text must contain that line end: for the empty
  // string readAll gives for a missing file, the start lies past the end, substr throws and the
  // test fails.
  const std::size_t start = dataFile.find("\r\n") + 2;
  return dataFile.substr(start, dataFile.find("\r\n", start) - start);
}

TEST_F(CommandLine, NamesAreTheShellsAndTheFileTheyMakeLoadsOnTheLoadScreen) {
  testing::writeBytes("Gr\u00FCn.dat", AMP_DAT);
  // The name goes to the program as UTF-8 bytes and has to reach the file system unchanged,
  // although the texts inside the file are converted to CP437.
  const CommandResult exported = runBinary({"export", "Gr\u00FCn.dat", "-o", "Gr\u00FCn.csv"}, {UTF8_LOCALE});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(readAll("Gr\u00FCn.csv"), AMP_CSV);

  const CommandResult imported = runBinary({"import", "Gr\u00FCn.csv", "-o", "Stra\u00DFe.dat"}, {UTF8_LOCALE});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.err, "mirto: Gr\u00FCn.csv: a table of export; 13 bands written to Stra\u00DFe.dat\n");
  EXPECT_EQ(directory.names(),
            (std::vector<std::string>{"Gr\u00FCn.csv", "Gr\u00FCn.dat", "Stra\u00DFe.dat", "amp.dat"}));
  EXPECT_EQ(withoutDateAndTime(readAll("Stra\u00DFe.dat")), withoutDateAndTime(AMP_DAT));

  // Typed on the Load screen, the same name finds the file and the set loads.
  testing::PtyOptions options;
  options.workingDirectory = directory.path().string();
  testing::PtySession session(options);
  // Each key is sent only after the prompt it answers is on the screen, so it cannot land on the
  // screen before. The numbers are the row and column where the text must appear.
  ASSERT_TRUE(session.waitForText(12, 13, "Enter Selection")) << session.row(12);
  session.send("3");
  ASSERT_TRUE(session.waitForText(6, 1, "Enter File to Load ? ")) << session.row(6);
  const std::string listing = session.row(3) + session.row(4);
  // The listing pads names to eight characters before the ending, counted as characters and not as
  // UTF-8 bytes: six letters get two blanks here, and the four of the other name get four.
  EXPECT_NE(listing.find("Stra\u00DFe  .dat"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Gr\u00FCn    .dat"), std::string::npos) << listing;
  // Typed with a small s, yet the file begins with a capital: this screen ignores case, which the
  // commands do not.
  session.send("stra\u00DFe.dat\r");
  // The date shows that the set was loaded; an unknown name would not lead here.
  ASSERT_TRUE(session.waitForText(7, 1, "Date of Test :")) << session.row(7) << session.row(8) << session.row(9);
  session.send(" ");
  ASSERT_TRUE(session.waitForText(12, 13, "Enter Selection"));
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
}

TEST_F(CommandLine, ATitleIsKeptInCp437WithAQuestionMarkAndAWarningForWhatItLacks) {
  testing::writeBytes("sweep.txt", "20 0\n20000 3\n");
  struct Case {
    const char* what;
    std::string title;
    std::string locale;
    std::string kept;
    std::string warning;
  };
  const Case cases[] = {
      {"characters CP437 has", "Sweep \u00B5 \u00B1\u00BD", UTF8_LOCALE, "Sweep \xE6 \xF1\xAB", ""},
      {"an arrow, the glyph of the end-of-file code", "amp \u2192 speaker", UTF8_LOCALE, "amp ? speaker",
       "mirto: warning: the title holds U+2192 '\u2192', which code page 437 lacks; it is written as '?'\n"},
      {"no character CP437 has", "\u65E5\u672C", UTF8_LOCALE, "??",
       "mirto: warning: the title holds U+65E5 '\u65E5', which code page 437 lacks; it is written as '?'\n"},
      {"a control sequence",
       "a\x1b]0;x\x07"
       "b",
       UTF8_LOCALE, "a?]0;x?b",
       "mirto: warning: the title holds U+001B, which code page 437 lacks; it is written as '?'\n"},
      {"the C locale's bytes as ISO 8859-1", "Gr\xFCn", "LC_ALL=C", "Gr\x81n", ""},
  };
  for (const Case& c : cases) {
    const CommandResult run = runBinary({"import", "sweep.txt", "-o", "sweep.dat", "--title", c.title}, {c.locale});
    ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
    // The warning comes before the summary, and the import still succeeds. Where the title fits,
    // the expected warning is empty and the summary stands alone.
    EXPECT_EQ(run.err, c.warning + "mirto: sweep.txt: 2 points, 20 Hz to 20000 Hz; 13 bands written to sweep.dat\n")
        << c.what;
    const std::string written = readAll("sweep.dat");
    EXPECT_EQ(titleLine(written), c.kept) << c.what;
    const CommandResult exported = runBinary({"export", "sweep.dat"}, {UTF8_LOCALE});
    EXPECT_EQ(exported.status, 0) << c.what << ": " << exported.err;
  }
}

TEST_F(CommandLine, TheDefaultTitleIsTheInputsNameInCp437) {
  testing::writeBytes("\u65E5 Gr\u00FCn.txt", "20 0\n20000 3\n");
  const CommandResult run = runBinary({"import", "\u65E5 Gr\u00FCn.txt"}, {UTF8_LOCALE});
  ASSERT_EQ(run.status, 0) << run.err;
  // The warning says that the title came from the input's name, since the user typed no title. The
  // output's name keeps the character that the title loses: the limits of CP437 apply to the
  // content, not to file names.
  EXPECT_EQ(run.err,
            "mirto: warning: the title (the input's name) holds U+65E5 '\u65E5', which code page 437 lacks; it is "
            "written as '?'\n"
            "mirto: \u65E5 Gr\u00FCn.txt: 2 points, 20 Hz to 20000 Hz; 13 bands written to \u65E5 Gr\u00FCn.dat\n");
  EXPECT_EQ(titleLine(readAll("\u65E5 Gr\u00FCn.dat")), "? Gr\x81n.txt");
}

// ---------------------------------------------------------------------------------------------
// Control codes a file holds

// A title that retitles the window, clears the screen and starts a C1 sequence (0x9B in CP437
// is the cent sign, and must stay one).
const std::string HOSTILE_TITLE = "T\x1b]0;owned\x07\x1b[2J\x9b";

TEST_F(CommandLine, AReportShowsATitlesControlCodesAsTheScreensDo) {
  // Puts the title with control codes in place of the normal one and leaves the rest of the file
  // valid, so that loading it succeeds.
  testing::writeBytes("hostile.dat", replaced(AMP_DAT,
                                              "Amp \xE6"
                                              "A-1, \"B\"",
                                              HOSTILE_TITLE));
  struct Case {
    const char* locale;
    std::string titleLine;
  };
  const Case cases[] = {
      {UTF8_LOCALE, "Equipment Tested :T\u2190]0;owned\u2022\u2190[2J\u00A2"},
      {"LC_ALL=C", "Equipment Tested :T<]0;owned.<[2Jc"},
  };
  for (const Case& c : cases) {
    const CommandResult run = runBinary({"report", "hostile.dat"}, {c.locale});
    ASSERT_EQ(run.status, 0) << c.locale << ": " << run.err;
    const auto lines = linesOf(run.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.titleLine) << c.locale;
    // Checks the whole report, not just the title: no byte below 0x20 may remain except the line
    // end. The cast keeps bytes of UTF-8 characters, negative where char is signed, from being
    // counted as control codes.
    for (char b : run.out) EXPECT_TRUE(b == '\n' || static_cast<unsigned char>(b) >= 0x20) << c.locale;
  }
}

TEST_F(CommandLine, RawReportBytesGoIntoAPipeButNotToATerminal) {
  testing::writeBytes("hostile.dat", replaced(AMP_DAT,
                                              "Amp \xE6"
                                              "A-1, \"B\"",
                                              HOSTILE_TITLE));
  // runBinary catches the output, so it is no terminal and the bytes must pass unchanged, control
  // codes included.
  const CommandResult piped = runBinary({"report", "hostile.dat", "--cp437"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find(HOSTILE_TITLE), std::string::npos);

  testing::PtyOptions options;
  options.workingDirectory = directory.path().string();
  options.command = {MIRTO_BINARY, "report", "hostile.dat", "--cp437"};
  testing::PtySession session(options);
  // The same command on a pseudo-terminal is a usage error. It is refused before any output, as
  // the search for a word of the title confirms.
  EXPECT_EQ(session.waitForExit(), 2);
  EXPECT_EQ(session.output().find("owned"), std::string::npos) << "nothing of the file on the terminal";
  EXPECT_TRUE(session.errorOutput().starts_with(
      "mirto: standard output is a terminal: --cp437 gives raw bytes only into a file or a pipe\n"))
      << session.errorOutput();
}

TEST_F(CommandLine, MessagesShowNamesAndQuotedFieldsOnOneLineWithoutControlCodes) {
  // Each bad row between rows of data, so that it is no header or trailer to skip.
  testing::writeBytes("escape.txt", "20 1\n40 \x1b[2J\x1b]2:owned\x07\n20000 2\n");
  // The length is given because the text holds a zero byte: built from the literal alone, the
  // string would end after "40 a". The 20 bytes are 5 for the first line, 7 for the second and 8
  // for the third.
  testing::writeBytes("nul.txt", std::string("20 1\n40 a\0b\n20000 2\n", 20));
  // Sixty characters, to be cut to the first 40 with "..." behind them in the message.
  testing::writeBytes("long.txt", "20 1\n40 " + std::string(60, 'x') + "\n20000 2\n");
  testing::writeBytes("lines.csv",
                      "band,frequency_hz,response_db,text\n\"a\nb\nc\nd\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\",1,2,\n");
  const std::string FOLLOW =
      " yet rows of numbers follow at line 3: the data must be one block; remove the line, or start at line 3 with "
      "--skip 2\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"export", "no\x1b[2Jsuch.dat"}, "mirto: no\\x1B[2Jsuch.dat: no such file\n"},
      {{"import", "escape.txt", "-o", "x.dat"},
       "mirto: escape.txt:2: '\\x1B[2J\\x1B]2:owned\\x07' is not a number," + FOLLOW},
      {{"import", "nul.txt", "-o", "x.dat"}, "mirto: nul.txt:2: 'a\\x00b' is not a number," + FOLLOW},
      {{"import", "long.txt", "-o", "x.dat"},
       "mirto: long.txt:2: '" + std::string(40, 'x') + "...' is not a number," + FOLLOW},
      {{"import", "lines.csv", "-o", "x.dat"},
       "mirto: lines.csv:2: 'a...' is neither a band, the title nor a text line 1 to 15\n"},
  };
  for (const Case& c : cases) {
    const CommandResult run = runBinary(c.arguments, {UTF8_LOCALE});
    EXPECT_EQ(run.status, 1) << c.message;
    // The full text is compared, so a raw ESC or BEL in the message would fail even if the rest
    // were right.
    EXPECT_EQ(run.err, c.message);
  }
}

}  // namespace
}  // namespace mirto
