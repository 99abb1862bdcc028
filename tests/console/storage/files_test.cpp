#include "console/storage/files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <csignal>
#include <cstdint>
#include <limits>
#include <optional>

#include "console/storage/files_internal.h"
#include "console/number_format.h"
#include "files/file_fixtures.h"
#include "support/screen_rows.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

using testing::readBytes;
using testing::errorNumberOf;
using testing::march14th1989;
using testing::writeBytes;
using testing::padded;

class FilesTest : public ::testing::Test {
 protected:
  testing::TempDirectory directory;
  testing::ScriptedTerminal keys;
  Console console{keys};

  void SetUp() override { setScreenMode(console, DisplayMode::Text); }
  std::string row(int r) { return console.screen.rowText(r); }

  // The lines readLine gives for a file of these bytes, up to the end of the file (error 62).
  std::vector<std::string> linesOf(std::string_view bytes) {
    writeBytes("in.dat", bytes);
    openFile(console, "in.dat", "I");
    std::vector<std::string> lines;
    for (;;) {
      try {
        lines.push_back(readLine(console));
      } catch (const FatalError& error) {
        EXPECT_EQ(error.number(), 62);
        break;
      }
    }
    closeFile(console);
    return lines;
  }
};

// « 123456 Bytes free», blank to the end of the row.
bool isFreeSpaceRow(const std::string& row) {
  std::size_t digitsEnd = row.find_first_not_of("0123456789", 1);
  return row.size() == SCREEN_COLUMNS && row[0] == ' ' && digitsEnd > 1 && digitsEnd != std::string::npos &&
         row.compare(digitsEnd, 11, " Bytes free") == 0 &&
         row.find_first_not_of(' ', digitsEnd + 11) == std::string::npos;
}

TEST_F(FilesTest, FieldsZonesAndLineEndsGiveTheBytesOfTheLine) {
  openFile(console, "out.dat", "O");
  writeField(console, std::string(19, 'a'));
  printZone(console);  // column 19: to 28, 9 blanks
  writeField(console, "b");
  printZone(console);  // column 29: to 42
  endFileLine(console);
  printZone(console);  // column 0: a full zone
  writeField(console, std::string(13, 'c'));
  writeField(console, std::string(15, 'd'));
  printZone(console);  // column 28, a multiple: a full 14
  writeField(console, -2.5f);
  endFileLine(console);
  closeFile(console);
  EXPECT_EQ(readBytes("out.dat"), std::string(19, 'a') + std::string(9, ' ') + "b" + std::string(13, ' ') + "\r\n" +
                                      std::string(14, ' ') + std::string(13, 'c') + std::string(15, 'd') +
                                      std::string(14, ' ') + "-2.5 \r\n");
}

// The same lines into memory: the bytes arrive when the file is closed, none when it is dropped,
// and no file is made.
TEST_F(FilesTest, AFileInMemoryGetsTheBytesADiskFileGetsOnceClosed) {
  std::string kept = "before";
  openMemoryFile(console, kept);
  writeField(console, "ab");
  printZone(console);
  writeField(console, -2.5f);
  endFileLine(console);
  EXPECT_EQ(kept, "before");
  closeFile(console);
  EXPECT_EQ(kept, "ab" + std::string(12, ' ') + "-2.5 \r\n");

  std::string dropped;
  openMemoryFile(console, dropped);
  writeField(console, "lost");
  discardFile(console);
  EXPECT_EQ(dropped, "");
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::current_path()));
}

TEST_F(FilesTest, NumbersWrittenInZonesReadBackBitForBit) {
  const float values[] = {3.15f,
                          -1.0f,
                          0.0f,
                          0.1f,
                          1.0e-45f,
                          -1.17549435e-38f,
                          std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::max(),
                          16777215.0f,
                          1.0e16f,
                          123456.789f,
                          -0.05f};
  openFile(console, "numbers.dat", "O");
  for (float value : values) {
    writeField(console, value);
    printZone(console);
  }
  endFileLine(console);
  closeFile(console);

  openFile(console, "numbers.dat", "I");
  for (float value : values) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(readNumberItem(console)), std::bit_cast<std::uint32_t>(value))
        << formatNumber(value);
  }
  EXPECT_EQ(errorNumberOf([&] { readNumberItem(console); }), 62);
}

TEST_F(FilesTest, ReadLineFollowsTheLineRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string longLine(300, 'L');
  const Case cases[] = {
      {"abc\r\n", {"abc"}},
      {"abc", {"abc"}},                    // last line without CR LF
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},  // an empty line
      {"a\rb\r", {"a", "b"}},              // CR without LF
      {"a\nb\nc", {"a\nb\nc"}},            // LF without CR is data
      {"a\n\rb\r\n", {"a\n\rb"}},          // CR right after LF is data
      {"a\r\n\n\nb", {"a", "b"}},          // every LF after the CR goes
      {"ab\x1a"
       "cd\r\nef\r\n",
       {"ab"}},  // Ctrl-Z ends the file
      {"\x1a"
       "abc\r\n",
       {}},
      {"", {}},
      {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},  // NUL is a character
      {"\x80\xC4\xFF\r\n", {"\x80\xC4\xFF"}},
      {longLine + "\r\nnext\r\n", {longLine.substr(0, 255), "next"}},
      {std::string(255, 'x') + "\r\n", {std::string(255, 'x')}},
      // the line end cut by the first read of the file: its line feeds come in the next one
      {std::string(4095, 'c') + "\r\n\nnext\r\n", {std::string(255, 'c'), "next"}},
      {std::string(4094, 'c') + "\r\n\nnext", {std::string(255, 'c'), "next"}},
      {std::string(4095, 'c') + "\r", {std::string(255, 'c')}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linesOf(c.bytes), c.lines) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(FilesTest, ReadItemsFollowTheItemRules) {
  writeBytes("items.dat",
             "  2.5      -1 \r\n"
             "  \"a, b\" , c d  ,x\r\n"
             "12abc,,7\r\n"
             "3 4\r\n\n\n5\n6\r\n"
             "   last");
  openFile(console, "items.dat", "I");
  EXPECT_EQ(readNumberItem(console), 2.5f);
  EXPECT_EQ(readNumberItem(console), -1.0f);
  EXPECT_EQ(readTextItem(console), "a, b");   // quoted: commas kept, quotes dropped
  EXPECT_EQ(readTextItem(console), "c d  ");  // inner and trailing blanks kept
  EXPECT_EQ(readTextItem(console), "x");
  EXPECT_EQ(readNumberItem(console), 12.0f);  // the number at the start of the item
  EXPECT_EQ(readNumberItem(console), 0.0f);   // an empty item
  EXPECT_EQ(readNumberItem(console), 7.0f);
  EXPECT_EQ(readNumberItem(console), 3.0f);  // a blank ends a number
  EXPECT_EQ(readNumberItem(console), 4.0f);  // every line feed after a carriage return is its line end's
  EXPECT_EQ(readNumberItem(console), 5.0f);  // a line feed alone ends a line
  EXPECT_EQ(readNumberItem(console), 6.0f);
  EXPECT_EQ(readTextItem(console), "last");  // the end of the file ends the item
  EXPECT_EQ(errorNumberOf([&] { readTextItem(console); }), 62);
}

// Items cut anywhere by the reads of a file larger than what is read ahead at once.
TEST_F(FilesTest, ItemsAcrossTheReadsOfALargeFileAreReadWhole) {
  constexpr int LINES = 4000;
  std::string bytes;
  for (int i = 0; i < LINES; ++i) {
    bytes +=
        "  " + std::to_string(i) + ".5 ,\"text, " + std::to_string(i) + "\"  ,  word " + std::to_string(i) + "  \r\n";
  }
  ASSERT_GT(bytes.size(), 2u * 64 * 1024);
  writeBytes("large.dat", bytes);
  openFile(console, "large.dat", "I");
  for (int i = 0; i < LINES; ++i) {
    ASSERT_EQ(readNumberItem(console), static_cast<float>(i) + 0.5f) << i;
    ASSERT_EQ(readTextItem(console), "text, " + std::to_string(i));
    ASSERT_EQ(readTextItem(console), "word " + std::to_string(i) + "  ");
  }
  EXPECT_EQ(errorNumberOf([&] { readTextItem(console); }), 62);
  closeFile(console);
}

// The read-ahead of one file is kept for the next: what the next file gives is its own bytes
// alone, however much more the last one had.
TEST_F(FilesTest, AFileReadAfterALongerOneGivesOnlyItsOwnBytes) {
  writeBytes("long.dat", std::string(3000, 'x') + "\r\nlast line of the long file\r\n");
  writeBytes("short.dat", "ab\r\n");
  openFile(console, "long.dat", "I");
  EXPECT_EQ(readLine(console), std::string(255, 'x'));
  closeFile(console);
  for (int again = 0; again < 2; ++again) {
    openFile(console, "short.dat", "I");
    EXPECT_EQ(readLine(console), "ab");
    EXPECT_EQ(errorNumberOf([&] { readLine(console); }), 62);
    closeFile(console);
  }
}

TEST_F(FilesTest, AnItemAfterOnlyBlanksIsReadPastTheEnd) {
  for (std::string bytes : {"", "     ", "   \x1a 12\r\n"}) {
    writeBytes("blank.dat", bytes);
    openFile(console, "blank.dat", "I");
    EXPECT_EQ(errorNumberOf([&] { readTextItem(console); }), 62) << bytes;
    closeFile(console);
  }
}

TEST_F(FilesTest, TheItemsOfALineCountTowardsItsBound) {
  // Items of three bytes: the bound falls after the first digit of one of them, which ends there
  // as at a line end; its second digit starts the next line.
  static_assert(MAX_FILE_LINE_BYTES % 3 == 1);
  constexpr std::size_t WHOLE_ITEMS = MAX_FILE_LINE_BYTES / 3;
  std::string line;
  for (std::size_t i = 0; i < WHOLE_ITEMS + 2; ++i) line += "12,";
  writeBytes("items.dat", line + "\r\n");
  openFile(console, "items.dat", "I");
  for (std::size_t i = 0; i < WHOLE_ITEMS; ++i) ASSERT_EQ(readNumberItem(console), 12.0f) << "item " << i;
  EXPECT_EQ(readNumberItem(console), 1.0f);
  EXPECT_EQ(readNumberItem(console), 2.0f);
  EXPECT_EQ(readNumberItem(console), 12.0f);
  closeFile(console);
}

TEST_F(FilesTest, HugeFilesAndHugeLinesAreReadWithoutTrouble) {
  // Ten times the longest line: it ends after each MiB, and its own line end then ends an
  // empty line.
  std::string oneLine(10 * 1024 * 1024, 'x');
  writeBytes("oneline.dat", oneLine + "\r\nend\r\n");
  openFile(console, "oneline.dat", "I");
  for (int mebibyte = 1; mebibyte <= 10; ++mebibyte) EXPECT_EQ(readLine(console), std::string(255, 'x'));
  EXPECT_EQ(readLine(console), "");
  EXPECT_EQ(readLine(console), "end");
  closeFile(console);

  std::string noise(8 * 1024 * 1024, '\0');
  std::uint32_t state = 12345;
  for (char& c : noise) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
    if (c == END_OF_FILE_BYTE) c = '\r';
  }
  writeBytes("noise.dat", noise);
  openFile(console, "noise.dat", "I");
  std::size_t lines = 0;
  EXPECT_EQ(errorNumberOf([&] {
              for (;;) {
                EXPECT_LE(readLine(console).size(), 255u);
                ++lines;
              }
            }),
            62);
  EXPECT_GT(lines, 1000u);
}

// Lines of ten bytes, then what is left of `size` as one line without a line end.
struct SizedFile {
  std::string bytes;
  std::vector<std::string> lines;
};

SizedFile fileOfSize(std::size_t size) {
  SizedFile file;
  for (std::size_t n = 0; file.bytes.size() + 10 <= size; ++n) {
    char line[11];
    std::snprintf(line, sizeof line, "%08zu", n);
    file.lines.emplace_back(line);
    file.bytes += std::string(line) + "\r\n";
  }
  if (file.bytes.size() < size) {
    file.lines.emplace_back(size - file.bytes.size(), 'x');
    file.bytes += file.lines.back();
  }
  return file;
}

TEST_F(FilesTest, ARegularFileIsReadWholeWhereverItsSizeFallsAgainstTheReadAhead) {
  for (std::size_t size : {0, 1, 9, 10, 4095, 4096, 4097, 65535, 65536, 65537, 200003}) {
    const SizedFile file = fileOfSize(size);
    ASSERT_EQ(file.bytes.size(), size);
    EXPECT_EQ(linesOf(file.bytes), file.lines) << size;
  }
}

// Bytes added after the open, before the first read, are read with the rest.
TEST_F(FilesTest, AFileThatGrowsBeforeItIsReadIsReadToItsNewEnd) {
  for (std::size_t added : {1, 4000, 70000}) {
    const SizedFile first = fileOfSize(100), more = fileOfSize(added);
    writeBytes("growing.dat", first.bytes);
    openFile(console, "growing.dat", "I");
    std::ofstream("growing.dat", std::ios::binary | std::ios::app) << more.bytes;
    std::vector<std::string> lines;
    while (errorNumberOf([&] { lines.push_back(readLine(console)); }) == 0) {
    }
    closeFile(console);
    std::vector<std::string> expected = first.lines;
    expected.insert(expected.end(), more.lines.begin(), more.lines.end());
    EXPECT_EQ(lines, expected) << added;
  }
}

TEST_F(FilesTest, TheEntrySpelledAsTypedComesBeforeOnesThatDifferInCase) {
  writeBytes("Twin.dat", "upper\r\n");
  writeBytes("twin.dat", "lower\r\n");
  struct Case {
    const char* typed;
    const char* line;
  };
  const Case cases[] = {{"twin.dat", "lower"}, {"Twin.dat", "upper"}, {"TWIN.DAT", "upper"}};  // then byte order
  for (const Case& c : cases) {
    openFile(console, c.typed, "I");
    EXPECT_EQ(readLine(console), c.line) << c.typed;
    closeFile(console);
  }
}

TEST_F(FilesTest, NamesMatchIgnoringCase) {
  writeBytes("Data1.dat", "old\r\n");
  openFile(console, "DATA1.DAT", "I");
  EXPECT_EQ(readLine(console), "old");
  closeFile(console);

  openFile(console, "data1.DAT", "O");
  writeField(console, "new");
  closeFile(console);
  EXPECT_EQ(directory.names(), std::vector<std::string>{"Data1.dat"});
  EXPECT_EQ(readBytes("Data1.dat"), "new");
}

TEST_F(FilesTest, ReplacingAFileKeepsItsPermissionBits) {
  writeBytes("kept.dat", "old");
  ::chmod("kept.dat", 0640);
  openFile(console, "kept.dat", "O");
  writeField(console, "new");
  closeFile(console);
  struct stat status {};
  ASSERT_EQ(::stat("kept.dat", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(readBytes("kept.dat"), "new");
}

TEST_F(FilesTest, AFileBeingWrittenDoesNotReplaceTheOldOneBeforeItIsClosed) {
  writeBytes("run.dat", "former");
  openFile(console, "run.dat", "O");
  writeField(console, "half");
  EXPECT_EQ(readBytes("run.dat"), "former");
  discardFile(console);
  EXPECT_EQ(readBytes("run.dat"), "former");
  EXPECT_EQ(directory.names(), std::vector<std::string>{"run.dat"});
}

TEST_F(FilesTest, RefusalsOfTheFileSystemGiveTheirErrorNumbers) {
  std::filesystem::create_directory("sub.dat");
  writeBytes("plain.txt", "x");
  writeBytes("locked.dat", "former");
  ::chmod("locked.dat", 0444);
  struct Case {
    const char* name;
    const char* mode;
    int error;
  };
  const Case cases[] = {
      {"missing.dat", "I", 53},
      {"", "O", 64},
      {"", "I", 64},
      {"sub.dat/", "O", 64},
      {"sub.dat", "O", 75},  // a directory
      {"sub.dat", "I", 75},
      {"SUB.DAT", "I", 75},
      {"nowhere/x.dat", "O", 76},
      {"nowhere/x.dat", "I", 76},
      {"plain.txt/x.dat", "O", 76},
      {"locked.dat", "O", 75},
      {"LOCKED.DAT", "O", 75},
      {"KYBD:", "O", 75},
      {"SCRN:", "I", 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorNumberOf([&] { openFile(console, c.name, c.mode); }), c.error) << c.name << " " << c.mode;
    EXPECT_FALSE(console.file) << c.name;
  }
  EXPECT_EQ(readBytes("locked.dat"), "former");
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"locked.dat", "plain.txt", "sub.dat"}));
}

TEST_F(FilesTest, OpeningWhileAFileIsOpenIsError55) {
  writeBytes("a.dat", "a");
  openFile(console, "a.dat", "I");
  EXPECT_EQ(errorNumberOf([&] { openFile(console, "b.dat", "O"); }), 55);
  EXPECT_EQ(readLine(console), "a");
}

TEST_F(FilesTest, AFullDiskIsError61AndTheFormerFileStays) {
  writeBytes("full.dat", "former");
  testing::FileSizeLimit smallDisk(1000);
  ASSERT_TRUE(smallDisk.applied());

  openFile(console, "full.dat", "O");
  writeField(console, std::string(5000, 'z'));  // held back until the file is closed
  int atClose = errorNumberOf([&] { closeFile(console); });

  openFile(console, "FULL.DAT", "O");
  int whileWriting = errorNumberOf([&] {
    for (int i = 0; i < 100; ++i) writeField(console, std::string(10000, 'z'));
  });
  discardFile(console);

  smallDisk.lift();
  EXPECT_EQ(atClose, 61);
  EXPECT_EQ(whileWriting, 61);
  EXPECT_EQ(readBytes("full.dat"), "former");
  EXPECT_EQ(directory.names(), std::vector<std::string>{"full.dat"});
}

// A real disk that fills up: the new file cannot be written whole, the former one stays.
TEST_F(FilesTest, AFullFileSystemIsError61AndTheFormerFileStays) {
  testing::SmallFileSystem disk(directory.path() / "disk", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "a small file system cannot be mounted here (it takes the superuser)";
  writeBytes("disk/full.dat", "former");
  writeBytes("disk/filler", std::string(40 * 1024, 'f'));
  for (const char* name : {"disk/full.dat", "DISK/FULL.DAT", "disk/new.dat"}) {
    int error = errorNumberOf([&] {
      openFile(console, name, "O");
      writeField(console, std::string(100 * 1024, 'z'));
      closeFile(console);
    });
    discardFile(console);
    EXPECT_EQ(error, 61) << name;
  }
  EXPECT_EQ(readBytes("disk/full.dat"), "former");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("disk")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler", "full.dat"}));
}

TEST_F(FilesTest, TooManyOpenFilesIsError67) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' check of the error object needs a free descriptor";
#endif
  writeBytes("a.dat", "a");
  rlimit previous{};
  ::getrlimit(RLIMIT_NOFILE, &previous);
  rlimit few = previous;
  few.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  // The error is looked at only once descriptors are free again.
  Console& shared = console;
  std::vector<int> held;
  held.reserve(100);
  for (int fd; (fd = ::open("a.dat", O_RDONLY)) >= 0;) held.push_back(fd);
  std::exception_ptr caught;
  try {
    openFile(shared, "a.dat", "I");
  } catch (...) {
    caught = std::current_exception();
  }
  for (int fd : held) ::close(fd);
  int error = errorNumberOf([&] {
    if (caught) std::rethrow_exception(caught);
  });
  ::setrlimit(RLIMIT_NOFILE, &previous);
  EXPECT_EQ(error, 67);
}

TEST_F(FilesTest, DevicesAreNotDiskFiles) {
  openFile(console, "null:", "O");
  writeField(console, "gone");
  endFileLine(console);
  closeFile(console);

  moveCursor(console, 5, 1);
  openFile(console, "SCRN:", "O");
  writeField(console, "on");
  printZone(console);
  writeField(console, 1.5f);
  endFileLine(console);
  closeFile(console);
  EXPECT_EQ(row(5), padded("on" + std::string(12, ' ') + " 1.5 "));
  EXPECT_EQ(console.screen.row, 6);

  openFile(console, "NULL:", "I");
  EXPECT_EQ(errorNumberOf([&] { readLine(console); }), 62);
  closeFile(console);

  keys.type("12,abc\r");
  openFile(console, "kybd:", "I");
  EXPECT_EQ(readNumberItem(console), 12.0f);
  EXPECT_EQ(readTextItem(console), "abc");
  closeFile(console);
  EXPECT_TRUE(keys.exhausted());

  EXPECT_TRUE(directory.names().empty());
}

TEST_F(FilesTest, DeviceNamesAreRecognisedByTheirStart) {
  std::string port;
  EXPECT_EQ(deviceOfName("lpt2:report", &port), FileDevice::Printer);
  EXPECT_EQ(deviceOfName("Com2:", &port), FileDevice::Serial);
  EXPECT_EQ(port, "/dev/ttyS1");
  EXPECT_EQ(deviceOfName("COM3:"), FileDevice::Disk);
  EXPECT_EQ(deviceOfName("LPT1"), FileDevice::Disk);
  EXPECT_EQ(deviceOfName("xSCRN:"), FileDevice::Disk);
}

TEST_F(FilesTest, ListingShowsMatchingNamesInSlotsOf18Columns) {
  for (const char* name : {"a.dat", "B.DAT", "verylongname.dat", "c.txt", "noext", "x.Dat.bak"}) {
    writeBytes(name, "");
  }
  std::filesystem::create_directory("sub.dat");
  listFiles(console, "*.dat");
  EXPECT_EQ(row(1), padded(""));
  EXPECT_EQ(row(2), padded("B       .DAT      a       .dat      sub     .dat<DIR> "));
  EXPECT_EQ(row(3), padded("verylongname.dat      "));
  EXPECT_TRUE(isFreeSpaceRow(row(4))) << row(4);
  EXPECT_EQ(console.screen.row, 5);
  EXPECT_EQ(console.screen.column, 1);
}

TEST_F(FilesTest, ListingPutsFourSlotsToARow) {
  for (const char* name : {"1.dat", "2.dat", "3.dat", "4.dat", "5.dat", "noext"}) writeBytes(name, "");
  moveCursor(console, 10, 1);
  listFiles(console, "*.*");
  EXPECT_EQ(row(11), padded("1       .dat      2       .dat      3       .dat      4       .dat      "));
  EXPECT_EQ(row(12), padded("5       .dat      noext               "));
  EXPECT_TRUE(isFreeSpaceRow(row(13)));
}

TEST_F(FilesTest, ALongListingEndsWithItsLastRowsOnTheScreen) {
  char name[16];
  for (int i = 0; i < 200; ++i) {
    std::snprintf(name, sizeof name, "f%03d.dat", i);
    writeBytes(name, "");
  }
  const std::string wide = std::string(96, 'w') + ".dat";  // a slot of 108 columns
  writeBytes(wide, "");
  printText(console, "Load Data");
  long scrollsBefore = console.screen.scrolls;
  listFiles(console, "*.dat");

  // 50 rows of four slots; the wide slot on the next row and 28 columns of the one after;
  // then the free space and the row the cursor stands on.
  auto slots = [](int first) {
    std::string row;
    char slot[32];
    for (int i = first; i < first + 4; ++i) {
      std::snprintf(slot, sizeof slot, "f%03d    .dat      ", i);
      row += slot;
    }
    return row;
  };
  for (int r = 1; r <= 20; ++r) EXPECT_EQ(row(r), padded(slots(4 * (r + 29)))) << r;
  EXPECT_EQ(row(21), std::string(80, 'w'));
  EXPECT_EQ(row(22), padded(std::string(16, 'w') + ".dat"));
  EXPECT_TRUE(isFreeSpaceRow(row(23))) << row(23);
  EXPECT_EQ(row(24), padded(""));
  EXPECT_EQ(console.screen.row, 24);
  EXPECT_EQ(console.screen.column, 1);
  // The listing started on row 2 and ended 53 rows further down, on what would be row 55.
  EXPECT_EQ(console.screen.scrolls - scrollsBefore, 55 - 24);
}

// Slots all as wide, far more rows than the screen: the last rows in order of the names, whatever
// order the folder gives them in, and every line end counted as a scroll.
TEST_F(FilesTest, AListingOfManyRowsShowsItsLastNamesInOrder) {
  char name[16];
  for (int i = 0; i < 300; ++i) {
    std::snprintf(name, sizeof name, "f%03d.dat", (i * 7) % 300);  // made out of order
    writeBytes(name, "");
  }
  printText(console, "Load Data");
  const long scrollsBefore = console.screen.scrolls;
  listFiles(console, "*.DAT");
  auto slots = [](int first) {
    std::string row;
    char slot[32];
    for (int i = first; i < first + 4; ++i) {
      std::snprintf(slot, sizeof slot, "f%03d    .dat      ", i);
      row += slot;
    }
    return row;
  };
  // 75 rows of four slots from row 2, the free space, the cursor's row: row 78 of an endless screen.
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(row(r), padded(slots(4 * (r + 52)))) << r;
  EXPECT_TRUE(isFreeSpaceRow(row(23))) << row(23);
  EXPECT_EQ(row(24), padded(""));
  EXPECT_EQ(console.screen.row, 24);
  EXPECT_EQ(console.screen.column, 1);
  EXPECT_EQ(console.screen.scrolls - scrollsBefore, 78 - 24);
}

TEST_F(FilesTest, ListingWithoutAMatchIsError53AndShowsNothing) {
  writeBytes("report.txt", "");
  std::filesystem::create_directory("data");
  EXPECT_EQ(errorNumberOf([&] { listFiles(console, "*.dat"); }), 53);
  for (int r = 1; r <= SCREEN_ROWS; ++r) EXPECT_EQ(row(r), padded("")) << r;
}

TEST_F(FilesTest, DateAndTimeComeFromTheClock) {
  console.clock = march14th1989;
  EXPECT_EQ(currentDate(console), "03-14-1989");
  EXPECT_EQ(currentTime(console), "09:05:30");
}

}  // namespace
}  // namespace mirto

namespace mirto {
namespace {

// How far into its file the open file's descriptor has read.
off_t readOffset(const Console& console) { return ::lseek(console.file->descriptor, 0, SEEK_CUR); }

TEST_F(FilesTest, ALineThatNeverEndsEndsAfterItsBound) {
  // A sparse file of 2 GB zeros: its first item is taken from its first MiB alone.
  {
    int fd = ::open("sparse.dat", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
    ::close(fd);
  }
  openFile(console, "sparse.dat", "I");
  EXPECT_EQ(readTextItem(console), std::string(255, '\0'));
  EXPECT_LE(readOffset(console), static_cast<off_t>(MAX_FILE_LINE_BYTES + 64 * 1024));
  EXPECT_EQ(readLine(console), std::string(255, '\0'));
  EXPECT_EQ(readNumberItem(console), 0.0f);  // 1 MiB of zeros is no number
  EXPECT_LE(readOffset(console), static_cast<off_t>(3 * MAX_FILE_LINE_BYTES + 64 * 1024));
  closeFile(console);

  // Blanks, line feeds after a line end and a quoted text that never end are bounded the same
  // way: each read takes at most a MiB of them.
  struct Case {
    std::string bytes;
    bool asLines;
  };
  const Case endless[] = {{std::string(3 << 20, ' '), false},
                          {"x\r" + std::string(3 << 20, '\n'), true},
                          {"\"" + std::string(3 << 20, 'q'), false}};
  for (const Case& c : endless) {
    writeBytes("endless.dat", c.bytes + "\r\nnext\r\n");
    openFile(console, "endless.dat", "I");
    int reads = 0;
    while (readOffset(console) < static_cast<off_t>(c.bytes.size()) && reads < 10) {
      c.asLines ? (void)readLine(console) : (void)readTextItem(console);
      ++reads;
    }
    EXPECT_LE(reads, 4) << c.bytes.substr(0, 2);
    closeFile(console);
  }
}

// The files of /proc tell a size of 0, hold bytes all the same, and give them in reads shorter
// than asked long before their end.
TEST_F(FilesTest, AFileThatTellsASizeSmallerThanItHoldsIsReadToItsEnd) {
  openFile(console, "/proc/self/smaps", "I");
  readLine(console);  // its lines end in LF alone: all of it is one line
  EXPECT_GT(readOffset(console), off_t{4 * 4096});
  EXPECT_EQ(errorNumberOf([&] { readLine(console); }), 62);
  closeFile(console);
}

TEST_F(FilesTest, AFifoWhoseWriterNeverEndsALineGivesItsFirstMebibyte) {
  ASSERT_EQ(::mkfifo("endless.dat", 0644), 0);
  // Held open for reading and writing, so that the FIFO always has a writer.
  int writer = ::open("endless.dat", O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  std::atomic<bool> stop{false};
  std::thread feeding([&] {
    const std::string chunk(4096, 'y');
    while (!stop) {
      if (::write(writer, chunk.data(), chunk.size()) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  openFile(console, "endless.dat", "I");
  EXPECT_EQ(readTextItem(console), std::string(255, 'y'));
  EXPECT_EQ(readLine(console), std::string(255, 'y'));
  closeFile(console);
  stop = true;
  feeding.join();
  ::close(writer);
}

// Waits up to five seconds for `flag`.
void awaitFlag(const std::atomic<bool>& flag) {
  for (int wait = 0; wait < 5000 && !flag; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A line that a device ends with a carriage return is given at once: the line feeds that may
// follow it are looked for when the next line is read, and still go with that line end. The
// device has its first bytes before it is opened, or only after. Each step of the writer waits
// for the line before it, for at most five seconds: a reader that waits for more fails.
TEST_F(FilesTest, ALineEndedByACarriageReturnIsGivenBeforeTheDeviceSendsMore) {
  for (bool bytesBeforeOpen : {true, false}) {
    ASSERT_EQ(::mkfifo("slow.dat", 0644), 0);
    int writer = ::open("slow.dat", O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    auto sendFirstLine = [&] { ASSERT_EQ(::write(writer, "first\r", 6), 6); };
    if (bytesBeforeOpen) sendFirstLine();
    openFile(console, "slow.dat", "I");
    if (!bytesBeforeOpen) sendFirstLine();
    std::atomic<bool> firstGiven{false}, restSent{false}, secondGiven{false}, writerGone{false};
    std::thread rest([&] {
      awaitFlag(firstGiven);
      restSent = true;
      EXPECT_EQ(::write(writer, "\n\nsecond\r\n", 10), 10);
      awaitFlag(secondGiven);
      writerGone = true;
      ::close(writer);
    });
    EXPECT_EQ(readLine(console), "first");
    EXPECT_FALSE(restSent) << bytesBeforeOpen;
    firstGiven = true;
    EXPECT_EQ(readLine(console), "second");
    EXPECT_FALSE(writerGone) << bytesBeforeOpen;
    secondGiven = true;
    rest.join();
    closeFile(console);
    ::unlink("slow.dat");
  }
}

TEST_F(FilesTest, CtrlBreakWhileAFileIsReadOrWrittenEndsTheProgram) {
  writeBytes("big.dat", std::string(1 << 20, 'b') + "\r\n");
  openFile(console, "big.dat", "I");
  keys.breakNow();
  EXPECT_THROW(readLine(console), ProgramEnd);
  EXPECT_FALSE(console.file);

  openFile(console, "big.dat", "O");
  writeField(console, std::string(10000, 'n'));
  keys.breakNow();
  EXPECT_THROW(writeField(console, std::string(100000, 'n')), ProgramEnd);
  EXPECT_FALSE(console.file);
  EXPECT_EQ(readBytes("big.dat"), std::string(1 << 20, 'b') + "\r\n");
  EXPECT_EQ(directory.names(), std::vector<std::string>{"big.dat"});
}

TEST_F(FilesTest, ASaveUnderWayHasNoNameInTheDirectory) {
  writeBytes("run.dat", "former");
  openFile(console, "run.dat", "O");
  writeField(console, std::string(200000, 'n'));
  EXPECT_EQ(directory.names(), std::vector<std::string>{"run.dat"});
  closeFile(console);
  EXPECT_EQ(readBytes("run.dat"), std::string(200000, 'n'));
  EXPECT_EQ(directory.names(), std::vector<std::string>{"run.dat"});
  openFile(console, "new.dat", "O");
  EXPECT_EQ(directory.names(), std::vector<std::string>{"run.dat"});
  closeFile(console);
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"new.dat", "run.dat"}));
}

TEST_F(FilesTest, TheSignalHandlersRemoveTheNamedTemporaryOfASave) {
  std::string path;
  file_parts::Descriptor folder(::open(".", O_PATH | O_DIRECTORY));
  int descriptor = file_parts::createNamedTemporary(folder.get(), path);
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(path.rfind(".mirto-save-", 0), 0u);
  EXPECT_EQ(directory.names(), std::vector<std::string>{path});
  removeUnfinishedSave();
  ::close(descriptor);
  EXPECT_TRUE(directory.names().empty());
  removeUnfinishedSave();  // nothing pending: nothing happens
}

TEST_F(FilesTest, ASaveRemovesTheHiddenNamesThatEndedProgramsLeft) {
  pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string left = ".mirto-save-" + std::to_string(ended) + "-abcdefgh";
  const std::string living = ".mirto-save-1-abcdefgh";  // process 1 never ends
  const std::string own = ".mirto-save-" + std::to_string(::getpid()) + "-abcdefgh";
  for (const std::string& name : {left, living, own, std::string(".mirto-save-x")}) writeBytes(name, "");
  std::vector<std::string> expected{living, own, ".mirto-save-x", "run.dat"};
  // Another user's leftover is theirs, even to the superuser who could remove it.
  if (::getuid() == 0) {
    const std::string theirs = ".mirto-save-" + std::to_string(ended) + "-theirsAB";
    writeBytes(theirs, "");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    expected.push_back(theirs);
  }
  openFile(console, "run.dat", "O");
  closeFile(console);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(directory.names(), expected);
}

// Runs `action` as a user other than the directory's owner, so that the directory's permission
// bits hold even when the tests run as the superuser. Gives the number and the detail of the
// error the action raised, «0» when it raised none.
std::string refusalAsAnotherUser(const std::function<void()>& action) {
  int words[2];
  if (::pipe(words) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(words[0]);
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    std::string refusal = "0";
    try {
      action();
    } catch (const FatalError& error) {
      refusal = std::to_string(error.number()) + " " + error.detail();
    }
    ssize_t written = ::write(words[1], refusal.data(), refusal.size());
    ::_exit(written == static_cast<ssize_t>(refusal.size()) ? 0 : 101);
  }
  ::close(words[1]);
  std::string refusal;
  char block[256];
  for (ssize_t got; (got = ::read(words[0], block, sizeof block)) > 0;) {
    refusal.append(block, static_cast<std::size_t>(got));
  }
  ::close(words[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? refusal : "the child failed";
}

// A file the user may write, in a folder the user may not: rewriting it in place would lose
// it to whatever stops the rewrite (a size limit, a full disk, a kill), so it is left alone.
TEST_F(FilesTest, AFileInAFolderThatTakesNoNewFileIsNeverRewrittenInPlace) {
  writeBytes("mine.dat", "former");
  if (::getuid() == 0) {
    ASSERT_EQ(::chown("mine.dat", 65534, 65534), 0);
  }
  ::chmod("mine.dat", 0640);
  ::chmod(".", 0555);
  struct Case {
    const char* name;
    rlim_t sizeLimit;  // 0: none
  };
  const Case cases[] = {{"MINE.DAT", 0}, {"mine.dat", 100}, {"other.dat", 0}};
  for (const Case& c : cases) {
    std::string refusal = refusalAsAnotherUser([&] {
      std::optional<testing::FileSizeLimit> limit;
      if (c.sizeLimit > 0) limit.emplace(c.sizeLimit);
      openFile(console, c.name, "O");
      writeField(console, std::string(5000, 'n'));
      closeFile(console);
    });
    EXPECT_EQ(refusal, "75 the folder is read-only") << c.name;
  }
  ::chmod(".", 0755);
  EXPECT_EQ(readBytes("mine.dat"), "former");
  struct stat status {};
  ASSERT_EQ(::stat("mine.dat", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(directory.names(), std::vector<std::string>{"mine.dat"});
}

}  // namespace
}  // namespace mirto
