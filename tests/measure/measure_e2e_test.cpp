// The sweep and measure commands of the real binary on real audio files: what they write,
// what every command then reads from it, and each refusal with a fixture that shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "audio_fixtures.h"
#include "support/run_binary.h"
#include "files/file_fixtures.h"

namespace mirto {
namespace {

using testing::AudioFixture;
using testing::CommandResult;
using testing::placed;
using testing::runBinary;
using testing::TempDirectory;
using testing::writeAudioFixture;

constexpr int RATE = 48000;

// The exported CSV's rows: band responses first, then the title and text lines as comments.
struct Exported {
  // One level in dB for each band, lowest band first, so band b of 1 to 13 stands at b - 1.
  std::vector<double> levels;
  std::vector<std::string> texts;  // the title, then text lines 1 to 15, unquoted
};

// Undoes CSV quoting: the outer quotes go first, then each doubled quote loses one. The ++at steps
// past the quote that was kept, so four quotes in a row become two and not one. For example "#
// title: 5"" cone" becomes # title: 5" cone.
std::string unquoted(std::string field) {
  if (field.size() >= 2 && field.front() == '"') field = field.substr(1, field.size() - 2);
  for (std::size_t at = 0; (at = field.find("\"\"", at)) != std::string::npos; ++at) field.erase(at, 1);
  return field;
}

// Reads a data file back through the binary's own export command, so a test checks what a user
// would see and not the file's raw bytes. The exit status is not looked at here: a run that prints
// nothing gives two empty vectors, and a loop over empty levels checks nothing, hence the
// assertions on the sizes.
Exported exported(const std::string& dataFile) {
  const CommandResult run = runBinary({"export", dataFile});
  Exported result;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    // The rows carry no mark of their kind; the count alone tells them apart. The first 13 after
    // the heading are bands, and what follows is read as comments.
    if (result.levels.size() < 13) {
      // The level is the third field: the inner find gives the first comma, the outer one the
      // second. In "1,31.5,-6.02" these are at 1 and 6, so the number is read from position 7;
      // stod stops at whatever follows it.
      result.levels.push_back(std::stod(line.substr(line.find(',', line.find(',') + 1) + 1)));
    } else {
      // "# title: TEXT", "# text 1: TEXT" ..., "# text 3:" for an empty one.
      const std::string comment = unquoted(line);
      // The first colon ends the label, so a colon inside the title or text itself is kept.
      const std::size_t colon = comment.find(':');
      // Two characters are skipped, the colon and the space after it. An empty text line ends at
      // its colon, and the test on the size gives "" there instead of a substr beyond the end,
      // which would throw.
      result.texts.push_back(colon + 1 < comment.size() ? comment.substr(colon + 2) : "");
    }
  }
  return result;
}

struct Measuring : ::testing::Test {
  // Runs before each test, so each has a freshly made sweep. A failed ASSERT here keeps the test's
  // body from running on a missing or wrong sweep.
  void SetUp() override {
    const CommandResult run = runBinary({"sweep", "-o", "sweep.wav", "--seconds", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    sweep = testing::readAudioFixture("sweep.wav").samples;
    // 2 s of sweep and the second of silence that the command adds: 3 * 48000 = 144000 samples.
    // The vector holds that silence too, so a test that wants the bare sweep must cut it off.
    ASSERT_EQ(sweep.size(), 3u * RATE);
  }
  // A member and not a local of SetUp: it is constructed before sweep.wav is made and lives until
  // the test ends. What names() lists therefore includes sweep.wav.
  TempDirectory directory;
  std::vector<float> sweep;
};

// The description stored in the file is what measure later reads the sweep's plan from, so its
// wording is checked whole. Without --to the sweep ends at 0.49 of the rate: 0.49 * 48000 = 23520
// Hz.
TEST_F(Measuring, TheSweepIsAMonoWavFileThatNamesWhatItPlays) {
  struct Case {
    std::vector<std::string> options;
    int rate;
    int subformat;
    const char* description;
  };
  const Case cases[] = {
      {{}, 48000, SF_FORMAT_FLOAT, "mirto sweep 10 Hz to 23520 Hz, 10 s at 48000 Hz, -12 dBFS"},
      {{"--bits", "24", "--seconds", "3", "--level", "-6"},
       48000,
       SF_FORMAT_PCM_24,
       "mirto sweep 10 Hz to 23520 Hz, 3 s at 48000 Hz, -6 dBFS"},
      {{"--bits", "16"}, 48000, SF_FORMAT_PCM_16, "mirto sweep 10 Hz to 23520 Hz, 10 s at 48000 Hz, -12 dBFS"},
      {{"--rate", "96000", "--from", "20", "--to", "30000"},
       96000,
       SF_FORMAT_FLOAT,
       "mirto sweep 20 Hz to 30000 Hz, 10 s at 96000 Hz, -12 dBFS"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"sweep", "-o", "made.wav"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CommandResult run = runBinary(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const AudioFixture made = testing::readAudioFixture("made.wav");
    EXPECT_EQ(made.rate, c.rate);
    EXPECT_EQ(made.channels, 1);
    // Container and sample format are compared in one value, so a WAV file with the wrong sample
    // format fails as well as a wrong container.
    EXPECT_EQ(made.format, SF_FORMAT_WAV | c.subformat);
    EXPECT_EQ(made.comment, c.description);
  }
}

// Status 2 stands for arguments that are wrong in themselves, 1 for a file that cannot be used. At
// 32000 Hz the default end of the sweep is 0.49 * 32000 = 15680 Hz, short of the top band's 19953
// Hz; a start at 30 Hz lies above the lowest band's edge of 28.2 Hz.
TEST_F(Measuring, ASweepThatCannotMeasureEveryBandOrAWrongArgumentIsRefusedWithStatusTwo) {
  struct Case {
    std::vector<std::string> arguments;
    const char* firstLine;
  };
  const Case cases[] = {
      {{"sweep", "-o", "x.wav", "--rate", "32000"},
       "mirto: the sweep cannot measure the 13 bands: a sweep to 15680 Hz does not reach the 20 kHz band's centre "
       "(19953 Hz) at full level: take a rate of 44100 Hz or more"},
      {{"sweep", "-o", "x.wav", "--from", "30"},
       "mirto: the sweep cannot measure the 13 bands: a sweep from 30 Hz does not reach the 31.5 Hz band's lower "
       "edge (28.2 Hz) at full level: start it at 20 Hz or lower"},
      {{"sweep", "-o", "x.wav", "--seconds", "ten"}, "mirto: --seconds takes a number; not 'ten'"},
      {{"sweep", "-o", "x.wav", "--bits", "8"}, "mirto: --bits takes 32 (float), 24 or 16; not '8'"},
      {{"measure", "rec.wav", "--sweep", "sweep.wav", "--window", "0.5"},
       "mirto: --window takes the window's length from 1 to 1024 ms; not '0.5'"},
      {{"sweep"}, "mirto: 'sweep' needs the file to write: -o SWEEP.wav"},
      {{"measure", "rec.wav"}, "mirto: 'measure' needs the sweep that was played: --sweep SWEEP.wav"},
      {{"measure", "--sweep", "sweep.wav"}, "mirto: 'measure' takes one recording or more, or --live"},
      {{"measure", "rec.wav", "--live"}, "mirto: 'measure --live' records its own input; it takes no recording"},
      {{"measure", "rec.wav", "--sweep", "sweep.wav", "--relative-to", "900"},
       "mirto: --relative-to takes a band's frequency in Hz (31.5, 63, 125 ... 1000 ... 16000, 20000); not '900'"},
  };
  // The recording exists and is usable, so a refusal in the cases that name it can only come from
  // the arguments.
  writeAudioFixture("rec.wav", placed(sweep, RATE, 0.2, 1, 0), RATE);
  for (const Case& c : cases) {
    const CommandResult run = runBinary(c.arguments);
    EXPECT_EQ(run.status, 2) << c.firstLine;
    // Only the first line is compared, because a refusal of the arguments may be followed by a
    // line that points to --help.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine);
  }
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"rec.wav", "sweep.wav"})) << "nothing written";
}

TEST_F(Measuring, ARecordingBecomesADataFileOfItsLevelsAndConditions) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    int channels;
    int format;
    std::vector<std::string> options;
    double level;  // dB at every band
    double gain;   // of the measured channel
    double lead;   // seconds before the sweep arrives
  };
  // The first channel is the louder one, at 0.9 times the second. Measuring the wrong channel
  // would put the levels 0.9 dB off, far beyond the 0.01 dB allowed.
  std::vector<float> stereo;
  for (float s : placed(sweep, RATE, 0.3, 0.25, 0.4)) {
    stereo.push_back(0.9f * s);
    stereo.push_back(s);
  }
  // The arguments of placed after the rate are the seconds before the sweep, its gain and the
  // seconds after it. In the relative case the level at 1000 Hz is taken from every band, so a
  // flat recording reads 0 dB, while the peak reported still follows the gain of 0.5.
  const Case cases[] = {
      {"late.wav",
       placed(sweep, RATE, 0.7, 0.5, 0.2),
       1,
       SF_FORMAT_WAV | SF_FORMAT_FLOAT,
       {},
       20 * std::log10(0.5),
       0.5,
       0.7},
      {"late.flac",
       placed(sweep, RATE, 0.1, 0.5, 0.0),
       1,
       SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
       {},
       20 * std::log10(0.5),
       0.5,
       0.1},
      {"stereo.aiff",
       stereo,
       2,
       SF_FORMAT_AIFF | SF_FORMAT_FLOAT,
       {"--channel", "2"},
       20 * std::log10(0.25),
       0.25,
       0.3},
      {"relative.wav",
       placed(sweep, RATE, 0, 0.5, 0),
       1,
       SF_FORMAT_WAV | SF_FORMAT_FLOAT,
       {"--relative-to", "1000"},
       0,
       0.5,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeAudioFixture(c.name, c.samples, RATE, c.channels, c.format);
    std::vector<std::string> arguments{"measure", c.name, "--sweep", "sweep.wav", "-o", "m.dat"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CommandResult run = runBinary(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // One line of what was measured: the sweep's -12 dBFS peak times the gain, and its lead.
    char peak[64], latency[64];
    // For a gain of 0.5 this is -12 - 6.02, printed as -18.0 dBFS; for 0.25 it is -24.0 dBFS. A
    // lead of 0.7 s is reported as a latency of 700.0 ms.
    std::snprintf(peak, sizeof peak, ": peak %.1f dBFS, ", -12 + 20 * std::log10(c.gain));
    std::snprintf(latency, sizeof latency, ", latency %.1f ms; 13 bands written to m.dat\n", 1000 * c.lead);
    EXPECT_TRUE(run.err.starts_with("mirto: " + std::string(c.name) + peak)) << run.err;
    EXPECT_TRUE(run.err.ends_with(latency)) << run.err;
    // A single line also means that no warning was given for a clean recording.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const Exported data = exported("m.dat");
    ASSERT_EQ(data.levels.size(), 13u);
    for (double level : data.levels) EXPECT_NEAR(level, c.level, 0.01);
    // The title and 15 text lines: one for the sweep, one for the peak and noise, then one for
    // each of the 13 bands. Band b therefore stands at index b + 2, the lowest at 3 and the
    // highest at 15.
    ASSERT_EQ(data.texts.size(), 16u);
    EXPECT_EQ(data.texts[0], c.name);
    EXPECT_TRUE(data.texts[1].starts_with("Sweep 10 Hz to 23520 Hz, 2 s at 48000 Hz, -12 dBFS; measured 20"))
        << data.texts[1];
    EXPECT_TRUE(data.texts[2].starts_with("Peak -")) << data.texts[2];
    EXPECT_NE(data.texts[2].find(" dBFS, signal to noise "), std::string::npos) << data.texts[2];
    EXPECT_EQ(data.texts[3], "THD   31.5 Hz  below noise");
    // The second harmonic of 20 kHz is 40 kHz, beyond the sweep's end at 23520 Hz, so there is no
    // distortion to give for this band.
    EXPECT_EQ(data.texts[15], "THD 20,000 Hz  harmonics above the sweep");
  }
}

// A copy of the sweep converted to 16 bits or to FLAC keeps no description: its samples give
// the plan back, and the recording measures as against the original.
TEST_F(Measuring, ASweepCopyThatLostItsDescriptionMeasuresAsTheOriginal) {
  writeAudioFixture("rec.wav", placed(sweep, RATE, 0.2, 0.5, 0.2), RATE);
  writeAudioFixture("copy16.wav", sweep, RATE, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  writeAudioFixture("copy.flac", sweep, RATE, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
  for (const char* copy : {"copy16.wav", "copy.flac"}) {
    SCOPED_TRACE(copy);
    // Guards the test itself: with a description in the copy, measure could read the plan from it
    // and the search in the samples would go untested.
    ASSERT_EQ(testing::readAudioFixture(copy).comment, "");
    const CommandResult run = runBinary({"measure", "rec.wav", "--sweep", copy, "-o", "m.dat"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Exported data = exported("m.dat");
    for (double level : data.levels) EXPECT_NEAR(level, 20 * std::log10(0.5), 0.01);
    EXPECT_TRUE(data.texts[1].starts_with("Sweep 10 Hz to 23520 Hz, 2 s at 48000 Hz, -12 dBFS")) << data.texts[1];
  }
  // Or the sweep's options describe it, and must match what the file holds.
  const CommandResult described =
      runBinary({"measure", "rec.wav", "--sweep", "copy16.wav", "--seconds", "2", "--level", "-12", "-o", "m.dat"});
  ASSERT_EQ(described.status, 0) << described.err;
  for (double level : exported("m.dat").levels) EXPECT_NEAR(level, 20 * std::log10(0.5), 0.01);
  // The options describe 3 s of sweep and 1 s of silence, 4 * 48000 = 192000 samples, but the copy
  // holds 144000. The mismatch is refused, not measured with a wrong plan. The status is 1, since
  // each argument is valid and only the file disagrees.
  const CommandResult wrong =
      runBinary({"measure", "rec.wav", "--sweep", "copy16.wav", "--seconds", "3", "-o", "x.dat"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err,
            "mirto: copy16.wav: holds 144000 samples at 48000 Hz, not the sweep the options describe (192000 at 48000 "
            "Hz, its second of silence included)\n");
}

// The 2 s sweep stays below the 31.5 Hz band's lower edge for its first
// 2 s * ln(28.18 / 10) / ln(2352) = 0.267 s: a recorder started 0.2 s late missed nothing a band
// needs, one started 0.43 s late missed the sweep up to 10 * 2352^(0.43 / 2) = 53 Hz.
TEST_F(Measuring, ARecorderStartedLateMeasuresAsAWholeOrIsRefusedWithWhatItMissed) {
  // Cuts the front off a recording that has no lead, so the seconds removed are exactly the
  // seconds of the sweep that were missed: 0.2 s is 9600 samples.
  const auto startingAt = [&](double seconds) {
    const std::vector<float> whole = placed(sweep, RATE, 0, 0.5, 0.5);
    return std::vector<float>(whole.begin() + static_cast<long>(seconds * RATE), whole.end());
  };
  writeAudioFixture("late.wav", startingAt(0.2), RATE);
  writeAudioFixture("later.wav", startingAt(0.43), RATE);
  const CommandResult run = runBinary({"measure", "late.wav", "--sweep", "sweep.wav", "-o", "m.dat"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Exported data = exported("m.dat");
  for (double level : data.levels) EXPECT_NEAR(level, 20 * std::log10(0.5), 0.01);
  // The late start is tolerated but recorded in the data file, so a reader of the levels can learn
  // of it.
  EXPECT_NE(data.texts[2].find(", recording started 0.200 s into the sweep"), std::string::npos) << data.texts[2];
  const CommandResult refused = runBinary({"measure", "later.wav", "--sweep", "sweep.wav", "-o", "x.dat"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "mirto: later.wav: the recording lacks the sweep's first 0.43 s (up to 53 Hz; the 31.5 Hz band needs it "
            "from 0.27 s on): start recording before the sweep plays, or play a longer sweep\n");
}

// A 5 ms window cannot resolve the bands whose period is longer: 31.5, 63 and 125 Hz.
TEST_F(Measuring, AShortWindowMarksTheBandsItCannotResolve) {
  writeAudioFixture("rec.wav", placed(sweep, RATE, 0.2, 1, 0.2), RATE);
  const CommandResult run = runBinary({"measure", "rec.wav", "--sweep", "sweep.wav", "--window", "5", "-o", "m.dat"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Exported data = exported("m.dat");
  // The periods are 31.7, 15.9 and 8 ms for the first three bands and 4 ms at 250 Hz, which fits
  // in the 5 ms window. The comparison works both ways: bands 4 to 13 must not carry the mark.
  for (int b = 1; b <= 13; ++b) {
    const std::string& line = data.texts[static_cast<std::size_t>(b + 2)];
    EXPECT_EQ(line.ends_with("; not resolved by the 5 ms window"), b <= 3) << line;
  }
  // The marked bands keep their levels; the mark qualifies them and does not drop them.
  for (double level : data.levels) EXPECT_NEAR(level, 0, 0.01);
}

TEST_F(Measuring, AReferenceRecordingAndACalibrationCancelTheirOwnResponses) {
  writeAudioFixture("device.wav", placed(sweep, RATE, 0.2, 0.5, 0.2), RATE);
  // The reference has another lead than the device, 0.4 s against 0.2 s, so the result holds only
  // if each recording is aligned on its own.
  writeAudioFixture("card.wav", placed(sweep, RATE, 0.4, 0.8, 0.2), RATE);
  // Semicolons between the fields and commas as decimal marks, with a comment and a heading before
  // the numbers: the reader must take 1,5 as 1.5 and not as two fields.
  testing::writeBytes("mic.txt", "# a flat microphone, 1.5 dB hot\nHz;dB\n20;1,5\n20000;1,5\n");
  const CommandResult run = runBinary({"measure", "device.wav", "--sweep", "sweep.wav", "--reference", "card.wav",
                                       "--calibration", "mic.txt", "-o", "m.dat", "--title", "Amp \u00B5A-1"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Exported data = exported("m.dat");
  // The card's level and the microphone's are both subtracted: -6.02 + 1.94 - 1.5 = -5.58 dB. A
  // sign turned round in either would miss by 3 dB or more.
  for (double level : data.levels) EXPECT_NEAR(level, 20 * std::log10(0.5 / 0.8) - 1.5, 0.01);
  // The title holds a character outside ASCII, which must survive the way into the data file and
  // out through export.
  EXPECT_EQ(data.texts[0], "Amp \u00B5A-1");
}

TEST_F(Measuring, SweepAndMeasureSayWhatTheyWroteUnlessQuiet) {
  const CommandResult made = runBinary({"sweep", "-o", "short.wav", "--seconds", "1.5", "--level", "-6"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "");
  // The file holds the sweep and the second of silence after it.
  EXPECT_EQ(made.err,
            "mirto: sweep 10 Hz to 23520 Hz, 1.5 s at 48000 Hz, -6 dBFS; 2.5 s with the silence after it, written to "
            "short.wav\n");
  const CommandResult quietSweep = runBinary({"sweep", "-o", "quiet.wav", "--quiet"});
  EXPECT_EQ(quietSweep.status, 0);
  EXPECT_EQ(quietSweep.err, "");
  writeAudioFixture("device.wav", placed(sweep, RATE, 0.2, 0.5, 0.2), RATE);
  // Without -o the data file takes the recording's name with the ending .dat. As --quiet says
  // nothing of it, the export of device.dat below is what shows that it was written.
  const CommandResult quietMeasure = runBinary({"measure", "device.wav", "--sweep", "sweep.wav", "--quiet"});
  EXPECT_EQ(quietMeasure.status, 0);
  EXPECT_EQ(quietMeasure.err, "");
  EXPECT_EQ(quietMeasure.out, "");
  EXPECT_EQ(exported("device.dat").levels.size(), 13u);
}

TEST_F(Measuring, TheRecordingOrTheCalibrationMayComeOnStandardInput) {
  writeAudioFixture("device.wav", placed(sweep, RATE, 0.2, 0.5, 0.2), RATE);
  testing::writeBytes("mic.txt", "20 1.5\n20000 1.5\n");
  // The first argument of runBinaryReading is the file given as standard input; here '-' stands
  // for the calibration, while the recording is read by name.
  const CommandResult calibrated =
      testing::runBinaryReading("mic.txt", {"measure", "device.wav", "--sweep", "sweep.wav", "--calibration", "-", "-o",
                                            "m.dat", "--quiet"});
  ASSERT_EQ(calibrated.status, 0) << calibrated.err;
  for (double level : exported("m.dat").levels) EXPECT_NEAR(level, 20 * std::log10(0.5) - 1.5, 0.01);
  // Recording in and data file out both go through the standard streams. The report must then stay
  // on standard error, or it would end up inside the data.
  const CommandResult piped =
      testing::runBinaryReading("device.wav", {"measure", "-", "--sweep", "sweep.wav", "-o", "-", "--title", "Piped"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out.starts_with("[MIRTODATA]")) << "the data file on standard output";
  // The data file's lines end in CR LF, and the title stands on a line of its own.
  EXPECT_NE(piped.out.find("\r\nPiped\r\n"), std::string::npos);
  EXPECT_TRUE(piped.err.starts_with("mirto: standard input: peak -18.0 dBFS, ")) << piped.err;
  EXPECT_TRUE(piped.err.ends_with("; 13 bands written to standard output\n")) << piped.err;
  // Standard input can be read through only once, so a second '-' among the inputs is refused as a
  // wrong argument, before either is read as data.
  const CommandResult twice =
      testing::runBinaryReading("mic.txt", {"measure", "-", "--sweep", "sweep.wav", "--calibration", "-"});
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err, "mirto: standard input ('-') can be only one of the inputs\nTry 'mirto measure --help'.\n");
}

// A device of half the gain (-6.02 dB at every band) against limits 0.1 dB either side of
// that and against limits it misses: the verdict on standard output, 3 for a unit that fails.
TEST_F(Measuring, MeasuringAgainstLimitsGivesTheVerdictAndItsExitStatus) {
  writeAudioFixture("unit.wav", placed(sweep, RATE, 0.2, 0.5, 0.2), RATE);
  const double gain = 20 * std::log10(0.5);
  // The bounds are given relative to the unit's true level. About.csv allows -6.12 to -5.92 dB,
  // which holds -6.02; above.csv allows -5.82 to -5.52 dB, so every band lies about 0.2 dB below
  // its lower limit.
  const auto limitsFile = [&](const char* name, double lower, double upper) {
    std::string text = "# levels as measured\nband_hz,lower_db,upper_db\n";
    for (const char* hertz :
         {"31.5", "63", "125", "250", "500", "1000", "2000", "4000", "8000", "10000", "12500", "16000", "20000"}) {
      text += std::string(hertz) + "," + std::to_string(gain + lower) + "," + std::to_string(gain + upper) + "\n";
    }
    testing::writeBytes(name, text);
  };
  limitsFile("about.csv", -0.1, 0.1);
  limitsFile("above.csv", 0.2, 0.5);
  const CommandResult passes =
      runBinary({"measure", "unit.wav", "--sweep", "sweep.wav", "-o", "m.dat", "--limits", "about.csv"});
  EXPECT_EQ(passes.status, 0) << passes.err;
  // Only the start of the margin is compared: it is 0.1 dB less the small error of the
  // measurement, so its further digits may vary.
  EXPECT_TRUE(passes.out.starts_with("m.dat: PASS, closest 0.")) << passes.out;
  EXPECT_TRUE(passes.err.ends_with("; 13 bands written to m.dat\n")) << "only the line of what was measured";
  EXPECT_EQ(std::count(passes.err.begin(), passes.err.end(), '\n'), 1) << passes.err;
  const CommandResult fails =
      runBinary({"measure", "unit.wav", "--sweep", "sweep.wav", "-o", "m.dat", "--limits", "above.csv"});
  // Status 3 keeps a unit that fails its limits apart from an error, 1, and from wrong arguments,
  // 2. The data file is still written, as the export below shows.
  EXPECT_EQ(fails.status, 3) << fails.err;
  EXPECT_TRUE(fails.out.starts_with("m.dat: FAIL 31.5 Hz 0.")) << fails.out;
  EXPECT_NE(fails.out.find(" dB below, 63 Hz "), std::string::npos) << fails.out;
  EXPECT_TRUE(fails.out.ends_with(" dB below\n")) << fails.out;
  for (double level : exported("m.dat").levels) EXPECT_NEAR(level, gain, 0.01) << "the data file is written";
  // A limits file that cannot be read is an error before anything is measured.
  testing::writeBytes("bad.csv", "31.5,-1,1\n40,-1,1\n");
  const CommandResult bad =
      runBinary({"measure", "unit.wav", "--sweep", "sweep.wav", "-o", "n.dat", "--limits", "bad.csv"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "mirto: bad.csv:2: no band lies at '40' Hz\n");
  EXPECT_FALSE(std::filesystem::exists("n.dat"));
}

// Three positions of one sweep at gains 1, 0.5 and 0.25: each band the power mean,
// 10 log10((1 + 0.25 + 0.0625) / 3), and the spread from -12.04 to 0 dB in the text lines.
TEST_F(Measuring, SeveralRecordingsOfOneSweepGiveTheirPowerMean) {
  const double gains[] = {1.0, 0.5, 0.25};
  for (int i = 0; i < 3; ++i) {
    writeAudioFixture("seat" + std::to_string(i + 1) + ".wav", placed(sweep, RATE, 0.2, gains[i], 0.2), RATE);
  }
  const CommandResult run =
      runBinary({"measure", "seat1.wav", "seat2.wav", "seat3.wav", "--sweep", "sweep.wav", "-o", "room.dat"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "mirto: room.dat: the power mean of 3 recordings; 13 bands written\n");
  const Exported data = exported("room.dat");
  // The powers are averaged, not the decibels: 1.3125 / 3 = 0.4375 gives -3.59 dB, while the mean
  // of 0, -6.02 and -12.04 dB would be -6.02 dB.
  const double mean = 10 * std::log10((1 + 0.25 + 0.0625) / 3);
  for (double level : data.levels) EXPECT_NEAR(level, mean, 0.01);
  ASSERT_EQ(data.texts.size(), 16u);
  EXPECT_EQ(data.texts[0], "seat1.wav");
  EXPECT_EQ(data.texts[1], "Power mean of 3 sets: seat1.wav, seat2.wav, seat3.wav");
  // As measured, each level within a few thousandths of a dB of its gain's.
  EXPECT_TRUE(data.texts[9].starts_with("Spread  2,000 Hz  -12.0")) << data.texts[9];
  // 2000 Hz is band 7, hence index 9. Looking for parts of the text leaves room for the last
  // digits and for a sign before 0.00.
  EXPECT_NE(data.texts[9].find("0.00 dB (12.0"), std::string::npos) << data.texts[9];
}

// A recording of three channels: the left of a stereo device at 0.5, its right at 0.25, and
// the loopback at 0.8 in the third; each channel measured against the loopback into its own file.
TEST_F(Measuring, SeveralChannelsOfOneRecordingEachGiveTheirOwnDataFile) {
  // All three channels come from one placed signal, so they share its timing and differ only in
  // gain.
  std::vector<float> three;
  for (float s : placed(sweep, RATE, 0.3, 1.0, 0.3)) {
    three.insert(three.end(), {0.5f * s, 0.25f * s, 0.8f * s});
  }
  writeAudioFixture("amp.wav", three, RATE, 3);
  // The mask allows -4.18 to -3.98 dB around the left channel's 20 log10(0.5 / 0.8) = -4.08 dB.
  // The right channel lies at -10.10 dB and must fail it.
  std::string mask = "# the left channel within 0.1 dB\n";
  for (const char* hertz :
       {"31.5", "63", "125", "250", "500", "1000", "2000", "4000", "8000", "10000", "12500", "16000", "20000"}) {
    mask += std::string(hertz) + "," + std::to_string(20 * std::log10(0.5 / 0.8) - 0.1) + "," +
            std::to_string(20 * std::log10(0.5 / 0.8) + 0.1) + "\n";
  }
  testing::writeBytes("mask.csv", mask);
  // Channels and outputs pair up in the order given: channel 1 goes to left.dat, channel 2 to
  // right.dat. One failing channel is enough for status 3, even though the other passes.
  const CommandResult run =
      runBinary({"measure", "amp.wav", "--sweep", "sweep.wav", "--channel", "1,2", "--reference-channel", "3", "-o",
                 "left.dat", "-o", "right.dat", "--limits", "mask.csv", "--quiet"});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_TRUE(run.out.starts_with("left.dat: PASS")) << run.out;
  EXPECT_NE(run.out.find("\nright.dat: FAIL 31.5 Hz "), std::string::npos) << run.out;
  const Exported left = exported("left.dat"), right = exported("right.dat");
  ASSERT_EQ(left.levels.size(), 13u);
  ASSERT_EQ(right.levels.size(), 13u);
  for (std::size_t b = 0; b < 13; ++b) {
    EXPECT_NEAR(left.levels[b], 20 * std::log10(0.5 / 0.8), 0.01) << "band " << b + 1;
    EXPECT_NEAR(right.levels[b], 20 * std::log10(0.25 / 0.8), 0.01) << "band " << b + 1;
  }
  EXPECT_EQ(left.texts[0], "amp.wav, channel 1");
  EXPECT_EQ(right.texts[0], "amp.wav, channel 2");
  // Each channel needs its own output, and only a recording has several.
  const CommandResult one =
      runBinary({"measure", "amp.wav", "--sweep", "sweep.wav", "--channel", "1,2", "-o", "x.dat"});
  EXPECT_EQ(one.status, 2);
  EXPECT_TRUE(one.err.starts_with("mirto: --channel '1,2' measures 2 channels: name a data file for each with -o"))
      << one.err;
  // A channel named twice is refused for that, before the missing outputs are spoken of.
  const CommandResult twice = runBinary({"measure", "amp.wav", "--sweep", "sweep.wav", "--channel", "1,1"});
  EXPECT_TRUE(twice.err.starts_with("mirto: --channel takes channels from 1 to 1024 apart by commas, each once"))
      << twice.err;
}

TEST_F(Measuring, ALowSignalToNoiseRatioIsMeasuredWithAWarning) {
  // The sweep's RMS is 3 dB below its peak: noise 28 dB below the peak stands 25 dB below it.
  const double noise = std::pow(10.0, (-12 - 28) / 20.0);
  writeAudioFixture("noisy.wav", placed(sweep, RATE, 0.3, 1, 0.3, noise), RATE);
  const CommandResult run = runBinary({"measure", "noisy.wav", "--sweep", "sweep.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The text stops after the first digit of the ratio, so any value from 20 to 29 dB passes; the
  // noise makes the last digit uncertain.
  EXPECT_TRUE(run.err.starts_with("mirto: warning: noisy.wav: the signal to noise ratio is only 2")) << run.err;
  const Exported data = exported("noisy.dat");
  EXPECT_NE(data.texts[2].find("(low: the levels are uncertain)"), std::string::npos) << data.texts[2];
  // The noise moves the levels themselves, so the tolerance is 0.5 dB here instead of 0.01.
  for (double level : data.levels) EXPECT_NEAR(level, 0, 0.5);
}

TEST_F(Measuring, EveryUnusableRecordingIsRefusedNamingTheFileAndNothingIsWritten) {
  // The sweep peaks at about 0.25, so a gain of 8 takes it to 2; the clamp then cuts the tops off
  // as an overdriven input would.
  std::vector<float> clipped = placed(sweep, RATE, 0.2, 8, 0.2);
  for (float& s : clipped) s = std::clamp(s, -1.0f, 1.0f);
  // The sweep alone, without its second of silence. As a recording it is just long enough to pass
  // the check on length, so it is refused for the missing silence instead.
  const std::vector<float> active(sweep.begin(), sweep.begin() + 2 * RATE);
  std::vector<float> stereo;
  for (float s : placed(sweep, RATE, 0.1, 1, 0.1)) stereo.insert(stereo.end(), {s, s});
  writeAudioFixture("clipped.wav", clipped, RATE);
  // The noise has an amplitude of 0.001 and the sweep a peak of only 0.00025, so the ratio is
  // negative, as the expected message's minus sign requires.
  writeAudioFixture("quiet.wav", placed(sweep, RATE, 0.2, 0.001, 0.2, 0.001), RATE);
  writeAudioFixture("short.wav", std::vector<float>(sweep.begin(), sweep.begin() + RATE), RATE);
  // The samples are those of a good recording; only the rate in the header is wrong.
  writeAudioFixture("rate.wav", placed(sweep, RATE, 0.2, 1, 0.2), 44100);
  writeAudioFixture("silent.wav", std::vector<float>(sweep.size(), 0.0f), RATE);
  const std::vector<float> late = placed(sweep, RATE, 1.5, 1, 0);
  // The sweep starts at 1.5 s and would end at 3.5 s, but the file stops at 3 s. That is longer
  // than the sweep, so the refusal is for the missing end and not for the length.
  writeAudioFixture("cut.wav", std::vector<float>(late.begin(), late.begin() + 3 * RATE), RATE);
  writeAudioFixture("unbroken.wav", active, RATE);
  writeAudioFixture("stereo.wav", stereo, RATE, 2);
  std::vector<float> tone(sweep.size(), 0.0f);  // a sine, with a second of silence like a sweep's
  // The loop stops one second before the end. Length and silence thus match a real sweep's, and
  // only the samples can give the tone away.
  for (std::size_t i = 0; i + RATE < tone.size(); ++i)
    tone[i] = static_cast<float>(0.25 * std::sin(0.1 * static_cast<double>(i)));
  writeAudioFixture("foreign.wav", tone, RATE);
  testing::writeBytes("text.wav", "this is no audio\n");
  testing::writeBytes("ohms.txt", "Frequency (Hz), Impedance (ohms)\n20 8\n1000 8\n20000 9\n");
  testing::writeBytes("split.txt", "20 0\n1000 0\nend of table\n20000 1\n");
  writeAudioFixture("rec.wav", placed(sweep, RATE, 0.2, 1, 0.2), RATE);
  struct Case {
    std::vector<std::string> arguments;
    std::string message;  // the start of the one line on standard error
  };
  const std::vector<std::string> measure{"measure", "--sweep", "sweep.wav", "-o", "out.dat"};
  // Adds a case's arguments to a command that already names a good sweep and an output, so that
  // each case shows only what is wrong with it.
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> arguments = measure;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  const Case cases[] = {
      {with({"clipped.wav"}), "mirto: clipped.wav: the recording is clipped ("},
      {with({"quiet.wav"}), "mirto: quiet.wav: the sweep is not found above the noise (signal to noise ratio -"},
      {with({"short.wav"}), "mirto: short.wav: the recording lasts 1.0 s, shorter than the sweep (2.0 s)"},
      {with({"rate.wav"}), "mirto: rate.wav: was recorded at 44100 Hz, the sweep at 48000 Hz"},
      {with({"silent.wav"}), "mirto: silent.wav: the recording is silent"},
      {with({"cut.wav"}), "mirto: cut.wav: the recording ends before the sweep does"},
      {with({"unbroken.wav"}), "mirto: unbroken.wav: the recording holds no silence after the sweep"},
      {with({"stereo.wav"}), "mirto: stereo.wav: has 2 channels; name the one to measure with --channel N"},
      {with({"stereo.wav", "--channel", "3"}), "mirto: stereo.wav: has 2 channels, no channel 3"},
      {with({"text.wav"}), "mirto: text.wav: not an audio file libsndfile reads"},
      {with({"missing.wav"}), "mirto: missing.wav: no such file"},
      {{"measure", "rec.wav", "--sweep", "foreign.wav", "-o", "out.dat"},
       "mirto: foreign.wav: is no sweep that mirto made (no description, and its samples hold no sweep of mirto's)"},
      {{"measure", "rec.wav", "--sweep", "sweep.wav", "-o", "rec.wav"}, "mirto: rec.wav: is the input rec.wav itself"},
      {{"measure", "rec.wav", "--sweep", "sweep.wav", "-o", "sweep.wav"},
       "mirto: sweep.wav: is the input sweep.wav itself"},
      {with({"rec.wav", "--reference", "silent.wav"}), "mirto: silent.wav: the recording is silent"},
      {with({"rec.wav", "--calibration", "text.wav"}), "mirto: text.wav: holds no calibration points"},
      // Whole lines: import's --force and --skip, which measure has not, are not offered.
      {with({"rec.wav", "--calibration", "ohms.txt"}),
       "mirto: ohms.txt:1: the header speaks of ohms or impedance, not of a response in dB\n"},
      {with({"rec.wav", "--calibration", "split.txt"}),
       "mirto: split.txt:3: 'end' is not a number, yet rows of numbers follow at line 4: the data must be one "
       "block; remove the line\n"},
  };
  // Taken after all fixtures are written, so any file a refused run leaves behind shows as a
  // difference.
  const std::vector<std::string> before = directory.names();
  for (const Case& c : cases) {
    const CommandResult run = runBinary(c.arguments);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
    // One line also means that no pointer to --help follows: the arguments were valid and the file
    // is at fault.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_EQ(directory.names(), before) << "nothing written";
  // One case names rec.wav as its own output. The list of names would not show an overwritten
  // input, so its samples are compared too.
  EXPECT_EQ(testing::readAudioFixture("rec.wav").samples, placed(sweep, RATE, 0.2, 1, 0.2)) << "the input kept";
}

}  // namespace
}  // namespace mirto
