/*
 * Trims fields, splits texts into lines and converts command line text to CP437. trimmed and
 * splitLines copy no characters: their views point into the caller's text, which must outlive
 * them.
 */
#include "cli/text_fields.h"

#include "console/cp437.h"
#include "console/error_report.h"

namespace mirto::cli {

std::string_view trimmed(std::string_view text) {
  // By hand: find_first_not_of asks memchr about every character, and every field of a
  // million-line import passes here.
  std::size_t first = 0, end = text.size();
  while (first < end && (text[first] == ' ' || text[first] == '\t')) ++first;
  while (end > first && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  // For a text of blanks alone `first` has reached `end`, and the result is empty.
  return text.substr(first, end - first);
}

std::string quotedField(std::string_view field) { return quotedExcerpt(trimmed(field)); }

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // CR LF is one end: without this step "a\r\nb" would give an empty line between "a" and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A text that ends in a line end adds no empty last line: "a\n" is one line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string commandLineText(std::string_view text, std::string_view what) {
  const Cp437Text converted = localeToCp437(text);
  if (!converted.firstLacking.empty()) {
    reportWarning(std::string(what) + " holds " + describedCharacter(converted.firstLacking) +
                  ", which code page 437 lacks; it is written as '?'");
  }
  return converted.text;
}

}  // namespace mirto::cli
