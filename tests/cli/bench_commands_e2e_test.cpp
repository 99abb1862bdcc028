// The bench commands of the real binary: average, check and limits on data files made by
// import from tables, the chart's range and limit lines in a PNG, and import's notice for
// levels far from 0 dB.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "files/file_fixtures.h"
#include "support/run_binary.h"

namespace mirto {
namespace {

using testing::CommandResult;
using testing::runBinary;
using testing::TempDirectory;

// The bands in order, band 1 first. The data tables and the limit masks are both written from
// these spellings, so they name the same 13 frequencies.
const char* const HERTZ[13] = {"31.5", "63",   "125",   "250",   "500",   "1000", "2000",
                               "4000", "8000", "10000", "12500", "16000", "20000"};

// A data file of these levels, through import of the table export writes.
void writeSet(const std::string& name, const std::vector<double>& levels, const std::string& title) {
  // levels must hold 13 values, one for each entry of HERTZ; the loop reads that many without a
  // check.
  std::string table = "band,frequency_hz,response_db\n";
  for (int b = 0; b < 13; ++b) {
    char row[96];
    // Nine significant digits are enough to bring any single-precision value back exactly, so the
    // text form adds no error of its own.
    std::snprintf(row, sizeof row, "%d,%s,%.9g\n", b + 1, HERTZ[b], levels[static_cast<std::size_t>(b)]);
    table += row;
  }
  testing::writeBytes(name + ".csv", table + "# title: " + title + "\n");
  const CommandResult run = runBinary({"import", name + ".csv", "-o", name + ".dat"});
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
  // on.
  ASSERT_EQ(run.status, 0) << run.err;
}

// The same level in all bands but the first and the last, where a loop that starts or stops one
// band off would show.
std::vector<double> withEnds(double level, double first, double last) {
  std::vector<double> levels(13, level);
  levels.front() = first;
  levels.back() = last;
  return levels;
}

struct ExportedSet {
  std::vector<double> levels;
  std::vector<std::string> comments;  // "# title: ...", "# text 1: ..." as export writes them
};

// Reads the table by position: the header line is dropped, the next 13 lines give the levels from
// the text after their last comma, and whatever follows is kept whole as comments. If the export
// fails and prints nothing, both lists stay empty, so callers check the sizes before they index.
ExportedSet exported(const std::string& dataFile) {
  const CommandResult run = runBinary({"export", dataFile});
  ExportedSet set;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (set.levels.size() < 13) {
      set.levels.push_back(std::stod(line.substr(line.rfind(',') + 1)));
    } else {
      set.comments.push_back(line);
    }
  }
  return set;
}

struct BenchCommands : ::testing::Test {
  TempDirectory directory;
};

TEST_F(BenchCommands, AverageWritesThePowerMeanOrTheMeanOfTheLevelsAndTheSpread) {
  // Band 1 gets -3, 0 and 3 dB, a spread of 6 dB; band 13 gets 6, -6 and 0 dB, a spread of 12 dB,
  // which is the widest one and so the one reported.
  const std::vector<std::vector<double>> levels = {withEnds(-1, -3, 6), withEnds(1, 0, -6), withEnds(2.5, 3, 0)};
  for (std::size_t i = 0; i < levels.size(); ++i) writeSet("seat" + std::to_string(i + 1), levels[i], "Seat");
  const CommandResult power = runBinary({"average", "seat1.dat", "seat2.dat", "seat3.dat", "-o", "room.dat"});
  ASSERT_EQ(power.status, 0) << power.err;
  EXPECT_EQ(power.err, "mirto: room.dat: the power mean of 3 sets, the widest spread 12.00 dB\n");
  const CommandResult db = runBinary(
      {"average", "seat1.dat", "seat2.dat", "seat3.dat", "-o", "db.dat", "--mean", "db", "--title", "Area \u00B5"});
  ASSERT_EQ(db.status, 0) << db.err;
  const ExportedSet room = exported("room.dat"), mean = exported("db.dat");
  ASSERT_EQ(room.levels.size(), 13u);
  for (std::size_t b = 0; b < 13; ++b) {
    // The two means differ clearly. In band 1 the powers 0.501, 1 and 1.995 average 1.165, which
    // is 0.67 dB, while the plain mean of -3, 0 and 3 is 0 dB.
    double powers = 0, sum = 0;
    for (const auto& set : levels) {
      powers += std::pow(10.0, set[b] / 10);
      sum += set[b];
    }
    EXPECT_NEAR(room.levels[b], 10 * std::log10(powers / 3), 1e-5) << "band " << b + 1;
    EXPECT_NEAR(mean.levels[b], sum / 3, 1e-5) << "band " << b + 1;
  }
  ASSERT_GE(room.comments.size(), 16u);
  EXPECT_EQ(room.comments[0], "# title: Seat");
  // The line contains commas, so export puts the whole of it in quotes; the spread at 31.5 Hz
  // below has none and stands bare. The comma in "20,000" brings the quotes back for text 15.
  EXPECT_EQ(room.comments[1], "\"# text 1: Power mean of 3 sets: seat1.dat, seat2.dat, seat3.dat\"");
  EXPECT_EQ(room.comments[3], "# text 3: Spread   31.5 Hz  -3.00 to +3.00 dB (6.00 dB)");
  EXPECT_EQ(room.comments[15], "\"# text 15: Spread 20,000 Hz  -6.00 to +6.00 dB (12.00 dB)\"");
  EXPECT_EQ(mean.comments[0], "# title: Area \u00B5");
}

TEST_F(BenchCommands, CheckPassesAndFailsByAHundredthAtTheFirstAndLastBand) {
  std::string mask = "# +-0.5 dB\nband_hz,lower_db,upper_db\n";
  for (const char* hertz : HERTZ) mask += std::string(hertz) + ",-0.5,0.5\n";
  testing::writeBytes("mask.csv", mask);
  // Both ends lie 0.01 dB inside, one under the upper limit and one over the lower; of the two
  // equal distances the report names the first band.
  writeSet("inside", withEnds(0, 0.49, -0.49), "In");
  writeSet("low", withEnds(0, -0.51, 0), "Low");
  writeSet("high", withEnds(0.2, 0, 0.51), "High");
  const CommandResult good = runBinary({"check", "inside.dat", "--limits", "mask.csv"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, "inside.dat: PASS, closest 0.01 dB inside at 31.5 Hz\n");
  // One failing set is enough for status 1, yet each set still gets its line, and a failed limit
  // is a result on standard output, not an error message.
  const CommandResult some = runBinary({"check", "inside.dat", "low.dat", "high.dat", "--limits", "mask.csv"});
  EXPECT_EQ(some.status, 1);
  EXPECT_EQ(some.out,
            "inside.dat: PASS, closest 0.01 dB inside at 31.5 Hz\n"
            "low.dat: FAIL 31.5 Hz 0.01 dB below\n"
            "high.dat: FAIL 20000 Hz 0.01 dB above\n");
  EXPECT_EQ(some.err, "");
  // A limits file at fault names its line; its text reaches the terminal escaped.
  testing::writeBytes("bad.csv", "band_hz,lower_db,upper_db\n31.5,-1,1\n\x1B[2J,1,2\n");
  const CommandResult bad = runBinary({"check", "inside.dat", "--limits", "bad.csv"});
  EXPECT_EQ(bad.status, 1);
  // inside.dat alone would pass, but without readable limits no verdict is printed.
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "mirto: bad.csv:3: not a row of a band's frequency and two levels in dB: '\\x1B[2J'\n");
}

TEST_F(BenchCommands, LimitsLearnedFromGoldenUnitsPassThemAndFailAUnitAHundredthBeyond) {
  // The limits are the extremes of both units widened by the margin: -0.2 and 0.2 give -0.7 and
  // 0.7 in band 1, -0.1 and 0.1 give -0.6 and 0.6 in the middle, -0.3 and 0.3 give -0.8 and 0.8 in
  // band 13.
  writeSet("golden1", withEnds(0.1, -0.2, 0.3), "Unit 1");
  writeSet("golden2", withEnds(-0.1, 0.2, -0.3), "Unit 2");
  const CommandResult learned = runBinary({"limits", "golden1.dat", "golden2.dat", "--margin", "0.5", "-o", "m.csv"});
  ASSERT_EQ(learned.status, 0) << learned.err;
  const std::string mask = testing::readBytes("m.csv");
  EXPECT_NE(mask.find("\nband_hz,lower_db,upper_db\n31.5,-0.700,0.700\n63,-0.600,0.600\n"), std::string::npos) << mask;
  EXPECT_TRUE(mask.ends_with("\n20000,-0.800,0.800\n")) << mask;
  writeSet("edge", withEnds(0, -0.69, 0.7), "Edge");
  writeSet("beyond", withEnds(0, -0.71, 0.81), "Beyond");
  const CommandResult checked =
      runBinary({"check", "golden1.dat", "golden2.dat", "edge.dat", "beyond.dat", "--limits", "m.csv"});
  EXPECT_EQ(checked.status, 1);
  // Each golden unit lies the margin inside at the bands where it is the extreme.
  EXPECT_TRUE(checked.out.starts_with("golden1.dat: PASS, closest 0.5 dB inside at ")) << checked.out;
  // Each golden unit is an extreme in all 13 bands, so all of them lie about 0.5 dB inside; the
  // match therefore stops before the name of the band.
  EXPECT_NE(checked.out.find("\ngolden2.dat: PASS, closest 0.5 dB inside at "), std::string::npos) << checked.out;
  EXPECT_TRUE(
      checked.out.ends_with("\nedge.dat: PASS, closest 0.01 dB inside at 31.5 Hz\n"
                            "beyond.dat: FAIL 31.5 Hz 0.01 dB below, 20000 Hz 0.01 dB above\n"))
      << checked.out;
  // To standard output by default; relative limits hold whatever the unit's gain.
  const CommandResult relative = runBinary({"limits", "golden1.dat", "--relative-to", "1000", "--margin", "0.01"});
  ASSERT_EQ(relative.status, 0) << relative.err;
  // The reference travels in the limits file itself: the later check against r.csv is given no
  // --relative-to.
  EXPECT_NE(relative.out.find("\n# relative to 1000\n"), std::string::npos) << relative.out;
  // Band 1 less the 1 kHz band is -0.2 - 0.1 = -0.3 dB, and the margin of 0.01 goes on either
  // side.
  EXPECT_NE(relative.out.find("\n31.5,-0.310,-0.290\n"), std::string::npos) << relative.out;
  testing::writeBytes("r.csv", relative.out);
  // Golden 1's top band less its 1 kHz band, 0.3 - 0.1 in singles, lies a little above 0.2:
  // its upper limit goes out to 0.211, so that the unit itself passes.
  writeSet("louder", withEnds(10.1, 9.8, 10.3), "Louder");
  // Both units are 10 dB louder than golden 1, which the reference takes out. This one ends at
  // 10.35 - 10.1 = 0.25 dB, and 0.25 - 0.211 gives the 0.039 dB reported.
  writeSet("brighter", withEnds(10.1, 9.8, 10.35), "Brighter");
  const CommandResult shapes = runBinary({"check", "louder.dat", "brighter.dat", "--limits", "r.csv"});
  EXPECT_EQ(shapes.out,
            "louder.dat: PASS, closest 0.01 dB inside at 31.5 Hz\n"
            "brighter.dat: FAIL 20000 Hz 0.039 dB above\n");
}

struct Png {
  int width = 0, height = 0;
  std::vector<png_byte> rgb;
  bool ok = false;
  // Rows follow each other without padding, three bytes to a pixel. x and y must lie inside the
  // picture, as nothing checks them.
  bool at(int x, int y, unsigned red, unsigned green, unsigned blue) const {
    const png_byte* p = &rgb[static_cast<std::size_t>((y * width + x) * 3)];
    return p[0] == red && p[1] == green && p[2] == blue;
  }
};

Png decoded(const std::string& path) {
  Png png;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
  // The format has to be set between the two libpng calls: PNG_IMAGE_SIZE and the final read both
  // depend on it. Any failure leaves ok false.
  image.format = PNG_FORMAT_RGB;
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  png.rgb.resize(PNG_IMAGE_SIZE(image));
  png.ok = png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr) != 0;
  return png;
}

// At +-10 dB limits of +-3 dB lie 25.5 pixels either side of row 102, so on rows 76 and 128
// (127.5 goes to the even row); the limit lines are in the second curve's colour, yellow.
TEST_F(BenchCommands, ChartDrawsTheRangeAndTheLimitLinesOnTheirRows) {
  writeSet("amp", withEnds(0, 12, -12), "Amp");
  // This mask has no header row, unlike the one for check, and has to be accepted all the same.
  std::string mask;
  for (const char* hertz : HERTZ) mask += std::string(hertz) + ",-3,3\n";
  testing::writeBytes("mask.csv", mask);
  const CommandResult run =
      runBinary({"chart", "amp.dat", "--limits", "mask.csv", "--range", "10", "--scale", "1x1", "-o", "amp.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Png png = decoded("amp.png");
  ASSERT_TRUE(png.ok);
  ASSERT_EQ(png.width, 640);
  int yellow = 0;
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      if (!png.at(x, y, 0xFF, 0xFF, 0x55)) continue;
      ++yellow;
      // At scale 1x1 a pixel of the picture is a pixel of the chart, so rows compare directly. Row
      // 12 lies above the grid and holds the legend's sample.
      EXPECT_TRUE(y == 76 || y == 128 || y == 12) << "a limit pixel at " << x << "," << y;
    }
  }
  // Without a minimum count, a picture with no limit lines at all would pass the loop above.
  EXPECT_GT(yellow, 2 * 200);
  // auto: +-12 dB needs +-20; the label "+15" stands on row 5, 38 pixels down.
  const CommandResult automatic =
      runBinary({"chart", "amp.dat", "--range", "auto", "--scale", "1x1", "-o", "auto.svg"});
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  EXPECT_NE(testing::readBytes("auto.svg").find("\">+15</text>"), std::string::npos);
}

TEST_F(BenchCommands, ImportOfLevelsFarFromZeroSaysWhatTheChartShows) {
  testing::writeBytes("spl.txt", "Hz\tdB SPL\n20\t31\n1000\t30\n20000\t24\n");
  const CommandResult run = runBinary({"import", "spl.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.starts_with("mirto: warning: spl.txt: the levels lie from 24.")) << run.err;
  // Levels up to 31 dB still fit a range of +-40 dB, so here the notice also offers --range auto.
  EXPECT_NE(run.err.find(" and the chart shows +-5 dB: import with --relative-to 1000 for levels relative to the "
                         "1 kHz band, or chart them with 'mirto chart --range auto'\n"),
            std::string::npos)
      << run.err;
  testing::writeBytes("loud.txt", "Hz\tdB SPL\n20\t81\n1000\t80\n20000\t74\n");
  const CommandResult loud = runBinary({"import", "loud.txt"});
  // The line break straight after "band" shows that the advice ends there, without the offer of
  // --range auto.
  EXPECT_NE(loud.err.find("relative to the 1 kHz band\n"), std::string::npos) << "+-40 dB does not hold 80 dB";
  const CommandResult relative = runBinary({"import", "loud.txt", "--relative-to", "1000", "-o", "r.dat"});
  // Relative to 1 kHz the levels run from about 1 down to -6 dB. The last is outside +-5 dB, but
  // that alone brings no warning.
  EXPECT_EQ(relative.err.find("warning"), std::string::npos) << relative.err;
}

}  // namespace
}  // namespace mirto
