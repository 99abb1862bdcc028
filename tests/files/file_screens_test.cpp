// The save and load screens against the in-memory console, on real files in a fresh directory.
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>

#include "console/storage/files.h"
#include "files/data_file.h"
#include "files/load_screen.h"
#include "files/save_screen.h"
#include "files/file_fixtures.h"
#include "support/screen_rows.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

using testing::readBytes;
using testing::march14th1989;
using testing::writeBytes;
using testing::padded;

// A test scripts all its keys first, then runs a screen to its end. The terminal keeps a frame of
// the screen for each key awaited, so intermediate steps can be checked afterwards, and
// exhausted() shows that the screen took every scripted key.
class FileScreensTest : public ::testing::Test {
 protected:
  testing::TempDirectory directory;
  testing::ScriptedTerminal keys;
  Console console{keys};
  MeasurementSet set;
  DialogState dialog;

  void SetUp() override {
    console.clock = march14th1989;
    setScreenMode(console, DisplayMode::Text);
    fillBandMantissas(set);
    // A few recognisable values, one each among title, responses and text, which tests look for in
    // the written bytes or compare after a load.
    set.title = "Tape deck";
    set.response(5) = -2.5f;
    set.text(2) = "line two";
  }

  std::string row(int r) const { return console.screen.rowText(r); }
  // Waits count from 0: frame 0 is the screen as the first key was awaited. Unlike row(), which
  // sees the screen as it was left, this reaches text erased since.
  std::string rowAtWait(std::size_t wait, int r) const { return keys.frames().at(wait).rowText(r); }

  // A data file of this set, written as the save screen writes it.
  void saveDataFile(const char* name, const MeasurementSet& s) {
    // Bypasses the save screen, so preparing a file uses up no scripted keys and records no
    // frames.
    openFile(console, name, "O");
    writeDataFile(console, s);
  }
};

TEST_F(FileScreensTest, SavingADataFileShowsTheStepsAndWritesTheSet) {
  // The name is read as an input field: leading blanks go and the comma ends it, which leaves
  // RUN1.DAT.
  keys.type("p").line("  RUN1.DAT, old").type("y");
  saveScreen(console, set, dialog);
  EXPECT_TRUE(keys.exhausted());

  // The type question, as the first key was awaited.
  EXPECT_EQ(rowAtWait(0, 1), padded("Save Data to File"));
  EXPECT_EQ(rowAtWait(0, 2), padded("File Types:"));
  EXPECT_EQ(rowAtWait(0, 3), padded(std::string(11, ' ') + "T)abular Ascii"));
  EXPECT_EQ(rowAtWait(0, 4), padded(std::string(11, ' ') + "P)rogram Specific"));
  EXPECT_EQ(rowAtWait(0, 6), padded("Enter Output File Type"));
  // The name prompt, with the choice lines cleared.
  EXPECT_EQ(rowAtWait(1, 2), padded("File Types:Program Specific"));
  EXPECT_EQ(rowAtWait(1, 3), padded("Enter File Name with Extension :? "));
  EXPECT_EQ(rowAtWait(1, 4), padded(""));
  EXPECT_EQ(rowAtWait(1, 6), padded(""));
  // The confirmation.
  std::size_t confirm = keys.frames().size() - 1;
  EXPECT_EQ(rowAtWait(confirm, 3), padded("Output File Name :RUN1.DAT"));
  EXPECT_EQ(rowAtWait(confirm, 10), padded("Is this information Correct (Y/N)"));

  EXPECT_EQ(row(1), padded("Save Data to File"));
  EXPECT_EQ(row(2), padded("File Types:Program Specific"));
  EXPECT_EQ(row(3), padded("Output File Name :RUN1.DAT"));
  EXPECT_EQ(row(6), padded("Opening File :RUN1.DAT"));
  EXPECT_EQ(row(8), padded("Writing Data to File"));
  EXPECT_EQ(row(10), padded(""));

  EXPECT_EQ(dialog.fileName, "RUN1.DAT");
  EXPECT_EQ(dialog.fileTypeKey, "p");
  EXPECT_EQ(dialog.lastKey, "y");
  // The listing is compared whole, so a working file left behind under another name would fail
  // here too.
  EXPECT_EQ(directory.names(), std::vector<std::string>{"RUN1.DAT"});
  std::string bytes = readBytes("RUN1.DAT");
  // The header's 36 characters and its line end make 38.
  EXPECT_EQ(bytes.substr(0, 38), "[MIRTODATA]   03-14-1989    09:05:30\r\n");
  EXPECT_NE(bytes.find("\r\nTape deck\r\n"), std::string::npos);
  // Band 5, 500 Hz, is stored as mantissa 5 with the response -2.5 given in SetUp.
  EXPECT_NE(bytes.find("\r\n 5 " + std::string(11, ' ') + "-2.5 \r\n"), std::string::npos);
}

TEST_F(FileScreensTest, AStrayTypeKeyReturnsToTheMenuWithNothingWritten) {
  for (Key key : {Key::character('x'), Key::character('1'), Key::character(KEY_ENTER), Key::character(KEY_ESCAPE),
                  Key::special(KeyName::F1)}) {
    keys.press(key);
    saveScreen(console, set, dialog);
    // The one key is all the screen takes: it returns at once, without asking again or waiting for
    // another key. Row 2 then still shows the label with no type after it.
    EXPECT_TRUE(keys.exhausted());
    EXPECT_EQ(row(2), padded("File Types:"));
  }
  EXPECT_TRUE(directory.names().empty());
}

TEST_F(FileScreensTest, AnythingButYesAsksForTheTypeAgain) {
  // Each refusal starts over at the type question, so every round scripts a type and a name again.
  // Enter counts as a refusal just like n, and the type key works in either case. Only the
  // confirmed third name may exist afterwards, so nothing is created before the answer.
  keys.type("P").line("first.dat").type("n");
  keys.type("t").line("second.dat").press(Key::character(KEY_ENTER));
  keys.type("T").line("third.dat").type("Y");
  saveScreen(console, set, dialog);
  EXPECT_TRUE(keys.exhausted());
  EXPECT_EQ(directory.names(), std::vector<std::string>{"third.dat"});
  EXPECT_EQ(readBytes("third.dat").substr(0, 34), "Tabular Frequency Response Chart\r\n");
}

TEST_F(FileScreensTest, ALongNameLeavesTheEntryVisibleBeyondColumn70) {
  std::string name(40, 'A');
  // The stray x at the repeated type question ends the screen, which makes the confirmation the
  // last frame but one. The prompt takes 34 columns, so 40 letters reach column 74 and four of
  // them outlast the blanking. The new label and name fill 18 + 40 = 58 columns, followed by 12
  // blanks up to column 70.
  keys.type("P").line(name).type("n").type("x");
  saveScreen(console, set, dialog);
  // The entry stood at columns 35 to 74; columns 1 to 70 were blanked before the name.
  EXPECT_EQ(rowAtWait(keys.frames().size() - 2, 3),
            padded("Output File Name :" + name + std::string(12, ' ') + "AAAA"));
}

TEST_F(FileScreensTest, AnEmptyNameShowsError64AndReturnsAfterAKey) {
  // An empty name is accepted at the prompt and even confirmed; it fails only at the open. The
  // last key, a space, answers the error message.
  keys.type("P").enter().type("y").type(" ");
  saveScreen(console, set, dialog);
  EXPECT_TRUE(keys.exhausted());
  EXPECT_EQ(rowAtWait(keys.frames().size() - 1, 6), padded("Opening File :"));
  // The number after pgm-ctr tells the step that failed: 601 is opening the output file, 602
  // writing to it.
  EXPECT_EQ(rowAtWait(keys.frames().size() - 1, 8), padded("Error 64  at pgm-ctr: 601 "));
  EXPECT_EQ(rowAtWait(keys.frames().size() - 1, 9), padded("Bad file name. Press any key."));
  EXPECT_EQ(dialog.lastKey, " ");
  EXPECT_FALSE(console.file);
  EXPECT_TRUE(directory.names().empty());
}

TEST_F(FileScreensTest, AReadOnlyTargetIsError75AndStaysAsItWas) {
  writeBytes("old.dat", "former");
  ::chmod("old.dat", 0444);
  // Typed in capitals, the name still has to find old.dat on a case-sensitive file system;
  // otherwise a second file would appear in the listing below.
  keys.type("P").line("OLD.DAT").type("Y").type("k");
  saveScreen(console, set, dialog);
  EXPECT_TRUE(keys.exhausted());
  EXPECT_EQ(rowAtWait(keys.frames().size() - 1, 8), padded("Error 75  at pgm-ctr: 601 "));
  EXPECT_EQ(rowAtWait(keys.frames().size() - 1, 9), padded("Access denied. Press any key."));
  EXPECT_EQ(readBytes("old.dat"), "former");
  EXPECT_EQ(directory.names(), std::vector<std::string>{"old.dat"});
}

TEST_F(FileScreensTest, AFullDiskWhileWritingIsError61AndTheFormerFileStays) {
  writeBytes("old.dat", "former");
  // The header's 38 bytes, the title's 11 and the first band's 33 make 82, so the limit falls
  // inside the second band's line: the file opens, but cannot be written in full.
  testing::FileSizeLimit smallDisk(100);
  // Without the limit the save would succeed and the test would show nothing about a full disk.
  ASSERT_TRUE(smallDisk.applied());
  keys.type("P").line("old.dat").type("Y").type("k");
  saveScreen(console, set, dialog);
  // The limit holds for the whole process, so it is lifted as soon as the screen returns.
  smallDisk.lift();

  EXPECT_TRUE(keys.exhausted());
  EXPECT_EQ(rowAtWait(keys.frames().size() - 1, 8), padded("Writing Data to File"));
  EXPECT_EQ(rowAtWait(keys.frames().size() - 1, 10), padded("Error 61  at pgm-ctr: 602 "));
  EXPECT_EQ(rowAtWait(keys.frames().size() - 1, 11), padded("Disk full. Press any key."));
  // The former contents must survive a write that fails partway, and the listing must show no
  // partial file beside them.
  EXPECT_EQ(readBytes("old.dat"), "former");
  EXPECT_EQ(directory.names(), std::vector<std::string>{"old.dat"});
}

TEST_F(FileScreensTest, LoadingShowsTheListingTheDateAndTimeAndReplacesTheSet) {
  MeasurementSet saved = set;
  // Differs from the usual 1.25 that the set holds before the load, which proves that mantissas
  // come from the file too.
  saved.mantissa(3) = 1.5f;
  saveDataFile("run1.dat", saved);
  // Has another extension and must not appear in the listing on row 3.
  writeBytes("notes.txt", "");
  MeasurementSet before;
  fillBandMantissas(before);
  set = before;

  keys.line("RUN1.DAT").type("q");
  loadScreen(console, set, dialog);
  EXPECT_TRUE(keys.exhausted());
  EXPECT_EQ(set, saved);
  EXPECT_EQ(dialog.fileName, "RUN1.DAT");
  EXPECT_EQ(dialog.loadedHeader, "[MIRTODATA]   03-14-1989    09:05:30");
  EXPECT_EQ(dialog.lastKey, "q");

  EXPECT_EQ(row(1), padded("Load Data"));
  EXPECT_EQ(row(2), padded(""));
  // The listing shows the name as it is on disk, padded to eight characters before the extension,
  // while the prompt keeps the capitals typed.
  EXPECT_EQ(row(3), padded("run1    .dat      "));
  // The free space differs from machine to machine, so only its place is checked: the first digit
  // at index 1, after the blank that a positive number is printed with.
  EXPECT_TRUE(row(4).find(" Bytes free") != std::string::npos && row(4).find_first_of("0123456789") == 1) << row(4);
  EXPECT_EQ(row(5), padded(""));
  EXPECT_EQ(row(6), padded("Enter File to Load ? RUN1.DAT"));
  EXPECT_EQ(row(7), padded("Date of Test :03-14-1989"));
  EXPECT_EQ(row(8), padded("Time of Test :09:05:30"));
  // The key after the load is awaited with a word on the row below.
  EXPECT_EQ(rowAtWait(keys.frames().size() - 1, 9), padded("Press any key."));
  EXPECT_EQ(console.screen.row, 9);
}

TEST_F(FileScreensTest, AFileWithoutTheMarkerIsRefusedAndTheScreenStartsOver) {
  saveDataFile("run1.dat", set);
  writeBytes("report.dat", "Tabular Frequency Response Chart\r\n");
  MeasurementSet before = set;
  before.title = "before";
  // Starts out different from the saved set, so the final comparison holds only if the third name
  // was really loaded.
  MeasurementSet loading = before;

  // Each refusal waits for one key, a and then b, before the name is asked again; c answers the
  // wait after the successful load.
  keys.line("  REPORT.DAT").type("a").line("report.dat").type("b").line("run1.dat").type("c");
  loadScreen(console, loading, dialog);
  EXPECT_TRUE(keys.exhausted());
  // Waits: the name's characters and Enter, then the key after the refusal.
  std::size_t firstRefusal = std::string("  REPORT.DAT\r").size();
  // Two blanks, ten letters of name and Enter are 13 keys, waits 0 to 12. Frame 13 is therefore
  // the refusal, and frame 14 the fresh prompt with the message gone.
  EXPECT_EQ(rowAtWait(firstRefusal, 6), padded("Enter File to Load ?   REPORT.DAT"));
  EXPECT_EQ(rowAtWait(firstRefusal, 7), padded("REPORT.DAT is not a MIRTO Data file."));
  EXPECT_EQ(rowAtWait(firstRefusal + 1, 6), padded("Enter File to Load ? "));
  EXPECT_EQ(rowAtWait(firstRefusal + 1, 7), padded(""));
  EXPECT_EQ(loading, set);
  EXPECT_EQ(dialog.lastKey, "c");
}

TEST_F(FileScreensTest, AHeaderOfJustTheMarkerLoadsWithEmptyDateAndTime) {
  saveDataFile("run1.dat", set);
  std::string bytes = readBytes("run1.dat");
  writeBytes("run1.dat", "[MIRTODATA]" + bytes.substr(bytes.find("\r\n")));
  MeasurementSet loading;
  keys.line("run1.dat").type(" ");
  loadScreen(console, loading, dialog);
  EXPECT_EQ(row(7), padded("Date of Test :"));
  EXPECT_EQ(row(8), padded("Time of Test :"));
  EXPECT_EQ(loading, set);
}

TEST_F(FileScreensTest, LoadErrorsShowTheirMessageAndLeaveTheSetAsItWas) {
  saveDataFile("full.dat", set);
  std::string bytes = readBytes("full.dat");
  std::size_t endOfLine20 = 0;
  for (int line = 0; line < 20; ++line) endOfLine20 = bytes.find("\r\n", endOfLine20) + 2;
  writeBytes("short.dat", bytes.substr(0, endOfLine20));
  writeBytes("empty.dat", "   ");
  // Cuts before the fourth band and puts 1E39 there, beyond the largest single of about 3.4E38.
  // The overflow must be reported before the end of the file is noticed.
  writeBytes("huge.dat", bytes.substr(0, bytes.find("\r\n 2.5 ")) + "\r\n 1E39 0\r\n");
  std::filesystem::create_directory("folder.dat");

  struct Case {
    const char* name;
    const char* message;
    const char* meaning;
  };
  // The step numbers here: 612 is opening the file, 613 reading its header, 614 its body. The
  // listing itself is 611, in the next test.
  const Case cases[] = {
      {"missing.dat", "Error 53  at pgm-ctr: 612 ", "File not found. Press any key."},
      {"", "Error 64  at pgm-ctr: 612 ", "Bad file name. Press any key."},
      {"folder.dat", "Error 75  at pgm-ctr: 612 ", "Access denied (is a folder). Press any key."},
      {"empty.dat", "Error 62  at pgm-ctr: 613 ", "Input past end of file. Press any key."},
      {"short.dat", "Error 62  at pgm-ctr: 614 ", "Input past end of file. Press any key."},
      {"huge.dat", "Error 6  at pgm-ctr: 614 ", "Number out of range. Press any key."},
  };
  for (const Case& c : cases) {
    MeasurementSet loading;
    loading.title = "untouched";
    MeasurementSet before = loading;
    // Drops the previous round's frames, so that back() below belongs to this file.
    keys.forgetFrames();
    keys.line(c.name).type("z");
    loadScreen(console, loading, dialog);
    EXPECT_TRUE(keys.exhausted()) << c.name;
    EXPECT_EQ(loading, before) << c.name;
    EXPECT_FALSE(console.file) << c.name;
    // The message stands one row below the row under the entry, as a fatal error's does.
    const Screen& atKey = keys.frames().back();
    // The prompt's row depends on how many rows the listing takes, so it is searched for instead
    // of assumed.
    int promptRow = 0;
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
      if (atKey.rowText(r).starts_with("Enter File to Load ? ")) promptRow = r;
    }
    ASSERT_GT(promptRow, 0) << c.name;
    // A failure in the body comes after date and time have been shown on the two rows under the
    // prompt, which moves the message from two rows below it to four.
    int messageRow = (std::string_view(c.message).find("614") != std::string_view::npos) ? promptRow + 4
                                                                                         : promptRow + 2;
    EXPECT_EQ(atKey.rowText(messageRow), padded(c.message)) << c.name;
    EXPECT_EQ(atKey.rowText(messageRow + 1), padded(c.meaning)) << c.name;
  }
}

TEST_F(FileScreensTest, NoDataFileToListIsError53BeforeTheNameIsAsked) {
  writeBytes("notes.txt", "");
  MeasurementSet before = set;
  // One key only, for the error message: had the screen gone on to ask for a name, the script
  // would not have been enough.
  keys.type("z");
  loadScreen(console, set, dialog);
  EXPECT_TRUE(keys.exhausted());
  EXPECT_EQ(row(1), padded("Load Data"));
  // The message stands on row 3, where the listing would have begun.
  EXPECT_EQ(row(3), padded("Error 53  at pgm-ctr: 611 "));
  EXPECT_EQ(row(4), padded("File not found. Press any key."));
  EXPECT_EQ(set, before);
}

}  // namespace
}  // namespace mirto
