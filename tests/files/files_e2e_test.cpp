// Saving and loading through the real binary in a pseudo-terminal, on real files.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/file_fixtures.h"
#include "support/pty_session.h"
#include "support/screen_rows.h"

namespace mirto::testing {
namespace {

// A data file as another run wrote it: every band line in its zones, texts with bytes that
// cannot be typed.
const std::string START_FILE =
    "[MIRTODATA]   03-14-1989    09:05:30\r\n"
    "Reel to reel \xC4 channel A\r\n"
    " 3.150000095367432 " +
    blanks(9) +
    "-1 \r\n"
    " 6.300000190734863 " +
    blanks(9) +
    " .5 \r\n"
    " 1.25 " +
    blanks(8) +
    " .1000000014901161 \r\n"
    " 2.5 " +
    blanks(9) +
    " 0 \r\n"
    " 5 " +
    blanks(11) +
    "-2.5 \r\n"
    " 1 " +
    blanks(11) +
    " 1 \r\n"
    " 2 " +
    blanks(11) +
    " 2 \r\n"
    " 0 " +
    blanks(11) +
    " 3 \r\n"
    "-1 " +
    blanks(11) +
    " 4 \r\n"
    " 1 " +
    blanks(11) +
    " 5.000000074505806E-002 \r\n"
    " 1.25 " +
    blanks(8) +
    "-4.75 \r\n"
    " 1.600000023841858 " +
    blanks(9) +
    " 0 \r\n"
    " 2 " +
    blanks(11) +
    " 4.5 \r\n"
    "First line\r\n"
    "\x80\xFE\xFF, \"quoted\"\r\n"
    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
    "last\r\n";

// The first line holds the date and time of the save and differs from run to run. The result
// starts with the line end itself, and `bytes` must contain one, since `substr` throws otherwise.
std::string withoutFirstLine(const std::string& bytes) { return bytes.substr(bytes.find("\r\n")); }

// The program runs as a process of its own, so the tests can only send keys, wait for text on its
// screen and look at its files. Each helper waits for a prompt before it sends the key that
// answers it, and a test moves from menu to menu until `endProgram` checks the exit status.
class FilesEndToEnd : public ::testing::Test {
 protected:
  PtySession session;

  // The program has its own working directory, which is not the test's current one, so the tests
  // need the full path.
  std::filesystem::path file(const char* name) const {
    return std::filesystem::path(session.workingDirectory()) / name;
  }

  void waitForMenu() {
    // A failed ASSERT leaves only this helper, and the calling test goes on with its next step.
    ASSERT_TRUE(session.waitForText(1, 27, "Frequency Response Plotting")) << session.row(1);
    ASSERT_TRUE(session.waitForText(12, 13, "Enter Selection"));
  }

  // For saves that succeed: it returns once the menu is back, and the tests then read the file or
  // load it.
  void save(std::string_view typeKey, std::string_view name) {
    session.send("2");
    ASSERT_TRUE(session.waitForText(6, 1, "Enter Output File Type")) << session.row(1);
    session.send(typeKey);
    ASSERT_TRUE(session.waitForText(3, 1, "Enter File Name with Extension :? "));
    session.send(std::string(name) + "\r");
    ASSERT_TRUE(session.waitForText(10, 1, "Is this information Correct (Y/N)"));
    session.send("y");
    waitForMenu();
  }

  // Selection 3 and a name at the prompt, which stands on row 6 while the listing takes a row.
  void startLoad(std::string_view name) {
    // It returns without waiting for the outcome, because a name may be loaded, refused or
    // answered with an error, and each test waits for its own.
    session.send("3");
    ASSERT_TRUE(session.waitForText(6, 1, "Enter File to Load ? ")) << session.row(6);
    session.send(std::string(name) + "\r");
  }

  void endProgram() {
    session.send("6");
    EXPECT_EQ(session.waitForExit(), 0);
  }
};

TEST_F(FilesEndToEnd, ASavedDataFileLoadsBackAndSavesAgainToTheSameBytes) {
  waitForMenu();
  writeBytes(file("start.dat"), START_FILE);

  startLoad("start.dat");
  ASSERT_TRUE(session.waitForText(7, 1, "Date of Test :03-14-1989"));
  ASSERT_TRUE(session.waitForText(8, 1, "Time of Test :09:05:30"));
  ASSERT_TRUE(session.waitForText(9, 1, "Press any key.")) << session.row(9);
  session.send(" ");
  waitForMenu();

  // The copy is saved in capitals and loaded in small letters, so the round trip also depends on
  // names matching whatever their case.
  save("P", "COPY.DAT");
  startLoad("copy.dat");
  // The copy carries the time at which it was saved, so only the label can be waited for.
  ASSERT_TRUE(session.waitForText(8, 1, "Time of Test :"));
  session.send("x");
  waitForMenu();
  save("p", "again.dat");
  endProgram();

  std::string copy = readBytes(file("COPY.DAT"));
  std::string again = readBytes(file("again.dat"));
  // The bytes must match to the last digit and blank. A 3.15 held as a float is written as
  // 3.150000095367432, which with its two blanks takes 19 columns, and 9 more fill two zones of
  // 14.
  EXPECT_EQ(withoutFirstLine(copy), withoutFirstLine(START_FILE));
  EXPECT_EQ(withoutFirstLine(again), withoutFirstLine(START_FILE));
  EXPECT_EQ(copy.substr(0, 14), "[MIRTODATA]   ");
  // The date and time are not known here, but their width is: 14 columns of marker and blanks, 10
  // of date, 4 blanks and 8 of time.
  EXPECT_EQ(copy.find("\r\n"), 36u);
}

TEST_F(FilesEndToEnd, AReportIsRefusedByTheLoadAndAMissingFileReturnsToTheMenu) {
  waitForMenu();
  save("T", "report.dat");
  ASSERT_EQ(readBytes(file("report.dat")).substr(0, 34), "Tabular Frequency Response Chart\r\n");

  startLoad("report.dat");
  ASSERT_TRUE(session.waitForText(7, 1, "report.dat is not a MIRTO Data file."));
  session.send("k");
  // The screen afresh: the listing, an empty prompt, no message.
  ASSERT_TRUE(session.waitForScreen([](PtySession& s) {
    return s.text(6, 1, 30) == "Enter File to Load ? " + blanks(9) && s.text(7, 1, 40) == blanks(40);
  })) << session.row(6);
  // The report is listed although it cannot be loaded, because the listing goes by the extension
  // and not by the content.
  EXPECT_EQ(session.text(3, 1, 18), "report  .dat      ");
  // The load screen is still open after the refusal, so the name is sent alone, without the menu's
  // "3".
  session.send("missing.dat\r");
  ASSERT_TRUE(session.waitForText(8, 1, "Error 53  at pgm-ctr: 612 ")) << session.row(8);
  ASSERT_TRUE(session.waitForText(9, 1, "File not found. Press any key.")) << session.row(9);
  session.send(" ");
  waitForMenu();
  endProgram();
}

TEST_F(FilesEndToEnd, AStrayTypeKeyReturnsToTheMenuAndTheProgramGoesOn) {
  waitForMenu();
  session.send("2");
  ASSERT_TRUE(session.waitForText(6, 1, "Enter Output File Type"));
  session.send("x");
  waitForMenu();
  endProgram();
  // Looked at after the program has ended. `is_empty` counts hidden names too, so a temporary file
  // left behind would also fail here.
  EXPECT_TRUE(std::filesystem::is_empty(session.workingDirectory()));
}

}  // namespace
}  // namespace mirto::testing
