/*
 * Checks the measurement file's writer and reader, and the report writer, against exact bytes on
 * real files in a temporary directory. One example set exists in two forms, EXAMPLE_FILE as bytes
 * and exampleSet() as values, so writing and reading are tested separately and then as a round
 * trip. Everything goes through the console's one open file: a test opens it, and the writers and
 * a successful body read leave it closed. The header must be read before the body, since both
 * consume the same file in sequence.
 */
#include "files/data_file.h"

#include <gtest/gtest.h>

#include "console/storage/files.h"
#include "files/tabular_report.h"
#include "files/file_fixtures.h"
#include "support/screen_rows.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

using testing::readBytes;
using testing::errorNumberOf;
using testing::march14th1989;
using testing::writeBytes;
using testing::blanks;

// Members are built in this order and destroyed in reverse: the directory is current before a test
// opens a file, and is removed only after the console is gone. The keys precede the console, which
// is constructed from them.
class DataFileTest : public ::testing::Test {
 protected:
  testing::TempDirectory directory;
  testing::ScriptedTerminal keys;
  Console console{keys};
  MeasurementSet set;

  void SetUp() override {
    // The file's first line carries date and time, so comparing whole files needs a fixed clock.
    console.clock = march14th1989;
    // Fills in the band frequencies, so that even an otherwise untouched set writes 3.15, 6.3,
    // 1.25 and so on beside its responses.
    fillBandMantissas(set);
  }

  // The writer has to close the file itself; that is checked before the bytes are read back.
  std::string save(const MeasurementSet& s) {
    openFile(console, "run.dat", "O");
    writeDataFile(console, s);
    EXPECT_FALSE(console.file);
    return readBytes("run.dat");
  }

  // Header and body of a file of these bytes read into `into`; the header is returned.
  std::string load(std::string_view bytes, MeasurementSet& into) {
    writeBytes("in.dat", bytes);
    openFile(console, "in.dat", "I");
    std::string header = readDataHeader(console);
    // Continues where the header read stopped. When it throws, the check below is skipped and no
    // header is returned, so tests of short files wrap the call in errorNumberOf.
    readDataBody(console, into);
    EXPECT_FALSE(console.file);
    return header;
  }
};

// The 30 lines of a set with a title, responses of every layout and two text lines, written
// at 9:05:30 on 14 March 1989: every line worked out from the number format and print zones.
const std::string EXAMPLE_FILE = "[MIRTODATA]" + blanks(3) + "03-14-1989" + blanks(4) +
                                 "09:05:30\r\n"
                                 "Amplifier \xC4\xC4 \"A\", 2 channels\r\n"
                                 " 3.150000095367432 " +
                                 blanks(9) +
                                 " 0 \r\n"  // 19 characters: next zone at 29
                                 " 6.300000190734863 " +
                                 blanks(9) +
                                 " .5 \r\n"
                                 " 1.25 " +
                                 blanks(8) +
                                 "-1 \r\n"
                                 " 2.5 " +
                                 blanks(9) +
                                 " .1000000014901161 \r\n"
                                 " 5 " +
                                 blanks(11) +
                                 "-2.5 \r\n"
                                 " 1 " +
                                 blanks(11) +
                                 " 15 \r\n"
                                 " 2 " +
                                 blanks(11) +
                                 " 1.25 \r\n"
                                 " 4 " +
                                 blanks(11) +
                                 " 5.000000074505806E-002 \r\n"
                                 " 8 " +
                                 blanks(11) +
                                 "-4.25 \r\n"
                                 " 1 " +
                                 blanks(11) +
                                 " 0 \r\n"
                                 " 1.25 " +
                                 blanks(8) +
                                 " 0 \r\n"
                                 " 1.600000023841858 " +
                                 blanks(9) +
                                 " 3 \r\n"
                                 " 2 " +
                                 blanks(11) +
                                 "-.75 \r\n"
                                 "First text line\r\n"
                                 "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"  // text lines 2 to 14, empty
                                 "\x80\xB0\xFF last line, with a comma\r\n";

MeasurementSet exampleSet() {
  MeasurementSet s;
  fillBandMantissas(s);
  s.title = "Amplifier \xC4\xC4 \"A\", 2 channels";
  const float responses[BAND_COUNT] = {0, 0.5f, -1, 0.1f, -2.5f, 15, 1.25f, 0.05f, -4.25f, 0, 0, 3, -0.75f};
  // Bands count from 1 and the array from 0: response(4) takes responses[3], 0.1f, which the file
  // shows as .1000000014901161 because the nearest single lies slightly above 0.1.
  for (int b = 1; b <= BAND_COUNT; ++b) s.response(b) = responses[b - 1];
  s.text(1) = "First text line";
  s.text(15) = "\x80\xB0\xFF last line, with a comma";
  return s;
}

// One header, one title, 13 bands and 15 text lines make the 30.
TEST_F(DataFileTest, WritesThe30LinesByteForByte) { EXPECT_EQ(save(exampleSet()), EXAMPLE_FILE); }

TEST_F(DataFileTest, ASetNeverEnteredIsStillWrittenInFull) {
  std::string bytes = save(set);
  // The second line end is the empty title, which still takes a line of its own; without it a
  // reader would take the first band for the title.
  std::string expected = "[MIRTODATA]   03-14-1989    09:05:30\r\n\r\n";
  expected += " 3.150000095367432 " + blanks(9) + " 0 \r\n";
  expected += " 6.300000190734863 " + blanks(9) + " 0 \r\n";
  expected += " 1.25 " + blanks(8) + " 0 \r\n";
  expected += " 2.5 " + blanks(9) + " 0 \r\n";
  // Zones are 14 wide, so " 5 " needs 11 blanks to reach column 15 and " 1.25 " needs 8. The 19
  // characters of " 3.150000095367432 " run into the second zone and need 9 to reach column 29.
  for (const char* m : {" 5 ", " 1 ", " 2 ", " 4 ", " 8 ", " 1 "}) expected += m + blanks(11) + " 0 \r\n";
  expected += " 1.25 " + blanks(8) + " 0 \r\n";
  expected += " 1.600000023841858 " + blanks(9) + " 0 \r\n";
  expected += " 2 " + blanks(11) + " 0 \r\n";
  for (int n = 0; n < PRINTED_TEXT_LINES; ++n) expected += "\r\n";
  EXPECT_EQ(bytes, expected);
}

TEST_F(DataFileTest, ReadsBackEveryValueOfWhatItWrote) {
  MeasurementSet written = exampleSet();
  written.mantissa(1) = 0;
  written.mantissa(2) = -1;
  // Rounds to the smallest positive single, about 1.4E-45, so flushing tiny values to zero on
  // either side would fail the comparison.
  written.mantissa(3) = 1.0e-45f;
  written.response(4) = -3.4028235e38f;
  written.text(7) = std::string(255, '\xFE');
  std::string bytes = save(written);

  MeasurementSet loaded;
  std::string header = load(bytes, loaded);
  EXPECT_EQ(header, "[MIRTODATA]   03-14-1989    09:05:30");
  EXPECT_EQ(loaded, written);
  // With the clock fixed, saving the loaded set must reproduce the first file, header included.
  EXPECT_EQ(save(loaded), bytes);
}

// Reads bytes laid out independently of the writer, so a mistake that writer and reader share,
// invisible in a round trip, still shows here.
TEST_F(DataFileTest, FixtureReadsIntoTheExampleSet) {
  MeasurementSet loaded;
  load(EXAMPLE_FILE, loaded);
  EXPECT_EQ(loaded, exampleSet());
}

// The header is one input field: leading blanks go, and a comma or closing quote ends it. Date and
// time are then cut by position, characters 15 to 24 and 29 to 36, whatever stands there. That is
// why the report's title line yields "ncy Respon" and "hart", and a header that is too short
// yields a shorter or empty string.
TEST_F(DataFileTest, TheMarkerTestAndTheDateAndTimeOfAHeader) {
  struct Case {
    std::string firstLine;
    std::string header;
    bool marked;
    std::string date, time;
  };
  const Case cases[] = {
      {"[MIRTODATA]   03-14-1989    09:05:30", "[MIRTODATA]   03-14-1989    09:05:30", true, "03-14-1989", "09:05:30"},
      {"    [MIRTODATA]   03-14-1989    09:05:30", "[MIRTODATA]   03-14-1989    09:05:30", true, "03-14-1989",
       "09:05:30"},
      {"[MIRTODATA]", "[MIRTODATA]", true, "", ""},
      {"[MIRTODATA]   03-14", "[MIRTODATA]   03-14", true, "03-14", ""},
      {"[MIRTODATA]   03-14,1989    09:05:30", "[MIRTODATA]   03-14", true, "03-14", ""},
      {"[mirtodata]   03-14-1989    09:05:30", "[mirtodata]   03-14-1989    09:05:30", false, "03-14-1989", "09:05:30"},
      {"[MIRTODAT", "[MIRTODAT", false, "", ""},
      {"Tabular Frequency Response Chart", "Tabular Frequency Response Chart", false, "ncy Respon", "hart"},
      {"\"[MIRTODATA], quoted\" rest", "[MIRTODATA], quoted", true, "uoted", ""},
  };
  for (const Case& c : cases) {
    writeBytes("in.dat", c.firstLine + "\r\ntitle\r\n");
    openFile(console, "in.dat", "I");
    std::string header = readDataHeader(console);
    // The header read leaves the file open for the body, which this test never reads, so each
    // round closes it itself.
    closeFile(console);
    EXPECT_EQ(header, c.header) << c.firstLine;
    EXPECT_EQ(hasDataMarker(header), c.marked) << c.firstLine;
    EXPECT_EQ(headerDate(header), c.date) << c.firstLine;
    EXPECT_EQ(headerTime(header), c.time) << c.firstLine;
  }
}

TEST_F(DataFileTest, ACommaInLineOneShiftsEveryLaterField) {
  std::string bytes = EXAMPLE_FILE;
  bytes.replace(bytes.find("03-14-1989"), 10, "03,14,1989");
  MeasurementSet loaded;
  writeBytes("in.dat", bytes);
  openFile(console, "in.dat", "I");
  EXPECT_EQ(readDataHeader(console), "[MIRTODATA]   03");
  readDataBody(console, loaded);
  EXPECT_EQ(loaded.title, "14,1989    09:05:30");
  EXPECT_EQ(loaded.mantissa(1), 0.0f);  // "Amplifier ..." holds no number
  EXPECT_EQ(loaded.response(1), 0.0f);  // nor does the title's next word
}

TEST_F(DataFileTest, AFileThatEndsEarlyIsError62AfterTheFieldsBeforeTheEnd) {
  std::string bytes = EXAMPLE_FILE;
  std::size_t endOfLine20 = 0;
  for (int line = 0; line < 20; ++line) endOfLine20 = bytes.find("\r\n", endOfLine20) + 2;
  MeasurementSet loaded;
  loaded.text(6) = "kept";
  EXPECT_EQ(errorNumberOf([&] { load(bytes.substr(0, endOfLine20), loaded); }), 62);
  MeasurementSet expected = exampleSet();
  expected.text(6) = "kept";
  expected.text(15) = "";
  EXPECT_EQ(loaded, expected);
}

TEST_F(DataFileTest, CtrlZEndsTheFileAndALastLineNeedsNoLineEnd) {
  MeasurementSet loaded;
  std::string withoutLastLineEnd = EXAMPLE_FILE.substr(0, EXAMPLE_FILE.size() - 2);
  load(withoutLastLineEnd, loaded);
  EXPECT_EQ(loaded, exampleSet());

  std::string cut = EXAMPLE_FILE;
  cut.insert(cut.find("First text line"), "\x1a");
  EXPECT_EQ(errorNumberOf([&] { load(cut, loaded); }), 62);
}

TEST_F(DataFileTest, AnEmptyOrBlankFileFailsAtTheHeader) {
  // Blanks are skipped in search of a field, so six of them hold no more than an empty file, and a
  // leading Ctrl-Z hides the marker behind it.
  for (std::string bytes : {"", "      ", "\x1a[MIRTODATA]\r\n"}) {
    writeBytes("in.dat", bytes);
    openFile(console, "in.dat", "I");
    EXPECT_EQ(errorNumberOf([&] { readDataHeader(console); }), 62);
    closeFile(console);
  }
}

// Four heading lines, 13 bands and the closing rule make 18. The six-character captions and 8
// blanks put each response at column 15, as in the data file.
TEST_F(DataFileTest, TheTabularReportIs18RuledLines) {
  MeasurementSet s = exampleSet();
  s.title = "Deck \xB3 1";
  openFile(console, "report.txt", "O");
  writeTabularReport(console, s);
  EXPECT_FALSE(console.file);
  const std::string rule(79, '\xC4');
  std::string expected =
      "Tabular Frequency Response Chart\r\n"
      "Equipment Tested :Deck \xB3 1\r\n"
      "Frequency          Response\r\n" +
      rule +
      "\r\n"
      "  31.5" +
      blanks(8) +
      " 0 \r\n"
      "    63" +
      blanks(8) +
      " .5 \r\n"
      "   125" +
      blanks(8) +
      "-1 \r\n"
      "   250" +
      blanks(8) +
      " .1000000014901161 \r\n"
      "   500" +
      blanks(8) +
      "-2.5 \r\n"
      " 1,000" +
      blanks(8) +
      " 15 \r\n"
      " 2,000" +
      blanks(8) +
      " 1.25 \r\n"
      " 4,000" +
      blanks(8) +
      " 5.000000074505806E-002 \r\n"
      " 8,000" +
      blanks(8) +
      "-4.25 \r\n"
      "10,000" +
      blanks(8) +
      " 0 \r\n"
      "12,500" +
      blanks(8) +
      " 0 \r\n"
      "16,000" +
      blanks(8) +
      " 3 \r\n"
      "20,000" +
      blanks(8) + "-.75 \r\n" + rule + "\r\n";
  EXPECT_EQ(readBytes("report.txt"), expected);
  EXPECT_EQ(REPORT_RULE, rule);
}

TEST_F(DataFileTest, AReportWithAnEmptyTitleHasJustTheLabelOnLine2) {
  openFile(console, "report.txt", "O");
  writeTabularReport(console, set);
  std::string bytes = readBytes("report.txt");
  EXPECT_EQ(bytes.substr(34, 20), "Equipment Tested :\r\n");
  // A report must not pass the marker test, by which the load screen tells data files from others.
  EXPECT_FALSE(hasDataMarker(bytes));
}

}  // namespace
}  // namespace mirto
