// Frequency-response text files as measurement programs write them, read into the 13 band
// responses: two or more columns (frequency in Hz, level in dB, anything after ignored),
// separated by commas, semicolons, tabs or blanks; comment lines beginning with '#', '*' or
// ';'; one optional header row; a decimal comma where the separator is a semicolon.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "model/measurement_set.h"

namespace mirto::cli {

// Why an input cannot be taken; line 0 when no single line is to blame.
struct ImportRefusal : ProgramException {
  ImportRefusal(int lineNumber, std::string why) : line(lineNumber), reason(std::move(why)) {}
  const char* what() const noexcept override { return reason.c_str(); }
  int line = 0;
  std::string reason;
};

struct ResponsePoint {
  double frequency = 0;  // Hz
  double level = 0;      // dB
  int line = 0;
};

// The value of a field that is a number and nothing else (blanks around it allowed), read by
// the program's own number format; nullopt otherwise. `decimalComma` takes ',' for the point.
std::optional<double> fieldNumber(std::string_view field, bool decimalComma = false);

// The points of the file, in the file's order. ImportRefusal for a row that is not numbers.
std::vector<ResponsePoint> readResponsePoints(std::string_view text);

// The level at each of the frequencies, interpolated linearly over log frequency between the
// two nearest points (exact where a point lies on the frequency). ImportRefusal for fewer
// than two points or a frequency outside the measured range.
std::array<float, BAND_COUNT> levelsAt(std::vector<ResponsePoint> points,
                                       const std::array<float, BAND_COUNT>& frequencies);

}  // namespace mirto::cli
