#include "cli/csv_table.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "cli/text_fields.h"
#include "console/cp437.h"

namespace mirto::cli {

namespace {

constexpr std::string_view TITLE_KEY = "title";
// The blank at the end is part of the key: "text 7" leaves "7" for the number, and a comment such
// as "# texture: fine" does not match.
constexpr std::string_view TEXT_KEY = "text ";
constexpr std::size_t LONGEST_TEXT = 255;  // what a data file line keeps

bool needsQuotes(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos ||
         (!field.empty() &&
          (field.front() == ' ' || field.back() == ' ' || field.front() == '\t' || field.back() == '\t'));
}

std::string csvField(std::string_view field) {
  if (!needsQuotes(field)) return std::string(field);
  std::string quoted = "\"";
  for (char c : field) {
    // splitCsv undoes this doubling: 5" driver is written as "5"" driver".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// A spreadsheet takes a cell that begins with one of these for a formula (and a tab or CR for
// a sign that one may follow); a leading apostrophe makes it text. The former layout wrote a
// text that began with one of them after an apostrophe (and one that began with apostrophes
// and then one of them after one more), so that removing one always gives it back.
bool looksLikeFormula(std::string_view text) {
  while (text.starts_with('\'')) text.remove_prefix(1);
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

std::string unguarded(std::string text) {
  // "'=A1" gives "=A1" and "''=A1" gives "'=A1", while "'tis" keeps its apostrophe, since the t
  // after it starts no formula.
  if (text.starts_with('\'') && looksLikeFormula(text)) text.erase(0, 1);
  return text;
}

// A text as a comment line of one field, which a spreadsheet keeps in one cell and numeric
// readers skip; it begins with '#', so no spreadsheet takes it for a formula.
std::string commentRow(std::string_view key, std::string_view cp437) {
  std::string line = "# " + std::string(key) + ":";
  // An empty text gets no blank after the colon, as a blank at the end would force quotes.
  // takeComment drops this one blank again, so a text's own leading blanks survive.
  if (!cp437.empty()) line += " " + cp437ToUtf8(cp437);
  return csvField(line) + "\n";
}

char separatorOf(std::string_view headerLine) {
  return headerLine.find(';') != std::string_view::npos && headerLine.find(',') == std::string_view::npos ? ';' : ',';
}

std::string_view firstLine(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text.substr(0, text.find_first_of("\r\n"));
}

// True for what a terminal acts on rather than shows: C0 and C1 controls, DEL, and the
// characters that end a line or turn the order of what follows.
bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// A character for a one-line message: a control by its code, anything else in quotes.
std::string shownCharacter(const std::string& utf8) {
  std::size_t at = 0;
  const std::optional<char32_t> character = nextUtf8(utf8, at);
  if (!character) return quotedExcerpt(utf8);
  if (!isControl(*character)) return "'" + utf8 + "'";
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*character));
  return code;
}

// Bands and text lines count from 1 in the table, the two seen arrays from 0. A refusal throws at
// once, so no half-filled set is returned. A missing title or text is no error and leaves what the
// set began with.
struct TableReader {
  MeasurementSet set;
  bool decimalComma = false;
  std::array<bool, BAND_COUNT> bandSeen{};
  std::array<bool, PRINTED_TEXT_LINES> textSeen{};
  bool titleSeen = false;

  [[noreturn]] static void refuse(const CsvRecord& record, const std::string& reason) {
    throw ImportRefusal{record.line, reason};
  }

  std::string field(const CsvRecord& record, std::size_t index) const {
    return index < record.fields.size() ? record.fields[index] : std::string();
  }

  double number(const CsvRecord& record, std::size_t index, std::string_view what) const {
    const auto value = fieldNumber(field(record, index), decimalComma);
    if (!value) refuse(record, std::string(what) + " " + quotedExcerpt(field(record, index)) + " is not a number");
    return *value;
  }

  std::string text(const CsvRecord& record, const std::string& utf8) const {
    // A control code would end its line or the whole data file: its glyph is refused too.
    const Cp437Text converted = utf8ToCp437(utf8);
    if (!converted.firstLacking.empty()) {
      // Converted again with the control glyphs allowed: if nothing is lacking now, CP437 does
      // have the character, but at the code of a control character.
      const bool controlGlyph = utf8ToCp437(converted.firstLacking, ControlGlyphs::Included).firstLacking.empty();
      refuse(record, "the text holds " + shownCharacter(converted.firstLacking) +
                         (controlGlyph ? ", the glyph of a control code, which a data file cannot hold"
                                       : ", which the program's character set lacks"));
    }
    const std::string& cp437 = converted.text;
    // Measured after the conversion, at one byte a character: 255 accented letters pass although
    // they take 510 bytes in UTF-8.
    if (cp437.size() > LONGEST_TEXT) refuse(record, "the text is longer than 255 characters");
    return cp437;
  }

  void takeBand(const CsvRecord& record, double number) {
    if (number != std::floor(number) || number < 1 || number > BAND_COUNT) {
      refuse(record, "no band " + std::string(trimmed(field(record, 0))));
    }
    const int b = static_cast<int>(number);
    if (bandSeen[static_cast<std::size_t>(b - 1)]) refuse(record, "band " + std::to_string(b) + " a second time");
    bandSeen[static_cast<std::size_t>(b - 1)] = true;
    const double frequency = this->number(record, 1, "frequency");
    const double level = this->number(record, 2, "response");
    if (!fitsSingle(level)) refuse(record, "the response lies beyond the single-precision range");
    // The inverse of bandFrequency. For a band whose decade is 1, 125 Hz is divided by 100 and
    // stored as 1.25; the decade comes from the band's number, not from the frequency in the row.
    set.mantissa(b) = static_cast<float>(frequency / std::pow(10.0, band(b).decade + 1));
    set.response(b) = static_cast<float>(level);
  }

  void takeText(const CsvRecord& record, const std::string& key, const std::string& utf8) {
    if (key == TITLE_KEY) {
      if (titleSeen) refuse(record, "the title a second time");
      titleSeen = true;
      set.title = text(record, utf8);
      return;
    }
    const auto n = key.starts_with(TEXT_KEY) ? fieldNumber(key.substr(TEXT_KEY.size())) : std::nullopt;
    if (!n || *n != std::floor(*n) || *n < 1 || *n > PRINTED_TEXT_LINES) {
      refuse(record, quotedExcerpt(key) + " is neither a band, the title nor a text line 1 to 15");
    }
    const auto index = static_cast<std::size_t>(*n) - 1;
    if (textSeen[index]) refuse(record, "text line " + std::to_string(index + 1) + " a second time");
    textSeen[index] = true;
    set.printedText[index] = text(record, utf8);
  }

  // "# title: TEXT" or "# text N: TEXT", as one field or cut at the separator by a spreadsheet
  // that was told no quotes; any other comment is left alone.
  void takeComment(const CsvRecord& record, char separator) {
    std::string line = field(record, 0);
    std::size_t last = record.fields.size();
    while (last > 1 && record.fields[last - 1].empty()) --last;
    // Empty fields at the end are taken for a spreadsheet's padding and left out. "# title: Left,
    // right" cut into two fields is joined to the same line again.
    for (std::size_t i = 1; i < last; ++i) line += separator + record.fields[i];
    std::string_view rest = std::string_view(line).substr(line.find('#') + 1);
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return;
    const std::string key(trimmed(rest.substr(0, colon)));
    // A foreign comment is passed over, but one that begins with the text key must go on with a
    // valid number, or takeText refuses it.
    if (key != TITLE_KEY && !key.starts_with(TEXT_KEY)) return;
    std::string_view text = rest.substr(colon + 1);
    if (text.starts_with(' ')) text.remove_prefix(1);
    takeText(record, key, std::string(text));
  }

  void take(const CsvRecord& record, char separator) {
    const std::string key(trimmed(field(record, 0)));
    if (key.starts_with('#')) {
      takeComment(record, separator);
    } else if (const auto bandNumber = fieldNumber(key)) {
      takeBand(record, *bandNumber);
    } else {
      // The former layout has its text in the fourth column behind the apostrophe guard; comment
      // lines carry no guard and must not lose an apostrophe.
      takeText(record, key, unguarded(field(record, 3)));
    }
  }
};

}  // namespace

std::string exportCsv(const MeasurementSet& set) {
  std::string csv = std::string(CSV_HEADER) + "\n";
  for (int b = 1; b <= BAND_COUNT; ++b) {
    csv += std::to_string(b) + "," + shortestDecimal(bandFrequency(set, b)) + "," + shortestDecimal(set.response(b)) +
           "\n";
  }
  csv += commentRow(TITLE_KEY, set.title);
  for (int n = 1; n <= PRINTED_TEXT_LINES; ++n)
    csv += commentRow(std::string(TEXT_KEY) + std::to_string(n), set.text(n));
  return csv;
}

std::vector<CsvRecord> splitCsv(std::string_view text, char separator) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<CsvRecord> records;
  CsvRecord record{1, {}};
  std::string field;
  int line = 1;
  bool quoted = false, any = false;
  auto endField = [&] {
    record.fields.push_back(field);
    field.clear();
  };
  auto endRecord = [&] {
    endField();
    if (any) records.push_back(std::move(record));
    record = CsvRecord{line, {}};
    any = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool lineEnd = c == '\n' || c == '\r';
    const bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += crlf ? '\n' : c;
        if (crlf) ++i;
        if (lineEnd) ++line;
      }
      continue;
    }
    if (lineEnd) {
      if (crlf) ++i;
      ++line;
      endRecord();
    } else if (c == separator) {
      any = true;
      endField();
    } else if (c == '"' && trimmed(field).empty()) {
      field.clear();
      quoted = any = true;
    } else {
      field += c;
      if (c != ' ' && c != '\t') any = true;
    }
  }
  if (quoted) throw ImportRefusal{record.line, "a quoted field is never closed"};
  endRecord();
  return records;
}

bool isExportedTable(std::string_view text) {
  const std::string_view header = firstLine(text);
  try {
    // Splitting removes quotes and separators alike, so a header saved with quoted names and
    // semicolons joins to CSV_HEADER again.
    const auto records = splitCsv(header, separatorOf(header));
    if (records.size() != 1) return false;
    std::string joined;
    for (const auto& field : records[0].fields) joined += (joined.empty() ? "" : ",") + field;
    return joined == CSV_HEADER || joined == FORMER_CSV_HEADER;
  } catch (const ImportRefusal&) {
    return false;
  }
}

MeasurementSet importExportedTable(std::string_view text) {
  const char separator = separatorOf(firstLine(text));
  TableReader reader;
  // Semicolons between the fields go with decimal commas: 31,5 then reads as 31.5.
  reader.decimalComma = separator == ';';
  const auto records = splitCsv(text, separator);
  // Record 0 is skipped unread, so the caller must have checked the header with isExportedTable.
  for (std::size_t i = 1; i < records.size(); ++i) reader.take(records[i], separator);
  for (int b = 1; b <= BAND_COUNT; ++b) {
    if (!reader.bandSeen[static_cast<std::size_t>(b - 1)])
      throw ImportRefusal{0, "no row for band " + std::to_string(b)};
  }
  return reader.set;
}

}  // namespace mirto::cli
