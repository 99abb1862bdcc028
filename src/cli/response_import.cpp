#include "cli/response_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>

#include "cli/column_titles.h"
#include "cli/text_fields.h"
#include "console/cp437.h"
#include "model/third_octave.h"

namespace mirto::cli {

namespace {

constexpr std::size_t ALL_FIELDS = std::numeric_limits<std::size_t>::max();
// A band the points miss by at most this much (in octaves) takes the nearest point.
constexpr double NEAREST_POINT_REACH = 1.0 / 6.0;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of `text` from `at` on, moved past; with a `group` mark, groups of three after
// that mark too, as long as the first group has at most three digits.
std::size_t skipDigits(std::string_view text, std::size_t& at, char group, bool& grouped) {
  const std::size_t start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  const std::size_t lead = at - start;
  if (group == 0 || lead == 0 || lead > 3) return lead;
  std::size_t digits = lead;
  while (at + 3 < text.size() && text[at] == group && isDigit(text[at + 1]) && isDigit(text[at + 2]) &&
         isDigit(text[at + 3]) && (at + 4 == text.size() || !isDigit(text[at + 4]))) {
    at += 4;
    digits += 3;
    grouped = true;
  }
  return digits;
}

// `text` in the form std::from_chars reads: no '+', no marks grouping thousands, '.' for the
// decimal mark, 'e' for the exponent.
std::string plainForm(std::string_view text, bool decimalComma) {
  std::string plain;
  plain.reserve(text.size());
  const char group = decimalComma ? '.' : ',';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c == '+' && i == 0) || c == group) continue;
    if (c == ',') plain += '.';
    else plain += c == 'd' || c == 'D' ? 'e' : c;
  }
  return plain;
}

FieldValue parsePlain(const char* begin, const char* end) {
  double value = 0;
  const auto [next, error] = std::from_chars(begin, end, value, std::chars_format::general);
  // Tested before the error, because std::from_chars reports the end of the number even when it is
  // out of range; text left over makes the field no number whatever its size.
  if (next != end) return {};
  if (error == std::errc()) return {FieldValue::Kind::Number, value};
  if (error != std::errc::result_out_of_range) return {};
  // Too large for a double, or so small that it rounds to 0 or a denormal: strtod says which.
  const std::string copy(begin, end);
  // std::from_chars leaves value untouched when out of range, so the text is read again, from a
  // copy that ends in a null as strtod needs. "1e999" gives infinity and is Beyond; "1e-999" gives
  // 0 and stays a Number.
  const double rounded = std::strtod(copy.c_str(), nullptr);
  if (std::isinf(rounded)) return {FieldValue::Kind::Beyond, rounded};
  return {FieldValue::Kind::Number, rounded};
}

std::string_view unquotedField(std::string_view field) {
  field = trimmed(field);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
    field = trimmed(field.substr(1, field.size() - 2));
  return field;
}

bool isComment(std::string_view line) {
  return !line.empty() && std::string_view("#*;%").find(line[0]) != std::string_view::npos;
}

std::string rangeEnd(const Measurement& measurement, std::string_view written) {
  return std::string(written) + " " + measurement.unit;
}

std::string bandName(int b) { return shortestDecimal(nominalFrequency(b)) + " Hz"; }

}  // namespace

FieldValue readField(std::string_view field, NumberStyle style) {
  const std::string_view text = unquotedField(field);
  // The plain form, most fields of most files, read at once: std::from_chars takes exactly
  // that form once "inf", "nan" and the like are kept from it.
  const std::size_t lead = text.starts_with('-') ? 1 : 0;
  if (!style.decimalComma && text.size() > lead && (isDigit(text[lead]) || text[lead] == '.')) {
    double value = 0;
    const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && next == text.data() + text.size()) return {FieldValue::Kind::Number, value};
  }
  std::size_t at = 0;
  bool copy = false, grouped = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) copy = text[at++] == '+';
  const char mark = style.decimalComma ? ',' : '.';
  const char group = !style.thousands ? 0 : style.decimalComma ? '.' : ',';
  std::size_t digits = skipDigits(text, at, group, grouped);
  if (at < text.size() && text[at] == mark) {
    ++at;
    copy = copy || style.decimalComma;
    bool none = false;
    digits += skipDigits(text, at, 0, none);
  }
  if (digits == 0) return {};
  if (at < text.size() && std::string_view("eEdD").find(text[at]) != std::string_view::npos) {
    copy = copy || text[at] == 'd' || text[at] == 'D';
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    bool none = false;
    if (skipDigits(text, at, 0, none) == 0) return {};
  }
  if (at != text.size()) return {};
  if (!copy && !grouped) return parsePlain(text.data(), text.data() + text.size());
  const std::string plain = plainForm(text, style.decimalComma);
  return parsePlain(plain.data(), plain.data() + plain.size());
}

std::optional<double> fieldNumber(std::string_view field, bool decimalComma) {
  const FieldValue read = readField(field, {decimalComma, false});
  if (!read.isNumber()) return std::nullopt;
  return read.value;
}

// The limit itself is excluded, since a tie rounds to infinity. NaN compares false and so does not
// fit either.
bool fitsSingle(double value) {
  // Halfway between the largest single and 2^128 and beyond, rounding gives infinity.
  return std::fabs(value) < 0x1.ffffffp127;
}

std::string shortestDecimal(float value) {
  char text[32];
  // Without a precision std::to_chars writes the fewest digits that read back as the same float:
  // 0.1f gives "0.1", where widening to double first would give 0.10000000149011612. It writes no
  // terminating null, hence the end pointer.
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// ---------------------------------------------------------------------------------------------
// Rows

struct ImportRow {
  std::vector<std::string_view> fields;
  std::size_t count = 0;
  std::size_t most = ALL_FIELDS;  // fields split at most, the last holding the rest
  char separator = 0;             // ';', '\t', ',' or 0 for runs of blanks
  NumberStyle style;
  FieldValue first, second;

  FieldValue at(std::size_t i) const {
    if (i == 0) return first;
    if (i == 1) return second;
    return i < count ? readField(fields[i], style) : FieldValue{};
  }
  bool numeric(std::size_t i) const { return at(i).kind != FieldValue::Kind::None; }
  bool isData() const { return numeric(0) && numeric(1); }
  // How many fields from the first on are numbers.
  std::size_t leadingNumbers() const {
    std::size_t n = 0;
    while (n < count && numeric(n)) ++n;
    return n;
  }
  // True where field i holds a frequency beside the first field's: above 0 and within an
  // octave of it, as the second channel's frequencies in a file of column pairs are.
  bool frequencyAt(std::size_t i) const {
    const FieldValue f = at(i);
    return f.isNumber() && first.isNumber() && f.value > 0 && f.value <= 2 * first.value && 2 * f.value >= first.value;
  }
  std::string_view text(std::size_t i) const { return i < count ? fields[i] : std::string_view(); }
  void add(std::string_view field) {
    if (count == fields.size()) fields.emplace_back();
    fields[count++] = field;
  }
};

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The fields of `line` between `separator`s (0: runs of blanks and tabs), at most `most` of
// them, the last holding the rest of the line.
void splitFields(std::string_view line, char separator, ImportRow& row) {
  row.count = 0;
  const std::size_t size = line.size();
  std::size_t at = 0;
  if (separator == 0) {
    while (row.count < row.most) {
      while (at < size && isBlank(line[at])) ++at;
      if (at == size) break;
      std::size_t end = at;
      if (row.count + 1 == row.most) {
        end = size;
      } else {
        while (end < size && !isBlank(line[end])) ++end;
      }
      row.add(line.substr(at, end - at));
      at = end;
    }
    return;
  }
  std::size_t start = 0;
  for (; at < size && row.count + 1 < row.most; ++at) {
    if (line[at] != separator) continue;
    row.add(line.substr(start, at - start));
    start = at + 1;
  }
  row.add(line.substr(start));
}

void splitUnder(ImportRow& row, std::string_view line, char separator, NumberStyle style) {
  splitFields(line, separator, row);
  row.separator = separator;
  row.style = style;
  row.first = readField(row.fields[0], style);
  row.second = row.count > 1 ? readField(row.fields[1], style) : FieldValue{};
}

// `row`: the line under the first separator it holds that makes its first two fields numbers;
// failing all, under the first it holds. Semicolons go with decimal commas (and dots that
// group thousands); tabs and blanks leave commas free to group thousands. The row is the
// reader's own, filled anew for each line.
void splitRow(std::string_view line, ImportRow& row) {
  bool semicolon = false, tab = false, comma = false;
  for (char c : line) {
    if (c == ';') semicolon = true;
    if (c == '\t') tab = true;
    if (c == ',') comma = true;
  }
  struct Candidate {
    bool present;
    char separator;
    NumberStyle style;
  };
  const Candidate candidates[] = {{semicolon, ';', {true, true}},
                                  {tab, '\t', {false, true}},
                                  {comma, ',', {false, false}},
                                  {true, 0, {false, true}}};
  const Candidate* firstTried = nullptr;
  for (const Candidate& candidate : candidates) {
    if (!candidate.present) continue;
    splitUnder(row, line, candidate.separator, candidate.style);
    if (row.isData()) return;
    if (firstTried == nullptr) firstTried = &candidate;
  }
  if (firstTried != &candidates[3]) splitUnder(row, line, firstTried->separator, firstTried->style);
}

// A number in the plain form at `at`, as std::from_chars reads it and readField would take it
// (no '+', no "inf" or "nan"), ended by the line's end or a blank; `at` moved past it.
bool plainNumber(std::string_view line, std::size_t& at, double& value) {
  const std::size_t lead = at < line.size() && line[at] == '-' ? at + 1 : at;
  if (lead == line.size() || !(isDigit(line[lead]) || line[lead] == '.')) return false;
  const auto [next, error] = std::from_chars(line.data() + at, line.data() + line.size(), value);
  if (error != std::errc()) return false;
  at = static_cast<std::size_t>(next - line.data());
  return at == line.size() || isBlank(line[at]);
}

// Why a row that is no row of numbers is none.
std::string whyNoData(const ImportRow& row) {
  if (!row.numeric(0)) return quotedField(row.fields[0]) + " is not a number";
  if (row.count < 2) return "a frequency and a level are needed";
  return quotedField(row.fields[1]) + " is not a number";
}

std::string curvesText(int curves) { return std::to_string(curves) + (curves == 1 ? " curve" : " curves"); }

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::string columnsRead(int curves, const std::vector<std::string>& curveTitles,
                        const std::vector<std::string>& skipped) {
  std::string parts;
  if (curves > 1 && !curveTitles.empty()) parts = "curves: " + joined(curveTitles);
  if (!skipped.empty()) parts += (parts.empty() ? "" : "; ") + ("skipped: " + joined(skipped));
  return parts.empty() ? "" : " (" + parts + ")";
}

// ---------------------------------------------------------------------------------------------
// The reader

ResponseReader::ResponseReader(const ImportOptions& options) : options_(options), row_(std::make_unique<ImportRow>()) {}

// Defined here, where ImportRow is a complete type, as the std::unique_ptr that holds the row
// needs in order to delete it.
ResponseReader::~ResponseReader() = default;
ResponseReader::ResponseReader(ResponseReader&&) noexcept = default;

void ResponseReader::CurveInProgress::take(const Row& row, std::size_t frequencyColumn, std::size_t levelColumn,
                                           int line) {
  if (refusal.line != 0) return;
  FieldValue frequency = row.at(frequencyColumn);
  const FieldValue level = row.at(levelColumn);
  std::string_view frequencyText = trimmed(row.text(frequencyColumn));
  if (frequency.isNumber()) frequency.value *= scale;
  if (!frequency.isNumber() || !std::isfinite(frequency.value)) {
    refusal = {line, "frequency " + quotedField(frequencyText) + " lies beyond the range of numbers"};
  } else if (!(frequency.value > 0)) {
    refusal = {line, "frequency " + quotedField(frequencyText) + " is not above 0 " + measurement.unit};
  }
  if (refusal.line != 0) return;
  if (level.kind == FieldValue::Kind::None) {
    refusal = {line, levelColumn < row.count ? quotedField(row.fields[levelColumn]) + " is not a number" : "no level"};
    return;
  }
  if (!level.isNumber() || !fitsSingle(level.value)) {
    refusal = {line, "level " + quotedField(row.fields[levelColumn]) + " lies beyond the single-precision range"};
    return;
  }
  add(frequency.value, level.value, frequencyText);
}

void ResponseReader::CurveInProgress::add(double frequency, double level, std::string_view frequencyText) {
  auto& points = measurement.points;
  if (!points.empty() && frequency < points.back().frequency) ascending = false;
  if (points.empty() || frequency < lowest) {
    lowest = frequency;
    measurement.lowest = frequencyText;
  }
  if (points.empty() || frequency > highest) {
    highest = frequency;
    measurement.highest = frequencyText;
  }
  points.push_back({frequency, level});
}

// Most lines of most files, once the rows have begun: plain numbers between blanks or tabs,
// read straight by from_chars. False for anything else, and for a point that the row's own
// reading would refuse, which then says why.
bool ResponseReader::takePlainRow(std::string_view line) {
  std::size_t at = 0, frequencyEnd = 0;
  double frequency = 0, level = 0;
  for (std::size_t n = 0; n <= firstLevel_; ++n) {
    while (n > 0 && at < line.size() && isBlank(line[at])) ++at;
    if (!plainNumber(line, at, n == 0 ? frequency : level)) return false;
    if (n == 0) frequencyEnd = at;
  }
  frequency *= levelColumns_.scale;
  if (!(frequency > 0) || !std::isfinite(frequency) || !fitsSingle(level)) return false;
  levelColumns_.add(frequency, level, line.substr(0, frequencyEnd));
  return true;
}

void ResponseReader::noteHeader(std::string_view line) {
  if (impedanceLine_ == 0 && namesImpedance(line)) impedanceLine_ = lineNumber_;
  titleLine_ = lineNumber_;
  titleText_ = line;
}

void ResponseReader::takeOverLongLine() {
  ++lineNumber_;
  if (phase_ == Phase::Header) titleText_.clear();
  notes_.push_back("line " + std::to_string(lineNumber_) + " is longer than 1 MiB: it is skipped");
}

void ResponseReader::takeLine(std::string_view line) {
  ++lineNumber_;
  if (lineNumber_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // a byte order mark
  if (lineNumber_ <= options_.skip) {
    noteHeader(trimmed(line));
    return;
  }
  line = trimmed(line);
  if (line.empty()) return;
  if (plainRows_ && phase_ == Phase::Data && takePlainRow(line)) return;
  Row& row = *row_;
  if (isComment(line)) {
    if (phase_ == Phase::Header) noteHeader(line);
    return;
  }
  // Once the rows have begun, the first curve needs only its own fields.
  row.most = phase_ == Phase::Header || options_.column > 1 ? ALL_FIELDS : firstLevel_ + 2;
  splitRow(line, row);
  if (row.isData()) {
    takeDataRow(row);
  } else if (phase_ == Phase::Header) {
    noteHeader(line);
  } else if (phase_ == Phase::Data) {
    phase_ = Phase::Trailer;
    trailerLine_ = lineNumber_;
    trailerReason_ = whyNoData(row);
  }
}

bool ResponseReader::isLevel(std::size_t column) const {
  if (column >= titles_.size()) return true;
  const ColumnKind kind = titles_[column].kind;
  return kind == ColumnKind::Level || (kind == ColumnKind::Impedance && options_.force);
}

std::size_t ResponseReader::levelColumn(int curve) const {
  std::size_t column = 1;
  for (int seen = 0;; ++column) {
    if (isLevel(column) && ++seen == curve) return column;
  }
}

int ResponseReader::curvesIn(const Row& row) const {
  const std::size_t numbers = row.leadingNumbers();
  if (numbers >= 4 && row.frequencyAt(2)) return static_cast<int>(numbers / 2);
  int curves = 0;
  for (std::size_t column = 1; column < numbers; ++column) curves += isLevel(column) ? 1 : 0;
  return curves;
}

void ResponseReader::takeDataRow(const Row& row) {
  if (phase_ == Phase::Trailer) {
    throw ImportRefusal{trailerLine_,
                        trailerReason_ + ", yet rows of numbers follow at line " + std::to_string(lineNumber_) +
                            ": the data must be one block; remove the line",
                        ", or start at line " + std::to_string(lineNumber_) + " with --skip " +
                            std::to_string(lineNumber_ - 1)};
  }
  if (phase_ == Phase::Header) startData(row);
  const int curve = options_.column;
  if (curve == 1) {
    levelColumns_.take(row, 0, firstLevel_, lineNumber_);
    if (levelColumns_.refusal.line != 0) throw levelColumns_.refusal;
    return;
  }
  curves_ = std::max(curves_, curvesIn(row));
  // Another curve: its level column, or the level of its own pair of columns, whichever the
  // whole file bears out.
  const auto pair = static_cast<std::size_t>(curve);
  levelColumns_.take(row, 0, levelColumn(curve), lineNumber_);
  if (pairsPossible_ && row.frequencyAt(2 * pair - 2) && row.frequencyAt(2)) {
    columnPairs_.take(row, 2 * pair - 2, 2 * pair - 1, lineNumber_);
  } else {
    pairsPossible_ = false;
  }
}

// The first row of numbers: the line before it titles the columns, where its titles are one
// for each column.
void ResponseReader::startData(const Row& row) {
  phase_ = Phase::Data;
  if (titleLine_ != 0 && !titleText_.empty())
    titles_ = columnTitles(titleText_, row.separator, row.count, row.leadingNumbers());
  bool impedanceColumn = false;
  for (std::size_t column = 1; column < titles_.size(); ++column) {
    impedanceColumn = impedanceColumn || titles_[column].kind == ColumnKind::Impedance;
  }
  curves_ = curvesIn(row);
  // Ohms named only in the titles of columns beside the levels ask for no --force.
  const bool impedanceBeside = impedanceColumn && curves_ > 0 && impedanceLine_ == titleLine_ &&
                               !namesImpedance(titles_.front().text);
  if (impedanceLine_ != 0 && !options_.force && !impedanceBeside) {
    throw ImportRefusal{impedanceLine_, "the header speaks of ohms or impedance, not of a response in dB",
                        "; import it as a response anyway with --force"};
  }
  if (curves_ == 0) throw ImportRefusal{titleLine_, "no column holds levels; skipped: " + joined(skippedTitles())};
  if (!titles_.empty() && namesKilohertz(titles_.front().text)) {
    for (CurveInProgress* curve : {&levelColumns_, &columnPairs_}) {
      curve->scale = 1000;
      curve->measurement.unit = "kHz";
    }
  }
  firstLevel_ = levelColumn(1);
  plainRows_ = options_.column == 1;
}

std::vector<std::string> ResponseReader::skippedTitles() const {
  std::vector<std::string> skipped;
  for (std::size_t column = 1; column < titles_.size(); ++column) {
    if (!isLevel(column) && titles_[column].kind != ColumnKind::Frequency)
      skipped.push_back(shownText(titles_[column].text));
  }
  return skipped;
}

// The titles of the curves, where the columns have titles.
std::vector<std::string> ResponseReader::curveTitles(bool pairs) const {
  std::vector<std::string> names;
  for (int curve = 1; curve <= curves_ && !titles_.empty(); ++curve) {
    const std::size_t column = pairs ? 2 * static_cast<std::size_t>(curve) - 1 : levelColumn(curve);
    if (column >= titles_.size()) return {};
    names.push_back(shownText(titles_[column].text));
  }
  return names;
}

Measurement ResponseReader::finish() {
  const bool pairs = options_.column > 1 && pairsPossible_;
  CurveInProgress& curve = pairs ? columnPairs_ : levelColumns_;
  if (curve.refusal.line != 0) {
    if (options_.column > curves_) {
      throw ImportRefusal{curve.refusal.line, "the file holds " + curvesText(curves_) +
                                                  columnsRead(curves_, curveTitles(pairs), skippedTitles()) +
                                                  "; pick one with --column 1" +
                                                  (curves_ > 1 ? " to " + std::to_string(curves_) : "")};
    }
    throw curve.refusal;
  }
  Measurement measurement = std::move(curve.measurement);
  measurement.curves = curves_;
  measurement.curveTitles = curveTitles(pairs);
  measurement.skipped = skippedTitles();
  measurement.notes = std::move(notes_);
  if (!curve.ascending) {
    std::stable_sort(measurement.points.begin(), measurement.points.end(),
                     [](const ResponsePoint& a, const ResponsePoint& b) { return a.frequency < b.frequency; });
  }
  return measurement;
}

Measurement readMeasurement(std::string_view text, const ImportOptions& options) {
  ResponseReader reader(options);
  LineSplitter lines;
  const auto take = [&](std::string_view line, bool overLong) {
    if (overLong) reader.takeOverLongLine();
    else reader.takeLine(line);
  };
  lines.take(text, take);
  lines.finish(take);
  return reader.finish();
}

// ---------------------------------------------------------------------------------------------
// Band levels

namespace {

// The power mean over the part of the band the points cover, in dB. The powers are taken
// relative to the loudest point near the band, so that no level underflows or overflows.
double averaged(const Measurement& measurement, const BandEdges& edges) {
  const auto& points = measurement.points;
  const auto less = [](const ResponsePoint& p, double value) { return p.frequency < value; };
  auto first = std::lower_bound(points.begin(), points.end(), edges.lower, less);
  auto last = std::lower_bound(points.begin(), points.end(), edges.upper, less);
  // One point more on each side, where there is one, so that the band's edges lie between points
  // and not outside them.
  if (first != points.begin()) --first;
  if (last != points.end()) ++last;
  std::vector<double> frequencies, powers;
  double loudest = -std::numeric_limits<double>::infinity();
  for (auto p = first; p != last; ++p) loudest = std::max(loudest, p->level);
  for (auto p = first; p != last; ++p) {
    frequencies.push_back(p->frequency);
    // Levels of 90 and 80 dB become powers 1 and 0.1. The loudest is added back at the end: a mean
    // of 0.5 gives 90 - 3.01 = 86.99 dB.
    powers.push_back(std::pow(10.0, (p->level - loudest) / 10.0));
  }
  // bandLevels calls this only with the centre inside the measured range, so the clipped band
  // still contains its centre.
  const BandEdges covered{std::max(edges.lower, points.front().frequency), edges.centre,
                          std::min(edges.upper, points.back().frequency)};
  const double mean = meanPowerOverBand(frequencies, powers, covered);
  return loudest + 10.0 * std::log10(mean);
}

}  // namespace

BandLevels bandLevels(const Measurement& measurement, const ImportOptions& options) {
  const auto& points = measurement.points;
  if (points.size() < 2) {
    throw ImportRefusal{0, std::to_string(points.size()) + (points.size() == 1 ? " point" : " points") +
                               "; at least two rows of a frequency and a level are needed"};
  }
  const double lowest = points.front().frequency, highest = points.back().frequency;
  const std::string range =
      rangeEnd(measurement, measurement.lowest) + " to " + rangeEnd(measurement, measurement.highest);
  BandLevels result;
  std::array<double, BAND_COUNT> levels{};
  for (int b = 1; b <= BAND_COUNT; ++b) {
    const BandEdges edges = thirdOctaveBand(b);
    const double f = options.average ? edges.centre : nominalFrequency(b);
    double& level = levels[static_cast<std::size_t>(b - 1)];
    if (f < lowest || f > highest) {
      const bool below = f < lowest;
      const double octaves = std::fabs(std::log2(f / (below ? lowest : highest)));
      if (octaves > NEAREST_POINT_REACH) {
        throw ImportRefusal{0, "the band at " + bandName(b) + " lies outside the measured range, " + range +
                                   ", by more than a sixth of an octave; a file must reach each band"};
      }
      level = below ? points.front().level : points.back().level;
      result.notes.push_back("the band at " + bandName(b) + " lies " + (below ? "below" : "above") +
                             " the measured range, " + range + ": it takes the nearest point's level");
    } else if (options.average) {
      if (edges.lower < lowest || edges.upper > highest) {
        result.notes.push_back("the third octave of the band at " + bandName(b) +
                               " reaches beyond the measured range, " + range +
                               ": the mean is over the part within it");
      }
      level = averaged(measurement, edges);
    } else {
      level = levelAt(measurement.points, f);
    }
  }
  const double reference = options.relativeToBand ? levels[static_cast<std::size_t>(*options.relativeToBand - 1)] : 0;
  for (int b = 1; b <= BAND_COUNT; ++b) {
    const double level = levels[static_cast<std::size_t>(b - 1)] - reference + options.offset;
    if (!fitsSingle(level)) {
      throw ImportRefusal{0, "the level at " + bandName(b) + " lies beyond the single-precision range"};
    }
    result.levels[static_cast<std::size_t>(b - 1)] = static_cast<float>(level);
  }
  return result;
}

}  // namespace mirto::cli
