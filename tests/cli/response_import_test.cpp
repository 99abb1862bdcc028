// Frequency-response text files as measurement programs write them, read into the 13 band
// responses; small fixtures in each program family's documented layout.
#include "cli/response_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cli/csv_table.h"

namespace mirto::cli {
namespace {

// The 13 nominal band frequencies, as the band table gives them.
std::array<float, BAND_COUNT> bandFrequencies() {
  MeasurementSet set;
  fillBandMantissas(set);
  std::array<float, BAND_COUNT> frequencies{};
  for (int b = 1; b <= BAND_COUNT; ++b) frequencies[static_cast<std::size_t>(b - 1)] = bandFrequency(set, b);
  return frequencies;
}

std::array<float, BAND_COUNT> responsesOf(std::string_view text) {
  return levelsAt(readResponsePoints(text), bandFrequencies());
}

TEST(BandFrequencies, AreTheNominalOnes) {
  const std::array<float, BAND_COUNT> expected{31.5f, 63, 125, 250, 500, 1000, 2000, 4000, 8000,
                                               10000, 12500, 16000, 20000};
  EXPECT_EQ(bandFrequencies(), expected);
}

// A level of 2 dB per octave about 1 kHz is a straight line over log frequency: interpolation
// between any two points of it gives the line's value at the band.
double octaveSlope(double frequency) { return 2.0 * std::log2(frequency / 1000.0); }

TEST(ResponseImport, PointsOnAllBandsAreTakenExactly) {
  std::string text;
  const float levels[BAND_COUNT] = {-3.25f, -1, 0.5f, 0, 0, 0, 0.125f, 0, -0.75f, -1, -1.5f, -2, -6.0625f};
  const char* frequencies[BAND_COUNT] = {"31.5", "63", "125", "250", "500", "1000", "2000",
                                         "4000", "8000", "10000", "12500", "16000", "20000"};
  text += "20,-9\n";
  for (int b = 0; b < BAND_COUNT; ++b) text += std::string(frequencies[b]) + "," + std::to_string(levels[b]) + "\n";
  text += "20001,-40\n";
  const auto responses = responsesOf(text);
  for (int b = 0; b < BAND_COUNT; ++b) EXPECT_EQ(responses[static_cast<std::size_t>(b)], levels[b]) << frequencies[b];
}

TEST(ResponseImport, LevelsBetweenPointsFollowLogFrequency) {
  // Only 20 Hz and 20 kHz: every band lies on the straight line between them.
  const auto responses = responsesOf("20 0\n20000 30\n");
  const auto frequencies = bandFrequencies();
  for (std::size_t b = 0; b < BAND_COUNT; ++b) {
    const double expected = 30.0 * std::log10(frequencies[b] / 20.0) / 3.0;
    EXPECT_NEAR(responses[b], expected, 1e-5) << frequencies[b] << " Hz";
  }
}

struct Fixture {
  const char* what;
  std::string text;
};

// Layouts of common measurement programs, each with a slope of 2 dB per octave.
std::vector<Fixture> programLayouts() {
  std::vector<Fixture> fixtures;
  auto points = [](const char* format, bool decimalComma) {
    std::string rows;
    for (double f : {20.0, 30.0, 40.0, 100.0, 160.0, 300.0, 600.0, 1000.0, 1500.0, 3000.0, 5000.0, 9000.0, 11000.0,
                     14000.0, 18000.0, 22000.0}) {
      char row[96];
      std::snprintf(row, sizeof row, format, f, octaveSlope(f));
      std::string text = row;
      if (decimalComma) {
        for (char& c : text) c = c == '.' ? ',' : c;
      }
      rows += text;
    }
    return rows;
  };
  fixtures.push_back({"a comment header with '*' and blank-separated columns, phase after",
                      "* Measurement data measured by a test program\n"
                      "* Source: line input, 1/48 octave smoothing\n"
                      "* Freq(Hz) SPL(dB) Phase(degrees)\n" +
                          points("%.6f %.3f -12.5\n", false)});
  fixtures.push_back({"tab-separated with a header row", "Frequency [Hz]\tMagnitude [dB]\tPhase [deg]\n" +
                                                             points("%g\t%.4f\t0.0\n", false)});
  fixtures.push_back({"semicolons with decimal commas and CR LF", "; exported by a test analyser\r\n"
                                                                  "Hz;dB\r\n" +
                                                                      points("%.2f;%.4f\r\n", true)});
  fixtures.push_back({"comma-separated, '#' comments, exponents", "# freq,level\n" + points("%e,%e\n", false)});
  return fixtures;
}

TEST(ResponseImport, CommonProgramLayoutsGiveTheThirteenResponses) {
  const auto frequencies = bandFrequencies();
  for (const auto& fixture : programLayouts()) {
    std::array<float, BAND_COUNT> responses{};
    try {
      responses = responsesOf(fixture.text);
    } catch (const ImportRefusal& refusal) {
      ADD_FAILURE() << fixture.what << ": refused at line " << refusal.line << ": " << refusal.reason;
      continue;
    }
    for (std::size_t b = 0; b < BAND_COUNT; ++b) {
      EXPECT_NEAR(responses[b], octaveSlope(frequencies[b]), 2e-3) << fixture.what << ", " << frequencies[b] << " Hz";
    }
  }
}

TEST(ResponseImport, TwentyFourthOctavePointsFromTwentyHertzToTwentyKilohertz) {
  std::string text = "* 1/24 octave\n";
  int count = 0;
  for (int k = 0;; ++k) {
    const double f = 20.0 * std::pow(2.0, k / 24.0);
    if (f > 20000.0 * 1.0001) break;
    char row[64];
    std::snprintf(row, sizeof row, "%.4f\t%.6f\n", f, octaveSlope(f));
    text += row;
    ++count;
  }
  text += "20000\t" + std::to_string(octaveSlope(20000)) + "\n";
  EXPECT_EQ(count, 240);
  const auto responses = responsesOf(text);
  const auto frequencies = bandFrequencies();
  for (std::size_t b = 0; b < BAND_COUNT; ++b) {
    EXPECT_NEAR(responses[b], octaveSlope(frequencies[b]), 1e-4) << frequencies[b] << " Hz";
  }
}

TEST(ResponseImport, PointsInAnyOrderAreSortedByFrequency) {
  const auto sorted = responsesOf("20 1\n1000 2\n20000 3\n");
  const auto shuffled = responsesOf("1000 2\n20000 3\n20 1\n");
  EXPECT_EQ(sorted, shuffled);
  EXPECT_EQ(sorted[5], 2.0f) << "1 kHz lies on a point";
}

struct Refusal {
  const char* what;
  std::string text;
  int line;
  std::string reason;
};

TEST(ResponseImport, RowsThatAreNotNumbersAreRefusedWithTheirLine) {
  const Refusal cases[] = {
      {"a word in the level column", "20 1\n40 loud\n", 2, "'loud' is not a number"},
      {"a word in the frequency column", "20 1\nforty 2\n", 2, "'forty' is not a number"},
      {"a second header after data", "Hz dB\n20 1\nHz dB\n", 3, "'Hz' is not a number"},
      {"a unit glued to the number", "20,1\n40 Hz,2\n", 2, "'40 Hz' is not a number"},
      {"one column only", "20 1\n40\n", 2, "a frequency and a level are needed"},
      {"two headers", "Frequency\nLevel\n20 1\n", 2, "a frequency and a level are needed"},
      {"a frequency of zero", "0 1\n40 2\n", 1, "frequency '0' is not above 0 Hz"},
      {"a negative frequency", "20 1\n-40 2\n", 2, "frequency '-40' is not above 0 Hz"},
      {"a decimal point where commas are decimal", "20;1,5\n40;1.5\n", 2, "'1.5' is not a number"},
      {"a number with two points", "20 1\n40 1.2.3\n", 2, "'1.2.3' is not a number"},
      {"comments and blank lines count as lines", "# c\n\n20 1\n* c\n30 x\n", 5, "'x' is not a number"},
  };
  for (const auto& c : cases) {
    try {
      readResponsePoints(c.text);
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const ImportRefusal& refusal) {
      EXPECT_EQ(refusal.line, c.line) << c.what;
      EXPECT_EQ(refusal.reason, c.reason) << c.what;
    }
  }
}

TEST(ResponseImport, TooFewPointsOrBandsOutsideTheRangeAreRefused) {
  const Refusal cases[] = {
      {"no point", "# nothing measured\n", 0, "0 points; at least two are needed"},
      {"one point", "Hz dB\n1000 0\n", 0, "1 point; at least two are needed"},
      {"starting above the lowest band", "40 0\n20000 0\n", 0,
       "the band at 31.5 Hz lies outside the measured range, 40 Hz to 20000 Hz"},
      {"ending below the highest band", "20 0\n19999.5 0\n", 0,
       "the band at 20000 Hz lies outside the measured range, 20 Hz to 19999.5 Hz"},
      {"a level beyond the single range", "20 0\n20000 1E300\n", 0,
       "the level at 31.5 Hz lies beyond the single-precision range"},
  };
  for (const auto& c : cases) {
    try {
      responsesOf(c.text);
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const ImportRefusal& refusal) {
      EXPECT_EQ(refusal.line, c.line) << c.what;
      EXPECT_EQ(refusal.reason, c.reason) << c.what;
    }
  }
}

TEST(FieldNumber, TakesWholeNumbersInTheProgramsFormatOnly) {
  struct Case {
    const char* field;
    bool decimalComma;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"31.5", false, 31.5},     {" -2.25 ", false, -2.25},  {"+3", false, 3},        {".5", false, 0.5},
      {"5.", false, 5},          {"1E3", false, 1000},       {"2.5e-1", false, 0.25}, {"1D2", false, 100},
      {"-1,5", true, -1.5},      {"1,5", false, std::nullopt}, {"1.5", true, std::nullopt},
      {"", false, std::nullopt}, {"-", false, std::nullopt}, {"1e", false, std::nullopt},
      {"12abc", false, std::nullopt}, {"0x10", false, std::nullopt}, {"inf", false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fieldNumber(c.field, c.decimalComma), c.value) << "'" << c.field << "'";
}

}  // namespace
}  // namespace mirto::cli
