// Frequency-response text files as measurement programs write them, read into the 13 band
// responses. Each fixture is written here from the documented form of its layout, from points
// of a known response, and the 13 values expected follow from that response in closed form.
#include "cli/response_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "cli/import_input.h"
#include "cli/text_fields.h"
#include "model/third_octave.h"

namespace mirto::cli {
namespace {

using Response = std::function<double(double)>;

// A straight line over log frequency: interpolation between any two of its points gives the
// line itself, so the level expected at a band is the line's value there.
Response slope(double decibelsPerOctave, double atOneKilohertz = 0) {
  // At 1 kHz the logarithm is 0, so the level there is atOneKilohertz. slope(2, -1) gives -1 + 2 *
  // 2 = 3 dB at 4 kHz, two octaves up. The parameters are captured by value because the function
  // returned outlives this call.
  return [=](double f) { return atOneKilohertz + decibelsPerOctave * std::log2(f / 1000.0); };
}

// Frequencies a 1/n-octave analyser writes from 20 Hz up to about 20 kHz.
std::vector<double> fractionalOctaves(int n, double from = 20, double to = 20000) {
  // `from` must not lie above `to`, since the code after the loop reads the last element.
  std::vector<double> frequencies;
  for (int k = 0;; ++k) {
    // Computed from k afresh, so rounding errors do not add up along the list as they would with
    // repeated multiplication.
    const double f = from * std::pow(2.0, static_cast<double>(k) / n);
    // The small margin keeps a point that should equal `to` but comes out a rounding error above
    // it.
    if (f > to * 1.000001) break;
    frequencies.push_back(f);
  }
  // The series seldom hits `to`: from 20 Hz in 24ths the last point is about 19,897 Hz. Adding the
  // end brings the 20 kHz band into the measured range, so it is interpolated and gives no note.
  if (frequencies.back() < to) frequencies.push_back(to);
  return frequencies;
}

// All four values are passed whatever the format uses, as printf ignores surplus arguments. The
// format may hold floating-point conversions only, four at most.
std::string formatted(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char row[256];
  // A row longer than 255 characters would be cut short without an error.
  std::snprintf(row, sizeof row, format, a, b, c, d);
  return row;
}

// A number with its thousands grouped by commas, as a spreadsheet shows it: 1,000.49.
std::string grouped(double value, int decimals) {
  char plain[64];
  std::snprintf(plain, sizeof plain, "%.*f", decimals, value);
  const std::string digits = plain;
  // The sign is set aside so that it does not count as a digit: -1000 must not gain a comma
  // straight after the minus.
  const std::size_t start = digits[0] == '-' ? 1 : 0;
  // With no decimals there is no point, find gives npos, and the digits end with the string.
  const std::size_t end = std::min(digits.find('.'), digits.size());
  std::string text = digits.substr(0, start);
  for (std::size_t at = start; at < end; ++at) {
    // A comma goes before a digit when the digits left up to the point are a multiple of three. In
    // 1000.49 the point is at 4, so at index 1 three are left and the text becomes 1,000.49. The
    // first digit is exempt, or 100 would become ,100.
    if (at > start && (end - at) % 3 == 0) text += ',';
    text += digits[at];
  }
  return text + digits.substr(end);
}

// This changes every dot in the text, so it is used on rows of numbers and not on titles. The
// separator of such rows has to be something other than a comma.
std::string withDecimalCommas(std::string text) {
  for (char& c : text) c = c == '.' ? ',' : c;
  return text;
}

// A number as a European export writes it: the marks of withDecimalCommas(grouped) swapped,
// 1.000,49.
std::string european(std::string text) {
  // Both marks are swapped in one pass. Two replacements in a row would turn the first mark's
  // results back again.
  for (char& c : text) c = c == '.' ? ',' : c == ',' ? '.' : c;
  return text;
}

// Rows of a fixture: each frequency through `row`.
std::string rows(const std::vector<double>& frequencies, const std::function<std::string(double)>& row) {
  std::string text;
  for (double f : frequencies) text += row(f);
  return text;
}

// Options as the command line's would set them.
ImportOptions option(const std::function<void(ImportOptions&)>& set) {
  ImportOptions options;
  set(options);
  return options;
}
// n counts curves from 1, not fields. In a row of frequency, left, phase, right, phase, column(2)
// is the right level in the fourth field.
ImportOptions column(int n) {
  return option([=](ImportOptions& o) { o.column = n; });
}

struct Layout {
  const char* what;
  std::string text;
  Response expected;  // the response whose values the 13 bands should take
  // The default lets a layout that needs no options leave them out.
  ImportOptions options = {};
};

// Builds each fixture's text together with the response it was made from, so the expected levels
// need no table. The three responses part widely away from a few crossings: at 4 kHz left is 3 dB,
// right 0 and phase -60, so a wrong column shows up in the comparison.
std::vector<Layout> publishedLayouts() {
  // The row functions borrow this list and the responses by reference. That is sound because rows
  // runs them before this function returns; the layouts keep finished text and copies of the
  // responses.
  const auto octave24 = fractionalOctaves(24);
  const Response left = slope(2, -1), right = slope(-1.5, 3), phase = slope(-30);
  std::vector<Layout> layouts;
  // The trailer may hold words, even after a number as in "240 points written", because no row
  // follows it. A word with rows after it is refused, as
  // FilesNotOfOneBlockOfRowsAreRefusedWithWhatToDo shows.
  layouts.push_back(
      {"a header of several uncommented lines and a column title line, blanks between fields, a trailer",
       "Smoothed Frequency Response\nResolution = 1/24 octave\n\nFrequency (Hz)   SPL (dB)   Phase (deg)\n" +
           rows(octave24, [&](double f) { return formatted("%10.4f %9.4f %9.3f\n", f, left(f), phase(f)); }) +
           "\nEnd of data\n240 points written\n",
       left});
  layouts.push_back({"quoted header rows, commas between fields",
                     "\"Headphone A, left\"\n\"Frequency\",\"Raw\",\"Smoothed\"\n" +
                         rows(octave24, [&](double f) { return formatted("%.3f,%.5f,%.5f\n", f, left(f), right(f)); }),
                     left});
  // "Smoothing=1/6" has digits but no field that reads as a number, so it must pass as header.
  layouts.push_back({"'%' comments and name = value lines, tabs between fields",
                     "% analyser export\nSampleRate = 48000\nSmoothing=1/6\n% f\tL\n" +
                         rows(octave24, [&](double f) { return formatted("%.6g\t%.6g\n", f, left(f)); }),
                     left});
  // The tab separates the fields, so the comma in 1,000.49 must be read as part of the number and
  // not as a field break.
  layouts.push_back(
      {"thousands grouped by commas in a tab-separated file",
       "Frequency\tMagnitude\n" +
           rows(octave24, [&](double f) { return grouped(f, 2) + "\t" + formatted("%.4f", left(f)) + "\n"; }),
       left});
  // The same without a title line, so the rows alone must show what the commas mean.
  layouts.push_back({"thousands grouped by commas in a blank-separated file",
                     rows(octave24, [&](double f) { return grouped(f, 3) + "  " + formatted("%.4f", left(f)) + "\n"; }),
                     left});
  // Here the comma is the decimal mark and the semicolon separates, the reverse of the
  // comma-separated layouts above.
  layouts.push_back(
      {"semicolons with decimal commas, CR LF, a ';' comment",
       "; exported by an analyser\r\nHz;dB\r\n" +
           rows(octave24, [&](double f) { return withDecimalCommas(formatted("%.2f;%.4f\r\n", f, left(f))); }),
       left});
  layouts.push_back(
      {"numpy.savetxt's default %.18e with a '#' header",
       "# frequency level\n" + rows(octave24, [&](double f) { return formatted("%.18e %.18e\n", f, left(f)); }), left});
  layouts.push_back({"'*' comments, Fortran D exponents, points from high to low",
                     "* Freq(Hz) SPL(dB)\n" +
                         [&] {
                           std::string text;
                           // The points run downwards, so the result must not depend on the file's
                           // order.
                           for (auto f = octave24.rbegin(); f != octave24.rend(); ++f) {
                             std::string row = formatted("%.9E %.9E\n", *f, left(*f));
                             // printf cannot write a D exponent, so the E is replaced in the
                             // finished row. It has no other capital E to spoil.
                             for (char& c : row) c = c == 'E' ? 'D' : c;
                             text += row;
                           }
                           return text;
                         }(),
                     left});
  // The right channel has frequencies of its own, 0.01 % higher: 1000.1 beside 1000. Its level is
  // worked out at that frequency, so its points still lie on the line.
  const std::string pairs = "Freq L\tSPL L\tFreq R\tSPL R\n" + rows(octave24, [&](double f) {
                              return formatted("%.4f\t%.4f\t%.4f\t%.4f\n", f, left(f), f * 1.0001, right(f * 1.0001));
                            });
  layouts.push_back({"left and right as column pairs: the first", pairs, left});
  layouts.push_back({"left and right as column pairs: --column 2", pairs, right, column(2)});
  const std::string levelColumns = "Hz,Left,Right,Phase\n" + rows(octave24, [&](double f) {
                                     return formatted("%.4f,%.4f,%.4f,%.3f\n", f, left(f), right(f), phase(f));
                                   });
  layouts.push_back({"several level columns: the first", levelColumns, left});
  layouts.push_back({"several level columns: --column 2", levelColumns, right, column(2)});
  // "48000 24" would read as a frequency and a level. Skipping three lines passes it and the title
  // line after it; without the option the same header is refused.
  layouts.push_back({"a header line that looks like a row, passed with --skip",
                     "Analyser\n48000 24\nFrequency Level\n" +
                         rows(octave24, [&](double f) { return formatted("%.4f %.4f\n", f, left(f)); }),
                     left, option([](ImportOptions& o) { o.skip = 3; })});
  return layouts;
}

// Layouts whose column titles say which columns hold levels and in which unit the frequency is.
std::vector<Layout> titledLayouts() {
  const auto octave24 = fractionalOctaves(24);
  const Response left = slope(2, -1), right = slope(-1.5, 3), phase = slope(-30);
  std::vector<Layout> layouts;
  // The phase stands where a level usually does, so taking the first column after the frequency
  // would be wrong and the titles have to decide.
  layouts.push_back(
      {"a text export with a header block of '*' lines and the phase in the first column after the frequency",
       "* Measurement data\n* Source: Left channel\n* Smoothing: 1/48 octave\n*\n* Freq(Hz) Phase(degrees) "
       "SPL(dB)\n" +
           rows(octave24, [&](double f) { return formatted("%.6f %.3f %.3f\n", f, phase(f), left(f)); }),
       left});
  const std::string perChannel =
      "Frequency (Hz),L dB,L phase (deg),R dB,R phase (deg)\r\n" + rows(octave24, [&](double f) {
        // A row of five values takes two calls, since formatted carries four.
        return formatted("%.3f,%.4f,%.2f,", f, left(f), phase(f)) + formatted("%.4f,%.2f\r\n", right(f), phase(f));
      });
  layouts.push_back({"a CSV of two channels, each level beside its phase: the first", perChannel, left});
  layouts.push_back({"a CSV of two channels, each level beside its phase: --column 2", perChannel, right, column(2)});
  // The delay falls from 50 ms at 20 Hz to 0.05 ms at 20 kHz and the impedance rises from about 8
  // to 10 ohms, both plausible as levels. The title must rule them out. An impedance that has a
  // column beside a level does not make the file refused.
  const std::string others =
      "\"Freq\";\"Group delay (ms)\";\"SPL\";\"Impedance (Ohm)\"\n" + rows(octave24, [&](double f) {
        return withDecimalCommas(formatted("%.2f;%.5f;%.4f;", f, 1000 / f, right(f)) +
                                 formatted("%.3f\n", 8 + f / 1e4));
      });
  layouts.push_back({"a group delay and an impedance beside the level, quoted titles", others, right});
  // The numbers are a thousandth of those in the other layouts. Read as Hz, the file would end at
  // 20 Hz and no band would be reached.
  layouts.push_back(
      {"frequencies in kHz",
       "Frequency [kHz]\tLevel [dB]\tPhase [deg]\n" +
           rows(octave24, [&](double f) { return formatted("%.7f\t%.5f\t%.2f\n", f / 1000, left(f), phase(f)); }),
       left});
  // Grouping comes first and the swap after it: 1000.49 becomes 1,000.49 and then 1.000,49. The
  // levels stay below a thousand and need no grouping.
  layouts.push_back(
      {"a European export: semicolons, decimal commas and dots that group thousands",
       "Frequenz [Hz];Pegel [dB]\n" +
           rows(octave24,
                [&](double f) { return european(grouped(f, 2)) + ";" + european(formatted("%.4f", left(f))) + "\n"; }),
       left});
  return layouts;
}

// Sends each text through readMeasurement and bandLevels with the same options, as both steps take
// settings from them.
TEST(ResponseImport, PublishedLayoutsGiveTheResponseAtEachBand) {
  std::vector<Layout> layouts = publishedLayouts();
  for (Layout& layout : titledLayouts()) layouts.push_back(std::move(layout));
  for (const Layout& layout : layouts) {
    BandLevels bands;
    // Caught within the loop, so one refused layout is reported by name and the rest still run.
    try {
      bands = bandLevels(readMeasurement(layout.text, layout.options), layout.options);
    } catch (const ImportRefusal& refusal) {
      ADD_FAILURE() << layout.what << ": refused at line " << refusal.line << ": " << refusal.reason;
      continue;
    }
    // front() is evaluated only when the check fails, which means there is a note to read. A note
    // here would mean a band was not simply interpolated.
    EXPECT_TRUE(bands.notes.empty()) << layout.what << ": " << bands.notes.front();
    for (int b = 1; b <= BAND_COUNT; ++b) {
      // Bands count from 1 and levels from 0. The tolerance covers the rounding of the fixtures,
      // where a level written with %.3f is off by up to 0.0005 dB.
      EXPECT_NEAR(bands.levels[static_cast<std::size_t>(b - 1)], layout.expected(nominalFrequency(b)), 2e-3)
          << layout.what << ", band " << b;
    }
  }
}

TEST(ResponseImport, ARangeAndCurvesAsTheFileWroteThem) {
  // Both ends have six significant digits, so %.6g writes them unchanged and they can be compared
  // as text below.
  const auto octave24 = fractionalOctaves(24, 20.1622, 20000.5);
  const std::string text =
      "f L R\n" + rows(octave24, [](double f) { return formatted("%.6g %.3f %.3f\n", f, 1.0, 2.0); });
  const Measurement measurement = readMeasurement(text);
  // The range is kept as the file's own text, which is what the messages quote; a number formatted
  // again could differ.
  EXPECT_EQ(measurement.lowest, "20.1622");
  EXPECT_EQ(measurement.highest, "20000.5");
  EXPECT_EQ(measurement.curves, 2);
  EXPECT_EQ(measurement.points.size(), octave24.size());
}

TEST(ResponseImport, PointsOnTheBandsAreTakenAtFullPrecision) {
  // Levels of 19 and more digits, as Python writes them: each band takes the nearest single
  // to the number written, not something rounded on the way.
  const char* levels[BAND_COUNT] = {"-3.2500000000000000001",
                                    "0.12345678901234567890123",
                                    "1e-30",
                                    "123456789012345678901234567890",
                                    "-0.4",
                                    "-0.004999999999999999",
                                    "2.000000000000000000e+01",
                                    "1e30",
                                    "-1e-300",
                                    "0",
                                    "7.5",
                                    "-12.0625",
                                    "0.1"};
  // This point and the one at 30 kHz lie outside the bands, so even the first and last band have
  // neighbours on both sides.
  std::string text = "10 0\n";
  // The frequency is written so that it reads back to the band's own value. The point then falls
  // exactly on the band and its level needs no interpolation.
  for (int b = 1; b <= BAND_COUNT; ++b) text += shortestDecimal(nominalFrequency(b)) + "\t" + levels[b - 1] + "\n";
  text += "30000 0\n";
  const BandLevels bands = bandLevels(readMeasurement(text));
  for (int b = 1; b <= BAND_COUNT; ++b) {
    // Compared without a tolerance, as the level has to be the very single expected. -1e-300 is
    // too small for a single, so a zero is expected there.
    EXPECT_EQ(bands.levels[static_cast<std::size_t>(b - 1)], static_cast<float>(std::strtod(levels[b - 1], nullptr)))
        << levels[b - 1];
  }
}

// The mean of 10^(L/10) over the band's third octave for L = s log2(f / 1 kHz): over
// u = ln f the power is exp(k (u - ln 1000)) with k = s ln 10 / (10 ln 2), whose mean is
// (e^(k(u1 - c)) - e^(k(u0 - c))) / (k (u1 - u0)).
double thirdOctaveMean(double decibelsPerOctave, int b) {
  // The slope must not be 0, since the mean divides by k.
  const BandEdges edges = thirdOctaveBand(b);
  // k turns decibels per octave into a power exponent. At 3 dB per octave it is about 0.997, so
  // the power nearly doubles with each octave.
  const double k = decibelsPerOctave * std::log(10.0) / (10.0 * std::log(2.0));
  // Dividing by 1000 first puts the origin at 1 kHz, which removes the constant c of the formula.
  const double u0 = std::log(edges.lower / 1000.0), u1 = std::log(edges.upper / 1000.0);
  const double mean = (std::exp(k * u1) - std::exp(k * u0)) / (k * (u1 - u0));
  return 10.0 * std::log10(mean);
}

// The power mean must differ from the level at the centre for this to prove anything. At 12 dB per
// octave it lies about 0.15 dB above the centre's level in the 1 kHz band, far more than the
// tolerance of 0.001.
TEST(ResponseImport, AveragingTakesThePowerMeanOverEachThirdOctave) {
  for (double s : {3.0, -6.0, 12.0}) {
    // The points run from 16 Hz to 25 kHz because the outer bands' third octaves reach past their
    // centres, the highest to about 22.4 kHz. A shorter range would add a note and average over a
    // part only.
    const std::string text =
        rows(fractionalOctaves(96, 16, 25000), [&](double f) { return formatted("%.17g %.17g\n", f, slope(s)(f)); });
    const ImportOptions options = option([](ImportOptions& o) { o.average = true; });
    const BandLevels bands = bandLevels(readMeasurement(text, options), options);
    EXPECT_TRUE(bands.notes.empty());
    for (int b = 1; b <= BAND_COUNT; ++b) {
      EXPECT_NEAR(bands.levels[static_cast<std::size_t>(b - 1)], thirdOctaveMean(s, b), 1e-3)
          << s << " dB/oct, band " << b;
    }
  }
}

TEST(ResponseImport, RelativeToABandAndOffset) {
  // The line passes through 80 dB at 1 kHz, so a level left unshifted misses the expected values
  // by far.
  const std::string text =
      rows(fractionalOctaves(12), [](double f) { return formatted("%.17g %.17g\n", f, 80 + slope(2)(f)); });
  struct Case {
    ImportOptions options;
    Response expected;
  };
  // Relative to band 1 the line is 0 dB at 31.5 Hz, which puts 1 kHz about 9.98 dB up.
  const Case cases[] = {
      {option([](ImportOptions& o) { o.relativeToBand = 6; }), slope(2)},  // 0 dB at 1 kHz
      {option([](ImportOptions& o) { o.relativeToBand = 1; }), slope(2, -2 * std::log2(31.5 / 1000.0))},
      {option([](ImportOptions& o) { o.offset = -80; }), slope(2)},
      {option([](ImportOptions& o) {
         // The two together fix the order: the band is brought to 0 dB first and the offset added
         // after, giving 1.5 dB at 1 kHz. The other way round the offset would cancel out.
         o.relativeToBand = 6;
         o.offset = 1.5;
       }),
       slope(2, 1.5)},
  };
  for (const Case& c : cases) {
    const BandLevels bands = bandLevels(readMeasurement(text, c.options), c.options);
    for (int b = 1; b <= BAND_COUNT; ++b) {
      EXPECT_NEAR(bands.levels[static_cast<std::size_t>(b - 1)], c.expected(nominalFrequency(b)), 1e-4) << "band " << b;
    }
  }
}

TEST(ResponseImport, ABandWithinASixthOfAnOctaveOfTheEndTakesTheNearestPoint) {
  struct Case {
    const char* what;
    double from, to;
    bool average;
    std::vector<std::string> notes;
  };
  // A sixth of an octave is a factor of about 1.122. A file from 33 Hz may serve bands down to
  // about 29.4 Hz, so 31.5 Hz is still taken, with a note. In the averaging case the lowest band's
  // third octave begins near 28 Hz, inside the file, so just the highest band is noted.
  const Case cases[] = {
      {"a file that stops short of 20 kHz",
       20,
       19999.5,
       false,
       {"the band at 20000 Hz lies above the measured range, 20 Hz to 19999.5 Hz: it takes the nearest point's level"}},
      {"a file that begins above 31.5 Hz",
       33,
       20000,
       false,
       {"the band at 31.5 Hz lies below the measured range, 33 Hz to 20000 Hz: it takes the nearest point's level"}},
      {"averaging over a third octave the file reaches only in part",
       20,
       20000,
       true,
       {"the third octave of the band at 20000 Hz reaches beyond the measured range, 20 Hz to 20000 Hz: the mean "
        "is over the part within it"}},
  };
  const Response flat = slope(0, -4);
  for (const Case& c : cases) {
    // The curve is flat, so the nearest point's level and the mean over part of a band are both -4
    // dB, and one expectation serves the three cases.
    const std::string text = rows(fractionalOctaves(48, c.from, c.to),
                                  [&](double f) { return shortestDecimal(static_cast<float>(f)) + " -4\n"; });
    const ImportOptions options = option([&](ImportOptions& o) { o.average = c.average; });
    const BandLevels bands = bandLevels(readMeasurement(text, options), options);
    EXPECT_EQ(bands.notes, c.notes) << c.what;
    // Neighbouring singles near 4 are more than 1e-7 apart, so this tolerance asks for exactly -4.
    for (float level : bands.levels) EXPECT_NEAR(level, -4.0, 1e-9) << c.what;
  }
}

struct Refusal {
  const char* what;
  std::string text;
  // The line counts from 1. It is 0 where the refusal concerns the file as a whole, such as too
  // few points.
  int line;
  std::string reason;
  ImportOptions options = {};
};

void expectRefusals(const std::vector<Refusal>& cases) {
  for (const auto& c : cases) {
    try {
      // The result is dropped because what counts is the exception, which may come from either
      // call. Reaching the next statement means the file was accepted.
      bandLevels(readMeasurement(c.text, c.options), c.options);
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const ImportRefusal& refusal) {
      EXPECT_EQ(refusal.line, c.line) << c.what;
      // As the import command words it, the remedy its options offer after the reason.
      EXPECT_EQ(refusal.reason + refusal.remedy, c.reason) << c.what;
    }
  }
}

TEST(ResponseImport, FilesNotOfOneBlockOfRowsAreRefusedWithWhatToDo) {
  expectRefusals({
      {"a word between rows", "20 1\n40 2\n100 loud\n20000 3\n", 3,
       "'loud' is not a number, yet rows of numbers follow at line 4: the data must be one block; remove the line, "
       "or start at line 4 with --skip 3"},
      {"a second header between two curves", "Left\n20 1\n20000 2\nRight\nHz dB\n20 3\n20000 4\n", 4,
       "'Right' is not a number, yet rows of numbers follow at line 6: the data must be one block; remove the line, "
       "or start at line 6 with --skip 5"},
      {"a row cut short between rows", "20 1\n40\n20000 3\n", 2,
       "a frequency and a level are needed, yet rows of numbers follow at line 3: the data must be one block; "
       "remove the line, or start at line 3 with --skip 2"},
      {"a header line that looks like a row", "Analyser\n48000 24\nFrequency Level\n20 1\n20000 2\n", 3,
       "'Frequency' is not a number, yet rows of numbers follow at line 4: the data must be one block; remove the "
       "line, or start at line 4 with --skip 3"},
      {"a curve the file lacks", "f L R\n20 1 2\n20000 1 2\n", 2,
       "the file holds 2 curves (curves: L, R); pick one with --column 1 to 2", column(3)},
      {"a phase column picked as a curve", "Hz,Left,Right,Phase\n20,1,2,-3\n20000,1,2,-3\n", 2,
       "the file holds 2 curves (curves: Left, Right; skipped: Phase); pick one with --column 1 to 2", column(3)},
      {"no column of levels", "Frequency\tPhase (deg)\tGD (ms)\n20\t-3\t1\n20000\t-3\t1\n", 1,
       "no column holds levels; skipped: Phase (deg), GD (ms)"},
      {"an impedance named in the header block, not only in a column's title",
       "* Impedance sweep\nFreq SPL Z(ohm)\n20 1 8\n20000 1 8\n", 1,
       "the header speaks of ohms or impedance, not of a response in dB; import it as a response anyway with "
       "--force"},
      {"a curve of a file of one", "20 1\n20000 1\n", 1, "the file holds 1 curve; pick one with --column 1", column(2)},
      {"a word in the curve picked", "20 1 x\n20000 1 2\n", 1, "'x' is not a number", column(2)},
      {"an impedance named in a comment", "* Impedance measurement\n20 8.1\n20000 12\n", 1,
       "the header speaks of ohms or impedance, not of a response in dB; import it as a response anyway with "
       "--force"},
      {"ohms named in the column titles", "Frequency\tZ (Ohm)\n20\t8.1\n20000\t12\n", 1,
       "the header speaks of ohms or impedance, not of a response in dB; import it as a response anyway with "
       "--force"},
      {"the ohm sign in the column titles", "Hz;|Z| \u03A9\n20;8,1\n20000;12\n", 1,
       "the header speaks of ohms or impedance, not of a response in dB; import it as a response anyway with "
       "--force"},
  });
}

TEST(ResponseImport, ColumnTitlesNameTheCurvesAndTheColumnsPassedOver) {
  struct Case {
    const char* what;
    std::string text;
    int curves;
    // Both lists are in the file's column order. Control codes in a title are expected as visible
    // escapes such as \x1B.
    std::vector<std::string> titles, skipped;
    ImportOptions options = {};
  };
  // A line that does not title the columns leaves both lists empty but does not change the number
  // of curves. With --force an impedance column counts as a curve, so the same text gives 2
  // instead of 1. "deg" in SPL_30deg must not be taken for a phase.
  const Case cases[] = {
      {"column pairs",
       "Freq L\tSPL L\tFreq R\tSPL R\n20\t1\t20.01\t2\n20000\t1\t20001\t2\n",
       2,
       {"SPL L", "SPL R"},
       {}},
      {"units in brackets after each title, blanks between",
       "Frequency (Hz)   SPL (dB)   Phase (deg)\n20 1 0\n20000 1 0\n",
       1,
       {"SPL (dB)"},
       {"Phase (deg)"}},
      {"titles of several words two blanks apart",
       "Freq  Left level  Right level  Group delay\n20 1 2 0\n20000 1 2 0\n",
       2,
       {"Left level", "Right level"},
       {"Group delay"}},
      {"a '#' comment titling the columns", "# f L R\n20 1 2\n20000 1 2\n", 2, {"L", "R"}, {}},
      {"a line that titles no column", "Resolution = 1/24 octave\n20 1 2\n20000 1 2\n", 2, {}, {}},
      {"an impedance beside the level",
       "Freq,SPL,Impedance (Ohm)\n20,1,8\n20000,1,8\n",
       1,
       {"SPL"},
       {"Impedance (Ohm)"}},
      {"an impedance beside the level, with --force",
       "Freq,SPL,Impedance (Ohm)\n20,1,8\n20000,1,8\n",
       2,
       {"SPL", "Impedance (Ohm)"},
       {},
       option([](ImportOptions& o) { o.force = true; })},
      {"polar levels are levels at an angle, not phases",
       "Hz SPL_0deg SPL_30deg\n20 1 2\n20000 1 2\n",
       2,
       {"SPL_0deg", "SPL_30deg"},
       {}},
      {"control codes in a title", "f\tL\x1b[2J\tphase\x07\n20\t1\t0\n20000\t1\t0\n", 1, {"L\\x1B[2J"}, {"phase\\x07"}},
  };
  for (const Case& c : cases) {
    const Measurement measurement = readMeasurement(c.text, c.options);
    EXPECT_EQ(measurement.curves, c.curves) << c.what;
    EXPECT_EQ(measurement.curveTitles, c.titles) << c.what;
    EXPECT_EQ(measurement.skipped, c.skipped) << c.what;
  }
}

TEST(ResponseImport, AnyOfManyCurvesCanBePicked) {
  // 36 curves, curve k flat at k dB: as level columns and as column pairs.
  constexpr int CURVES = 36;
  // Both texts are built in the same loop and hold the same curves: 37 fields a row as level
  // columns, 72 as pairs.
  std::string levels, pairs;
  for (double f : {20.0, 1000.0, 20000.0}) {
    levels += formatted("%g", f);
    for (int k = 1; k <= CURVES; ++k) {
      levels += formatted(" %g", k);
      // The first pair of a row has no blank before it. Pair k has frequencies (k - 1) * 0.01 %
      // higher, so pair 36 writes 1003.5 beside the first pair's 1000.
      pairs += formatted(k == 1 ? "%.9g %g" : " %.9g %g", f * (1 + (k - 1) * 1e-4), k);
    }
    levels += "\n";
    pairs += "\n";
  }
  for (const std::string& text : {levels, pairs}) {
    // The first, two neighbours in the middle and the last, each picked from both texts.
    for (int k : {1, 15, 16, CURVES}) {
      const Measurement measurement = readMeasurement(text, column(k));
      EXPECT_EQ(measurement.curves, CURVES);
      const BandLevels bands = bandLevels(measurement, column(k));
      // Curve k is flat at k, so the level names the curve that was read and can be compared
      // exactly.
      for (float level : bands.levels) EXPECT_EQ(level, static_cast<float>(k)) << "curve " << k;
    }
  }
}

TEST(ResponseImport, ALineLongerThanAMebibyteIsPassedOverWholeAsOneLine) {
  // Its tail looks like a row: read, it would be a point at 500 Hz of 99 dB.
  const std::string longComment = "#" + std::string(LineSplitter::LONGEST_LINE, ' ') + "500 99";
  // This one starts like a row, yet it has to be dropped whole and must not become a point at 600
  // Hz.
  const std::string longRow = "600 " + std::string(LineSplitter::LONGEST_LINE, '7');
  const std::string text = "Hz dB\n" + longComment + "\n20 1\n1000 1\n" + longRow + "\r\n20000 1\n40000 x\n50000 1\n";
  // The text is fed whole, in small blocks and in blocks a little shorter than a mebibyte, so the
  // long lines are cut at different places.
  for (std::size_t block : {text.size(), std::size_t{4096}, std::size_t{1000003}}) {
    try {
      ImportInput input(ImportOptions{});
      // substr shortens the last block to what is left of the text.
      for (std::size_t at = 0; at < text.size(); at += block) input.take(std::string_view(text).substr(at, block));
      input.finish();
      ADD_FAILURE() << "not refused";
    } catch (const ImportRefusal& refusal) {
      EXPECT_EQ(refusal.line, 7) << "each long line counts once";
    }
  }
  // Cutting before the bad line leaves three good points, so this time the import succeeds and its
  // notes can be read.
  const ImportedSet imported = importBytes(text.substr(0, text.rfind("40000")));
  EXPECT_EQ(imported.notes, (std::vector<std::string>{"line 2 is longer than 1 MiB: it is skipped",
                                                      "line 5 is longer than 1 MiB: it is skipped"}));
  // If the tail of the comment had been read, its 99 dB at 500 Hz would show in this band.
  for (float level : imported.set.responses) EXPECT_EQ(level, 1.0f);
  EXPECT_EQ(imported.summary, "3 points, 20 Hz to 20000 Hz");
}

TEST(ResponseImport, AnImpedanceFileImportsWithForce) {
  const ImportOptions options = option([](ImportOptions& o) { o.force = true; });
  // Without the option this header is refused for naming ohms. With it the values are taken as
  // they stand, and since both points are 8 the bands between them are too.
  const BandLevels bands = bandLevels(readMeasurement("Frequency\tZ (Ohm)\n20\t8\n20000\t8\n", options), options);
  for (float level : bands.levels) EXPECT_EQ(level, 8.0f);
}

TEST(ResponseImport, NoNumberIsSilentlyZero) {
  // Each of these used to be taken as 0 dB or refused for a false reason.
  std::vector<Refusal> cases;
  // The last number is the midpoint between the largest single and 2 to the power 128. Rounding to
  // nearest sends it to infinity, so it is the smallest value that must be refused. The ones from
  // 1e309 on are beyond a double as well.
  for (const char* level :
       {"1e39", "-1e39", "1e307", "1e308", "-1.7e308", "1e309", "1e99999", "340282356779733661637539395458142568448"}) {
    cases.push_back({level, std::string("20 0\n1000 ") + level + "\n20000 0\n", 2,
                     std::string("level '") + level + "' lies beyond the single-precision range"});
  }
  // Frequencies are held to the range of a double, so it takes 1e400 to leave it, where a level
  // already fails at 1e39.
  cases.push_back(
      {"a frequency beyond a double", "20 0\n1e400 0\n", 2, "frequency '1e400' lies beyond the range of numbers"});
  expectRefusals(cases);
  // The largest single as the shortest decimal writes it is still one.
  const BandLevels bands = bandLevels(readMeasurement("20 3.4028235e38\n20000 3.4028235e38\n"));
  // 3.4028235e38 is slightly above the largest single but rounds down to it, so it must be
  // accepted.
  EXPECT_EQ(bands.levels[0], 0x1.fffffep127f);
}

TEST(ResponseImport, TooFewPointsOrBandsFarOutsideTheRangeAreRefused) {
  // A header after the last row is no break in the block, so that file is refused for its single
  // point. Points from 40 Hz reach down to about 35.6 Hz at most, short of 31.5 Hz. The range is
  // quoted as written, "17000.0" with its zero. In the last case the levels fit a single, but 3e38
  // + 1e38 does not, so the limit also applies after the offset.
  expectRefusals({
      {"no point", "# nothing measured\nFrequency Level\n", 0,
       "0 points; at least two rows of a frequency and a level are needed"},
      {"one point", "Hz dB\n1000 0\n", 0, "1 point; at least two rows of a frequency and a level are needed"},
      {"one point and a header after it", "Hz dB\n20 1\nHz dB\n", 0,
       "1 point; at least two rows of a frequency and a level are needed"},
      {"a frequency of zero", "0 1\n40 2\n", 1, "frequency '0' is not above 0 Hz"},
      {"a negative frequency", "20 1\n-40 2\n", 2, "frequency '-40' is not above 0 Hz"},
      {"starting far above the lowest band", "40 0\n20000 0\n", 0,
       "the band at 31.5 Hz lies outside the measured range, 40 Hz to 20000 Hz, by more than a sixth of an octave; "
       "a file must reach each band"},
      {"ending far below the highest band, the range as written", "20.1622 0\n17000.0 0\n", 0,
       "the band at 20000 Hz lies outside the measured range, 20.1622 Hz to 17000.0 Hz, by more than a sixth of an "
       "octave; a file must reach each band"},
      {"an offset beyond the single range", "20 3e38\n20000 3e38\n", 0,
       "the level at 31.5 Hz lies beyond the single-precision range",
       option([](ImportOptions& o) { o.offset = 1e38; })},
  });
}

TEST(ResponseImport, ALineTheFileBreaksAcrossBlocksReadsAsOne) {
  // Lines ended by LF, CR LF or CR, a byte order mark first: the same points.
  const std::string lf =
      "\xEF\xBB\xBF"
      "f L\n20 1\n1000 2\n20000 3\n";
  std::string crlf, cr;
  // The byte order mark holds no newline and is copied unchanged, so the three texts differ in
  // their line ends alone.
  for (char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  for (const std::string& text : {lf, crlf, cr}) {
    const Measurement measurement = readMeasurement(text);
    // This must stop the test, as the checks below index the second and third point.
    ASSERT_EQ(measurement.points.size(), 3u);
    EXPECT_EQ(measurement.points[1].frequency, 1000);
    EXPECT_EQ(measurement.points[2].level, 3);
  }
}

TEST(FieldNumber, TakesNumbersOfTheFileAtFullPrecision) {
  struct Case {
    const char* field;
    NumberStyle style;
    FieldValue::Kind kind;
    // Compared for numbers only; the 0 beside the other kinds is a filler.
    double value;
  };
  using K = FieldValue::Kind;
  // With both flags set the dot groups and the comma is the decimal mark, so 1.000,50 is 1000.5.
  const NumberStyle comma{.decimalComma = true}, thousands{.thousands = true},
      commaThousands{.decimalComma = true, .thousands = true};
  // A grouped number starts with one to three digits and has exactly three after each mark, so
  // 1,00 and 1234,567 are no numbers. A grouping mark is accepted only in a style that allows it.
  // 1e-400 is a number that rounds to 0, while 1e400 is reported as beyond the range and not as
  // text.
  const Case cases[] = {
      {"31.5", {}, K::Number, 31.5},
      {" -2.25 ", {}, K::Number, -2.25},
      {"+3", {}, K::Number, 3},
      {".5", {}, K::Number, 0.5},
      {"5.", {}, K::Number, 5},
      {"1E3", {}, K::Number, 1000},
      {"2.5e-1", {}, K::Number, 0.25},
      {"1D2", {}, K::Number, 100},
      {"-1.5d+1", {}, K::Number, -15},
      {"\"20\"", {}, K::Number, 20},
      {"1e307", {}, K::Number, 1e307},
      {"1e308", {}, K::Number, 1e308},
      {"1e-400", {}, K::Number, 0},
      {"1e400", {}, K::Beyond, 0},
      {"-1e400", {}, K::Beyond, 0},
      {"9999999999999999999", {}, K::Number, 9999999999999999999.0},
      {"0.1000000000000000055511151231257827", {}, K::Number, 0.1},
      {"-1,5", comma, K::Number, -1.5},
      {"1,5e3", comma, K::Number, 1500},
      {"1.5", comma, K::None, 0},
      {"1,000.49", thousands, K::Number, 1000.49},
      {"12,345,678.5", thousands, K::Number, 12345678.5},
      {"-1,000", thousands, K::Number, -1000},
      {"1,000.49", {}, K::None, 0},
      {"1,00", thousands, K::None, 0},
      {"1234,567", thousands, K::None, 0},
      {"1,0000", thousands, K::None, 0},
      {",100", thousands, K::None, 0},
      {"1,5", {}, K::None, 0},
      {"1.000,50", commaThousands, K::Number, 1000.5},
      {"-12.345.678,25", commaThousands, K::Number, -12345678.25},
      {"1.000", commaThousands, K::Number, 1000},
      {"1.5", commaThousands, K::None, 0},
      {"1.00,5", commaThousands, K::None, 0},
      {"1000.000,5", commaThousands, K::None, 0},
      {"1,000.5", commaThousands, K::None, 0},
      {"1.000,50", comma, K::None, 0},
      {"", {}, K::None, 0},
      {"-", {}, K::None, 0},
      {"1e", {}, K::None, 0},
      {"12abc", {}, K::None, 0},
      {"0x10", {}, K::None, 0},
      {"inf", {}, K::None, 0},
      {"nan", {}, K::None, 0},
      {"1.2.3", {}, K::None, 0},
      {"1/24", {}, K::None, 0},
  };
  for (const auto& c : cases) {
    const FieldValue read = readField(c.field, c.style);
    EXPECT_EQ(read.kind, c.kind) << "'" << c.field << "'";
    if (c.kind == K::Number) {
      // Exact equality, because a field must give the nearest double: the long form of 0.1 has to
      // read as the same double as the literal 0.1.
      EXPECT_EQ(read.value, c.value) << "'" << c.field << "'";
    }
  }
}

TEST(ShortestDecimal, ReadsBackToTheSameSingle) {
  struct Case {
    float value;
    const char* text;
  };
  // 16.98970031738281 and 16.9897 are the same single, so the short form is enough. The last two
  // are the extremes, the largest single and the smallest one above 0. For the latter one digit
  // suffices, since 1e-45 rounds to 2 to the power -149.
  const Case cases[] = {{-0.4f, "-0.4"},
                        {31.5f, "31.5"},
                        {0, "0"},
                        {1e20f, "1e+20"},
                        {-0.0001234f, "-0.0001234"},
                        {16.98970031738281f, "16.9897"},
                        {0x1.fffffep127f, "3.4028235e+38"},
                        {0x1p-149f, "1e-45"}};
  for (const auto& c : cases) {
    EXPECT_EQ(shortestDecimal(c.value), c.text);
    // The text being short is not enough; it must also read back to the same single, or an import
    // would alter the level when it is written.
    EXPECT_EQ(std::strtof(c.text, nullptr), c.value) << c.text;
  }
}

}  // namespace
}  // namespace mirto::cli
