/*
 * Splits the title line above a table of numbers and sorts each title into a kind of column by the
 * words and units in it. columnTitles strips the line, splits it in one or two ways and keeps the
 * first split whose count fits the rows; titled then unquotes each part and hands it to titleKind.
 * The parts are views into the caller's line until titled copies them into strings.
 */
#include "cli/column_titles.h"

#include <algorithm>
#include <initializer_list>

#include "cli/text_fields.h"

namespace mirto::cli {

namespace {

// Changes ASCII letters only, so the bytes of "°" or "Ω" in UTF-8 pass through unaltered and can
// still be searched for.
std::string lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Blanks go both outside and inside the quotes. A lone quote character is shorter than two and
// stays as it is.
std::string_view unquoted(std::string_view title) {
  title = trimmed(title);
  if (title.size() >= 2 && title.front() == '"' && title.back() == '"')
    title = trimmed(title.substr(1, title.size() - 2));
  return title;
}

// The words of `line` between runs of blanks; a word that opens a bracket joins the one before
// it, and the words after it join it until the bracket closes.
std::vector<std::string_view> bracketedWords(std::string_view line) {
  std::vector<std::string_view> words;
  // `at` walks the words, while `start` stays at the first word of the current title, so that a
  // joined title can be cut from the line in one piece.
  std::size_t at = 0, start = 0;
  bool joining = false, inBracket = false;
  while (at < line.size()) {
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at == line.size()) break;
    std::size_t end = at;
    while (end < line.size() && !isBlank(line[end])) ++end;
    const std::string_view word = line.substr(at, end - at);
    // "SPL (dB re 1) Phase" gives "SPL (dB re 1)" and "Phase". A bracket at the very start of the
    // line has no word to join and begins a title itself.
    joining = inBracket || ((word.front() == '(' || word.front() == '[') && !words.empty());
    if (joining) {
      words.back() = line.substr(start, end - start);
    } else {
      words.push_back(word);
      start = at;
    }
    // Updated only after the word is placed, so the word that closes a bracket still joins its
    // title.
    for (char c : word) {
      if (c == '(' || c == '[') inBracket = true;
      if (c == ')' || c == ']') inBracket = false;
    }
    at = end;
  }
  return words;
}

// The titles of `line` (trimmed) between tabs or runs of two or more blanks.
std::vector<std::string_view> widelyParted(std::string_view line) {
  std::vector<std::string_view> titles;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isBlank(line[at])) ++at;
    std::size_t end = at;
    // A single space stays inside a title: "Sound Level  Phase" gives "Sound Level" and "Phase".
    while (end < line.size() && line[end] != '\t' &&
           !(line[end] == ' ' && end + 1 < line.size() && isBlank(line[end + 1])))
      ++end;
    if (end > at) titles.push_back(line.substr(at, end - at));
    at = end;
  }
  return titles;
}

std::vector<std::string_view> partedAt(std::string_view line, char separator) {
  std::vector<std::string_view> titles;
  std::size_t start = 0;
  // Runs one step past the end, which counts as a separator, so the last title is pushed too.
  // Empty titles are kept, as "a;;b" has three columns, and dropping one would shift those after
  // it.
  for (std::size_t at = 0; at <= line.size(); ++at) {
    if (at < line.size() && line[at] != separator) continue;
    titles.push_back(line.substr(start, at - start));
    start = at + 1;
  }
  return titles;
}

std::vector<ColumnTitle> titled(const std::vector<std::string_view>& parts) {
  std::vector<ColumnTitle> titles;
  for (std::string_view part : parts) {
    const std::string_view text = unquoted(part);
    titles.push_back({std::string(text), titleKind(text)});
  }
  return titles;
}

}  // namespace

std::vector<ColumnTitle> columnTitles(std::string_view line, char separator, std::size_t columns, std::size_t numbers) {
  line = trimmed(line);
  // A mark that is also the separator stays: in a line split at ';', a leading ';' stands for an
  // empty first column.
  while (!line.empty() && std::string_view("#*;%").find(line.front()) != std::string_view::npos &&
         line.front() != separator)
    line.remove_prefix(1);
  line = trimmed(line);
  const auto fits = [&](const std::vector<std::string_view>& parts) {
    return parts.size() == columns || parts.size() == numbers;
  };
  std::vector<std::vector<std::string_view>> readings;
  if (separator != 0) {
    readings.push_back(partedAt(line, separator));
  } else {
    // The order decides where both would fit. For two columns, "Frequency (Hz)  Sound Level (dB)"
    // gives three bracketed words, which do not fit, and then two widely parted titles, which do.
    readings.push_back(bracketedWords(line));
    readings.push_back(widelyParted(line));
  }
  for (const auto& parts : readings) {
    if (fits(parts)) return titled(parts);
  }
  return {};
}

// The tests run from the most telling word to the least, and the first match wins: "Impedance
// phase (deg)" is a phase, though it names impedance too.
ColumnKind titleKind(std::string_view title) {
  const std::string lower = lowered(title);
  // Short names count only as the whole title or before a space or bracket, so "f" matches "F
  // (Hz)" but not "Fundamental".
  const auto is = [&](std::initializer_list<std::string_view> names) {
    return std::ranges::any_of(names, [&](std::string_view name) {
      return lower == name || lower.starts_with(std::string(name) + " ") ||
             lower.starts_with(std::string(name) + "(") || lower.starts_with(std::string(name) + "[");
    });
  };
  // Degrees as the unit, not as an angle of a polar measurement ("SPL 30deg").
  const bool degrees = holds(lower, "(deg") || holds(lower, "[deg") || holds(lower, "(\u00B0") ||
                       holds(lower, "[\u00B0") || is({"deg", "degrees", "\u00B0"});
  if (holds(lower, "phase") || degrees) return ColumnKind::Phase;
  if (holds(lower, "delay") || holds(lower, "group") || is({"gd"})) return ColumnKind::GroupDelay;
  if (namesImpedance(lower) || holds(lower, "|z|") || is({"z"})) return ColumnKind::Impedance;
  if (holds(lower, "freq") || is({"f", "hz", "khz"})) return ColumnKind::Frequency;
  return ColumnKind::Level;
}

bool namesKilohertz(std::string_view title) { return holds(lowered(title), "khz"); }

// Greek capital omega and the ohm sign look alike but are different characters, so both are
// sought.
bool namesImpedance(std::string_view text) {
  const std::string lower = lowered(text);
  return holds(lower, "ohm") || holds(lower, "impedance") || holds(lower, "\u03A9") || holds(lower, "\u2126");
}

}  // namespace mirto::cli
