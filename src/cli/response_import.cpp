#include "cli/response_import.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>

#include "cli/text_fields.h"
#include "console/cp437.h"
#include "console/number_format.h"

namespace mirto::cli {

namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Sign, digits with at most one decimal point (one digit at least), and an exponent of E or D
// with digits: the forms a number field may take, so that "12 dB" or "1.2.3" are no numbers.
bool hasNumberForm(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  int digits = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    if (isDigit(text[at])) {
      ++digits;
    } else if (text[at] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (at == text.size()) return true;
  if (std::string_view("eEdD").find(text[at]) == std::string_view::npos) return false;
  ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const std::size_t exponentStart = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  return at == text.size() && at > exponentStart;
}

std::vector<std::string_view> splitAt(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t end; (end = line.find(separator, start)) != std::string_view::npos; start = end + 1) {
    fields.push_back(line.substr(start, end - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::vector<std::string_view> splitAtBlanks(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while ((at = line.find_first_not_of(" \t", at)) != std::string_view::npos) {
    std::size_t end = line.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

struct Row {
  std::vector<std::string_view> fields;
  bool decimalComma = false;
};

Row splitRow(std::string_view line) {
  if (line.find(';') != std::string_view::npos) return {splitAt(line, ';'), true};
  if (line.find('\t') != std::string_view::npos) return {splitAt(line, '\t'), false};
  if (line.find(',') != std::string_view::npos) return {splitAt(line, ','), false};
  return {splitAtBlanks(line), false};
}

bool isComment(std::string_view line) { return !line.empty() && std::string_view("#*;").find(line[0]) != std::string_view::npos; }

std::string quoted(std::string_view field) { return quotedExcerpt(trimmed(field)); }

std::string hertz(double frequency) { return plainNumber(static_cast<float>(frequency)) + " Hz"; }

}  // namespace

std::optional<double> fieldNumber(std::string_view field, bool decimalComma) {
  std::string text(trimmed(field));
  if (decimalComma) {
    if (text.find('.') != std::string::npos) return std::nullopt;
    std::replace(text.begin(), text.end(), ',', '.');
  }
  if (!hasNumberForm(text)) return std::nullopt;
  return numberAtStart(text);
}

std::vector<ResponsePoint> readResponsePoints(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark
  std::vector<ResponsePoint> points;
  bool headerSeen = false;
  int lineNumber = 0;
  for (std::string_view line : splitLines(text)) {
    ++lineNumber;
    line = trimmed(line);
    if (line.empty() || isComment(line)) continue;
    const Row row = splitRow(line);
    const auto frequency = fieldNumber(row.fields[0], row.decimalComma);
    const auto level = row.fields.size() >= 2 ? fieldNumber(row.fields[1], row.decimalComma) : std::nullopt;
    if (frequency && level) {
      if (!(*frequency > 0) || !std::isfinite(*frequency)) {
        throw ImportRefusal{lineNumber, "frequency " + quoted(row.fields[0]) + " is not above 0 Hz"};
      }
      points.push_back({*frequency, *level, lineNumber});
      continue;
    }
    if (points.empty() && !headerSeen) {
      headerSeen = true;
      continue;
    }
    if (row.fields.size() < 2) throw ImportRefusal{lineNumber, "a frequency and a level are needed"};
    throw ImportRefusal{lineNumber, quoted(frequency ? row.fields[1] : row.fields[0]) + " is not a number"};
  }
  return points;
}

std::array<float, BAND_COUNT> levelsAt(std::vector<ResponsePoint> points,
                                       const std::array<float, BAND_COUNT>& frequencies) {
  if (points.size() < 2) {
    throw ImportRefusal{0, std::to_string(points.size()) + (points.size() == 1 ? " point" : " points") +
                               "; at least two are needed"};
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const ResponsePoint& a, const ResponsePoint& b) { return a.frequency < b.frequency; });
  std::array<float, BAND_COUNT> levels{};
  for (std::size_t b = 0; b < frequencies.size(); ++b) {
    const double f = frequencies[b];
    auto upper = std::lower_bound(points.begin(), points.end(), f,
                                  [](const ResponsePoint& p, double value) { return p.frequency < value; });
    double level;
    if (upper != points.end() && upper->frequency == f) {
      level = upper->level;
    } else if (upper == points.begin() || upper == points.end()) {
      throw ImportRefusal{0, "the band at " + hertz(f) + " lies outside the measured range, " +
                                 hertz(points.front().frequency) + " to " + hertz(points.back().frequency)};
    } else {
      const ResponsePoint& low = *(upper - 1);
      const double share = (std::log(f) - std::log(low.frequency)) / (std::log(upper->frequency) - std::log(low.frequency));
      level = low.level + (upper->level - low.level) * share;
    }
    if (!(std::fabs(level) <= FLT_MAX)) {
      throw ImportRefusal{0, "the level at " + hertz(f) + " lies beyond the single-precision range"};
    }
    levels[b] = static_cast<float>(level);
  }
  return levels;
}

}  // namespace mirto::cli
