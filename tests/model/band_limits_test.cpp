// Limits files read, written and learned, and sets checked against them: sets that keep to the
// limits by 0.01 dB and miss them by 0.01 dB at the first and the last band.
#include "model/band_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/band_average.h"

namespace mirto {
namespace {

// Builds measurement sets that are level except at the two end bands, and judges them by limits
// read from text or learned from other sets. The end bands carry the interesting values because an
// indexing slip shows there first, while the bands between stay at one level. Expected verdicts
// and refusals are compared as whole strings, so a change of wording in the model fails here too.
MeasurementSet flatSet(float level) {
  MeasurementSet set;
  fillBandMantissas(set);
  set.responses.fill(level);
  return set;
}

MeasurementSet withEnds(float level, float first, float last) {
  MeasurementSet set = flatSet(level);
  set.response(1) = first;
  set.response(BAND_COUNT) = last;
  return set;
}

// Gives each band the same limits: the row holds only the fields after the frequency, without a
// line end. Callers put header or comment lines in front.
std::string everyBand(const std::string& row) {
  std::string text;
  for (int b = 1; b <= BAND_COUNT; ++b) text += bandHertzText(b) + "," + row + "\n";
  return text;
}

TEST(BandLimits, BothFormsOfTheFileReadAsTheSameLimits) {
  const BandLimits bounds =
      readBandLimits("# amplifier, +-0.5 dB\nband_hz,lower_db,upper_db\n" + everyBand("-0.5,+0.5"));
  // The column names select the form: nominal 0 with tolerance 0.5 becomes 0 - 0.5 and 0 + 0.5.
  // The CRLF and the blanks around the fields must not disturb the reading.
  const BandLimits nominal = readBandLimits("band_hz, nominal_db, tolerance_db\r\n" + everyBand(" 0 , 0.5"));
  for (int b = 1; b <= BAND_COUNT; ++b) {
    for (const BandLimits& limits : {bounds, nominal}) {
      EXPECT_TRUE(limits.of(b).checked);
      // Exact comparison works because 0.5 has an exact binary form.
      EXPECT_EQ(limits.of(b).lower, -0.5) << b;
      EXPECT_EQ(limits.of(b).upper, 0.5) << b;
    }
  }
  EXPECT_EQ(bounds.relativeToBand, std::nullopt);
  // 1000 Hz is band 6 and 125 Hz band 3. The single row leaves the other bands unchecked, which
  // the written text has to preserve.
  const BandLimits relative = readBandLimits("# Relative to 1000 Hz\n125,-1,1\n");
  EXPECT_EQ(relative.relativeToBand, 6);
  EXPECT_TRUE(relative.of(3).checked);
  EXPECT_FALSE(relative.of(1).checked);
  const BandLimits back = readBandLimits(bandLimitsText(relative));
  EXPECT_EQ(back.relativeToBand, 6);
  EXPECT_EQ(back.bands[2].lower, -1.0);
  EXPECT_FALSE(back.of(1).checked);
}

TEST(BandLimits, CheckPassesByAHundredthAndFailsByAHundredthAtTheFirstAndLastBand) {
  const BandLimits limits = readBandLimits(everyBand("-0.5,0.5"));
  struct Case {
    float first, last;
    bool passes;
    std::string text;
  };
  for (const Case& c : {
           // Both ends have a margin of 0.5 - 0.49 = 0.01, and on such a tie the lower band is
           // named.
           Case{0.49f, -0.49f, true, "PASS, closest 0.01 dB inside at 31.5 Hz"},
           Case{-0.49f, 0.49f, true, "PASS, closest 0.01 dB inside at 31.5 Hz"},
           Case{0.51f, 0.0f, false, "FAIL 31.5 Hz 0.01 dB above"},
           Case{0.0f, -0.51f, false, "FAIL 20000 Hz 0.01 dB below"},
           Case{-0.51f, 0.51f, false, "FAIL 31.5 Hz 0.01 dB below, 20000 Hz 0.01 dB above"},
       }) {
    const LimitsVerdict verdict = checkBandLimits(withEnds(0.0f, c.first, c.last), limits);
    EXPECT_EQ(verdict.passed(), c.passes) << c.first << " " << c.last;
    EXPECT_EQ(verdictText(verdict), c.text);
    ASSERT_EQ(verdict.bands.size(), 13u);
    // The margin is the signed distance to the nearer limit: 0.49 gives 0.01 and 0.51 gives -0.01.
    // The tolerance allows for levels stored as float.
    EXPECT_NEAR(verdict.bands.front().margin, c.first > 0 ? 0.5 - c.first : c.first + 0.5, 1e-6);
    EXPECT_NEAR(verdict.bands.back().margin, c.last > 0 ? 0.5 - c.last : c.last + 0.5, 1e-6);
  }
}

// Relative limits hold for the shape, whatever the level at the reference band.
TEST(BandLimits, RelativeLimitsCheckTheLevelsLessTheReferenceBand) {
  const BandLimits limits = readBandLimits("# relative to 1000\n" + everyBand("-0.5,0.5"));
  // Less the 30 dB at 1000 Hz the ends are 0.49 and -0.49; taken as absolute levels they would
  // fail by far.
  EXPECT_TRUE(checkBandLimits(withEnds(30.0f, 30.49f, 29.51f), limits).passed());
  const LimitsVerdict fails = checkBandLimits(withEnds(30.0f, 30.51f, 29.49f), limits);
  EXPECT_EQ(verdictText(fails), "FAIL 31.5 Hz 0.01 dB above, 20000 Hz 0.01 dB below");
  // The verdict holds the level after the subtraction, 30.51 - 30. Floats near 30 lie about 2e-6
  // apart, hence the wider tolerance.
  EXPECT_NEAR(fails.bands.front().level, 0.51, 1e-5);
}

TEST(BandLimits, LimitsLearnedFromGoldenUnitsAreTheirExtremesWidenedByTheMargin) {
  const std::vector<MeasurementSet> golden = {withEnds(0.1f, -0.2f, 0.3f), withEnds(-0.1f, 0.2f, -0.3f)};
  const BandLimits limits = learnBandLimits(golden, 0.5, std::nullopt);
  // The lowest level, -0.2, less the margin 0.5. As a float, 0.2 is off by about 3e-9, so a 1e-9
  // tolerance also demands that the limit is rounded clear of that error.
  EXPECT_NEAR(limits.of(1).lower, -0.7, 1e-9);
  EXPECT_NEAR(limits.of(1).upper, 0.7, 1e-9);
  EXPECT_NEAR(limits.of(7).upper, 0.6, 1e-9);
  EXPECT_NEAR(limits.of(13).lower, -0.8, 1e-9);
  // A level between thousandths: the limit goes out to the next one.
  EXPECT_NEAR(learnBandLimits(std::vector<MeasurementSet>{flatSet(0.1234f)}, 0.0, std::nullopt).of(2).upper, 0.124,
              1e-9);
  // Read back from the file written, the units learned from pass, one 0.01 dB beyond fails.
  const BandLimits written = readBandLimits(bandLimitsText(limits));
  for (const MeasurementSet& set : golden) EXPECT_TRUE(checkBandLimits(set, written).passed());
  EXPECT_TRUE(checkBandLimits(withEnds(0.0f, -0.69f, 0.79f), written).passed());
  EXPECT_FALSE(checkBandLimits(withEnds(0.0f, -0.71f, 0.0f), written).passed());
  EXPECT_FALSE(checkBandLimits(withEnds(0.0f, 0.0f, 0.81f), written).passed());
  // No margin: the extremes themselves are the limits.
  const BandLimits tight = readBandLimits(bandLimitsText(learnBandLimits(golden, 0.0, std::nullopt)));
  // Each unit now lies on a limit at both ends, so a level equal to its limit has to pass.
  for (const MeasurementSet& set : golden) EXPECT_TRUE(checkBandLimits(set, tight).passed());
  // Less band 6 at 10 dB, the ends become 0.5 and -1.
  const BandLimits relative = learnBandLimits(std::vector<MeasurementSet>{withEnds(10.0f, 10.5f, 9.0f)}, 0.0, 6);
  EXPECT_EQ(relative.relativeToBand, 6);
  EXPECT_NEAR(relative.of(1).upper, 0.5, 1e-9);
  EXPECT_NEAR(relative.of(13).lower, -1.0, 1e-9);
}

TEST(BandLimits, AFileThatCannotBeReadNamesItsLineAndReason) {
  struct Case {
    std::string text;
    int line;
    std::string reason;
  };
  for (const Case& c : {
           // Lines count from 1, comments and headers included. A file without any limits is
           // refused at the line after its last, so two lines give 3.
           Case{"31.5,-1,1\n40,-1,1\n", 2, "no band lies at '40' Hz"},
           Case{"31.5,-1,1\n31.5,-1,1\n", 2, "the band at 31.5 Hz has limits already"},
           Case{"31.5,-1\n", 1, "a row holds 3 fields (band in Hz, lower, upper), not 2"},
           Case{"31.5,1,-1\n", 1, "the lower limit lies above the upper one"},
           Case{"band,nominal,tolerance\n31.5,0,-1\n", 2, "a tolerance is not below 0 dB"},
           Case{"31.5,-1,x1\n", 1, "not a number of dB: 'x1'"},
           Case{"31.5,-1,inf\n", 1, "not a number of dB: 'inf'"},
           Case{"# relative to 1001\n", 1, "'# relative to' takes a band's frequency in Hz; not '1001'"},
           Case{"31.5,-1,1\nband,lower,upper\n", 2, "not a row of a band's frequency and two levels in dB: 'band'"},
           Case{"# nothing\n\n", 3, "no band's limits in the file"},
           Case{"\x1b]0;owned\x07,1\n", 1,
                "not a row of a band's frequency and two levels in dB: '\\x1B]0;owned\\x07'"},
       }) {
    try {
      readBandLimits(c.text);
      // Reached only when nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "read: " << c.text;
    } catch (const LimitsRefusal& refusal) {
      EXPECT_EQ(refusal.line, c.line) << c.text;
      EXPECT_EQ(refusal.reason, c.reason) << c.text;
    }
  }
}

}  // namespace
}  // namespace mirto
