// Frequency-response text files as measurement programs write them, read into the 13 band
// responses. The data are one block of rows of numbers: the frequency in Hz, then one or more
// levels in dB (or pairs of frequency and level, one pair for each channel), anything after
// them ignored; separated by semicolons (with a decimal comma), tabs, commas or blanks (where
// a comma may group thousands, as in 1,000.49). Lines before and after the block that do not
// begin with a number (titles, `name = value` lines, column titles, a trailer) are skipped, as
// are blank lines and comment lines beginning with '#', '*', ';' or '%'.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/column_titles.h"
#include "console/console.h"
#include "model/measurement_set.h"
#include "model/response_points.h"

namespace mirto::cli {

// Why an input cannot be taken; line 0 when no single line is to blame. The reason says what
// to do where something can be done.
struct ImportRefusal : ProgramException {
  ImportRefusal() = default;
  ImportRefusal(int lineNumber, std::string why, std::string whatImportCanDo = {})
      : line(lineNumber), reason(std::move(why)), remedy(std::move(whatImportCanDo)) {}
  const char* what() const noexcept override { return reason.c_str(); }
  int line = 0;
  std::string reason;
  // What the import command's options can do about it, as the reason's continuation (from its
  // punctuation on); a calibration file read by measure has no such options.
  std::string remedy;
};

// How a number field may be written beside the plain form.
struct NumberStyle {
  bool decimalComma = false;  // ',' is the decimal mark, '.' at most the thousands' mark
  bool thousands = false;     // the other mark (',' or, with decimal commas, '.') may group the
                              // digits before the decimal mark in threes
};

// What a field holds: a number, a number beyond the range of a double, or no number.
struct FieldValue {
  enum class Kind { Number, Beyond, None } kind = Kind::None;
  double value = 0;
  bool isNumber() const { return kind == Kind::Number; }
};

// A field that is a number and nothing else (blanks and one pair of double quotes around it
// allowed): sign, digits with at most one decimal mark, an exponent of E or D; read at the
// full precision of a double.
FieldValue readField(std::string_view field, NumberStyle style = {});

// readField's number; nullopt for anything else. `decimalComma` takes ',' for the point.
std::optional<double> fieldNumber(std::string_view field, bool decimalComma = false);

// True where the value rounds to a finite single, as a stored response does.
bool fitsSingle(double value);

// A single as the shortest decimal that reads back to it: "-0.4", "31.5", "1e+20".
std::string shortestDecimal(float value);

struct ImportOptions {
  int skip = 0;                       // leading lines to leave unread
  int column = 1;                     // which curve: the level columns counted from 1
  bool average = false;               // the power mean over each third octave, not the level at the band
  std::optional<int> relativeToBand;  // this band becomes 0 dB
  double offset = 0;                  // dB added to every band
  bool force = false;                 // take a file whose header speaks of impedance
};

// One curve of a measurement text, its points by ascending frequency.
struct Measurement {
  std::vector<ResponsePoint> points;
  std::string lowest, highest;           // the range's ends as the file wrote them
  std::string unit = "Hz";               // theirs: "kHz" where the frequency column's title says so
  int curves = 1;                        // how many curves the file holds
  std::vector<std::string> curveTitles;  // their column titles, where the file titles them
  std::vector<std::string> skipped;      // titles of columns that hold no level (phase, delay, ohms)
  std::vector<std::string> notes;        // lines passed over, for the user to know
};

// A line split into fields; the reader's own.
struct ImportRow;

// Reads a measurement text line by line (each line without its end), so that a file need not
// be held whole. ImportRefusal for a file that does not have the layout above.
class ResponseReader {
 public:
  explicit ResponseReader(const ImportOptions& options = {});
  ~ResponseReader();
  ResponseReader(ResponseReader&&) noexcept;
  void takeLine(std::string_view line);
  // A line too long to hold (see LineSplitter): counted, passed over, noted.
  void takeOverLongLine();
  Measurement finish();

 private:
  using Row = ImportRow;
  // The points of one reading of the columns, and the first line that reading cannot take.
  struct CurveInProgress {
    Measurement measurement;
    bool ascending = true;
    double lowest = 0, highest = 0;
    ImportRefusal refusal;
    double scale = 1;  // Hz per unit of the frequency column
    void take(const Row& row, std::size_t frequencyColumn, std::size_t levelColumn, int line);
    void add(double frequency, double level, std::string_view frequencyText);
  };
  void noteHeader(std::string_view line);
  bool takePlainRow(std::string_view line);
  void takeDataRow(const Row& row);
  void startData(const Row& row);
  bool isLevel(std::size_t column) const;
  std::size_t levelColumn(int curve) const;
  int curvesIn(const Row& row) const;
  std::vector<std::string> skippedTitles() const;
  std::vector<std::string> curveTitles(bool pairs) const;

  ImportOptions options_;
  int lineNumber_ = 0;
  enum class Phase { Header, Data, Trailer } phase_ = Phase::Header;
  int trailerLine_ = 0;
  std::string trailerReason_;
  int impedanceLine_ = 0;
  bool pairsPossible_ = true;     // every row so far has pairs of frequency and level
  CurveInProgress levelColumns_;  // frequency first, then one level column for each curve
  CurveInProgress columnPairs_;   // a frequency and a level for each curve
  int curves_ = 1;
  int titleLine_ = 0;  // the last line before the rows, which may title the columns
  std::string titleText_;
  std::vector<ColumnTitle> titles_;  // one for each column, or none
  std::size_t firstLevel_ = 1;       // the first curve's level column
  bool plainRows_ = false;           // rows of plain numbers may be read without splitting them
  std::vector<std::string> notes_;
  std::unique_ptr<Row> row_;  // each line's fields, in one place for every line
};

// What the columns were taken for, where the file titles them and has more than one curve or
// columns that hold no level: " (curves: L dB, R dB; skipped: Phase)"; empty otherwise.
std::string columnsRead(int curves, const std::vector<std::string>& curveTitles,
                        const std::vector<std::string>& skipped);

// The measurement of a whole text.
Measurement readMeasurement(std::string_view text, const ImportOptions& options = {});

struct BandLevels {
  std::array<float, BAND_COUNT> levels{};
  std::vector<std::string> notes;  // what the user should know of how a band was taken
};

// The level at each band: interpolated linearly over log frequency between the two nearest
// points, or the power mean over the band's third octave; a band the points miss by at most a
// sixth of an octave takes the nearest point, with a note. Then made relative and offset.
// ImportRefusal for fewer than two points, a band farther outside, a level beyond the single
// range.
BandLevels bandLevels(const Measurement& measurement, const ImportOptions& options = {});

}  // namespace mirto::cli
