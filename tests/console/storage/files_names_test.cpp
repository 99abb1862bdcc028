// The rules by which a typed name reaches its file: blanks at the end dropped, case ignored in
// every part of a path, links written through, CP437 inside and the locale's encoding on disk.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "console/storage/files.h"
#include "files/file_fixtures.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

using testing::errorNumberOf;
using testing::readBytes;
using testing::writeBytes;

// CP437 é, ü and É.
constexpr char E_ACUTE = '\x82';
constexpr char U_UMLAUT = '\x81';

// Gives each test a fresh set of names that differ in case, encoding and kind, so that one typed
// name can be checked against the entry it should reach. The names here are relative, so they
// depend on the working directory being the temporary one.
class FileNamesTest : public ::testing::Test {
 protected:
  testing::TempDirectory directory;
  testing::ScriptedTerminal keys;
  // Members are built in the order they are declared, so keys has to stand above the console made
  // from it.
  Console console{keys};

  void SetUp() override {
    // The accented name below is UTF-8, so the locale must agree before any name is converted. A
    // failed assertion here keeps the test body from running.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    writeBytes("Data1.dat", "data1\r\n");
    std::filesystem::create_directory("Sub");
    writeBytes("Sub/Inner.DAT", "inner\r\n");
    writeBytes("\xC3\xA9t\xC3\xA9.dat", "ete\r\n");  // "été.dat" in UTF-8
    writeBytes("target.dat", "target\r\n");
    std::filesystem::create_symlink("target.dat", "live.dat");
    // No made.dat exists at this point: loading through this link fails until a save has created
    // its target.
    std::filesystem::create_symlink("made.dat", "dangling.dat");
    std::filesystem::create_symlink("Sub/Inner.DAT", "inward.dat");
  }
  // The locale belongs to the whole process, so a test that left it changed would alter the name
  // conversion of the next one.
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }

  // Gives the first line alone. The close matters because opening while another file is open is
  // error 55.
  std::string load(std::string_view name) {
    openFile(console, name, "I");
    std::string line = readLine(console);
    closeFile(console);
    return line;
  }

  // Writes no line end, so the file's bytes afterwards are exactly the text. They reach the named
  // file at the close.
  void save(std::string_view name, std::string_view text) {
    openFile(console, name, "O");
    writeField(console, text);
    closeFile(console);
  }
};

// Joins pieces so that a character given by its code stays apart from the letters after it: in one
// literal, a hex escape would also swallow following letters such as the b and e of "ber".
std::string named(std::initializer_list<std::string_view> parts) {
  std::string name;
  for (std::string_view part : parts) name += part;
  return name;
}

TEST_F(FileNamesTest, ATypedNameLoadsTheFileItMeans) {
  struct Case {
    std::string typed;
    std::string line;
  };
  const Case cases[] = {
      {"Data1.dat", "data1"},
      {"DATA1.DAT", "data1"},
      {"data1.dat   ", "data1"},
      {"SUB/INNER.DAT", "inner"},
      {"sub/inner.dat  ", "inner"},
      {"./sub/Inner.dat", "inner"},
      {"Sub/../DATA1.dat", "data1"},
      {named({std::string(1, E_ACUTE), "t", std::string(1, E_ACUTE), ".dat"}), "ete"},
      {named({std::string(1, E_ACUTE), "T", std::string(1, E_ACUTE), ".DAT  "}), "ete"},
      {"LIVE.DAT", "target"},
      {"inward.dat", "inner"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load(c.typed), c.line) << c.typed;
  }
}

TEST_F(FileNamesTest, ANameThatMeansNoFileGivesTheErrorOfWhatIsMissing) {
  struct Case {
    std::string typed;
    int error;
  };
  // A missing last part is 53, while a folder part that is missing or is a plain file is 76. A
  // name of blanks alone is empty once they are dropped, hence 64.
  const Case cases[] = {
      {"missing.dat", 53},   {" data1.dat", 53},  // only blanks at the end are dropped
      {"dangling.dat", 53},                       // its file does not exist yet
      {"nowhere/x.dat", 76}, {"data1.dat/x.dat", 76},
      {"   ", 64},           {"\xC3\xA9t\xC3\xA9.dat", 53},  // the UTF-8 bytes typed are CP437 "├⌐t├⌐"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorNumberOf([&] { openFile(console, c.typed, "I"); }), c.error) << c.typed;
    // A refused open must leave no file behind, or the next row would get error 55 instead of its
    // own.
    EXPECT_FALSE(console.file);
  }
}

TEST_F(FileNamesTest, ASavedNameWritesTheFileItMeansAndMakesNoNewEntry) {
  struct Case {
    std::string typed;
    std::string onDisk;
  };
  const Case cases[] = {
      {"DATA1.DAT", "Data1.dat"},
      {"data1.dat  ", "Data1.dat"},
      {"sub/INNER.dat", "Sub/Inner.DAT"},
      {"LIVE.DAT", "target.dat"},
      {"inward.dat", "Sub/Inner.DAT"},
      {named({std::string(1, E_ACUTE), "T", std::string(1, E_ACUTE), ".DAT"}), "\xC3\xA9t\xC3\xA9.dat"},
  };
  for (const Case& c : cases) {
    // The text contains the typed name, so two rows that write the same file still leave different
    // bytes and a save that did nothing is noticed.
    save(c.typed, "saved as " + c.typed);
    EXPECT_EQ(readBytes(c.onDisk), "saved as " + c.typed) << c.typed;
  }
  std::vector<std::string> unchanged{"Data1.dat", "Sub",        "dangling.dat",         "inward.dat",
                                     "live.dat",  "target.dat", "\xC3\xA9t\xC3\xA9.dat"};
  std::sort(unchanged.begin(), unchanged.end());
  EXPECT_EQ(directory.names(), unchanged);
  // Looks at the link itself, not its target: a save that put a new file in the link's place would
  // fail here.
  EXPECT_TRUE(std::filesystem::is_symlink("live.dat"));
  EXPECT_TRUE(std::filesystem::is_symlink("inward.dat"));
}

TEST_F(FileNamesTest, ANewNameIsMadeAsTypedInTheEncodingOfTheLocale) {
  struct Case {
    std::string typed;
    std::string onDisk;
  };
  // Existing folders are matched ignoring case, so sub becomes Sub, but a new last part keeps the
  // case it was typed in.
  const Case cases[] = {
      {"mine.dat  ", "mine.dat"},
      {"sub/New.dat", "Sub/New.dat"},
      {"DANGLING.DAT", "made.dat"},  // the link's file is created; the link stays
      {named({std::string(1, U_UMLAUT), "ber.dat"}),
       "\xC3\xBC"
       "ber.dat"},
  };
  for (const Case& c : cases) {
    save(c.typed, "new");
    EXPECT_EQ(readBytes(c.onDisk), "new") << c.typed;
    EXPECT_EQ(load(c.typed), "new") << c.typed;
  }
  EXPECT_TRUE(std::filesystem::is_symlink("dangling.dat"));
  EXPECT_FALSE(std::filesystem::exists("mine.dat  "));
}

TEST_F(FileNamesTest, TheListingShowsNamesInCp437SoThatTheyCanBeTyped) {
  listFiles(console, "*.DAT  ");
  std::string shown;
  for (int r = 1; r <= 4; ++r) shown += console.screen.rowText(r);
  // One slot of 18 columns: three characters and five blanks fill the eight of the stem, then four
  // for the extension and six blanks. Were the UTF-8 bytes shown, each é would take two columns
  // and shift the rest.
  std::string ete = named({std::string(1, E_ACUTE), "t", std::string(1, E_ACUTE), "     .dat      "});
  EXPECT_NE(shown.find(ete), std::string::npos) << shown;
  EXPECT_NE(shown.find("Data1   .dat      "), std::string::npos);
  // A listed name typed back is the same file.
  EXPECT_EQ(load(ete.substr(0, 3) + ".dat"), "ete");
}

TEST_F(FileNamesTest, AnOverlongSlashInANameOnDiskIsListedAsTwoUnknownCharacters) {
  // C0 AF is a slash encoded in two bytes where one suffices, which UTF-8 forbids. The literal is
  // split because b is a hex digit.
  writeBytes(
      "a\xC0\xAF"
      "b.dat",
      "overlong\r\n");
  listFiles(console, "A*.DAT");
  std::string shown;
  for (int r = 1; r <= 4; ++r) shown += console.screen.rowText(r);
  EXPECT_NE(shown.find("a??b    .dat"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("a/b"), std::string::npos) << shown;
}

TEST_F(FileNamesTest, WithoutALocaleEncodingNamesAreTheirBytes) {
  // Both the program's locale and LC_ALL have to say C, since a program locale of C alone lets the
  // user's environment decide.
  std::setlocale(LC_CTYPE, "C");
  ::setenv("LC_ALL", "C", 1);
  save(named({std::string(1, E_ACUTE), ".dat"}), "bytes");
  EXPECT_EQ(readBytes("\x82.dat"), "bytes");
  EXPECT_EQ(load("\x82.DAT"), "bytes");
  ::unsetenv("LC_ALL");
}

TEST_F(FileNamesTest, WhileTheProgramHasChosenNoLocaleTheUsersEncodingHolds) {
  std::setlocale(LC_CTYPE, "C");
  ::setenv("LC_ALL", "C.UTF-8", 1);
  save(named({std::string(1, U_UMLAUT), ".dat"}), "user's");
  EXPECT_EQ(readBytes("\xC3\xBC.dat"), "user's");
  ::unsetenv("LC_ALL");
}

TEST(FileNameEncodingTest, DiskNamesAndTypedNamesConvertBothWays) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(diskFileName("\x82t\x82.dat  ", Place::OpenFile), "\xC3\xA9t\xC3\xA9.dat");
  EXPECT_EQ(diskFileName("\xE1\xF8.dat", Place::OpenFile), "\xC3\x9F\xC2\xB0.dat");  // ß°
  EXPECT_EQ(programFileName("\xC3\xA9t\xC3\xA9.dat"), "\x82t\x82.dat");
  // Three bytes that form one character give one question mark, whereas in the next check each
  // stray byte gives its own.
  EXPECT_EQ(programFileName("\xE6\x97\xA5.dat"), "?.dat");  // a character CP437 lacks
  EXPECT_EQ(programFileName("\xE9t\xE9.dat"), "?t?.dat");   // bytes that are no UTF-8
  EXPECT_EQ(programFileName("plain.DAT"), "plain.DAT");
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace mirto
