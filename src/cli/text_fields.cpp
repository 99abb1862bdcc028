#include "cli/text_fields.h"

#include <array>
#include <cstdint>
#include <unordered_map>

#include "console/cp437.h"
#include "console/number_format.h"

namespace mirto::cli {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The field for a one-line message: quoted, control bytes as \xNN, at most 40 bytes of it.
std::string quotedField(std::string_view field) {
  field = trimmed(field);
  constexpr std::size_t LONGEST = 40;
  std::string shown = "'";
  for (std::size_t i = 0; i < field.size() && i < LONGEST; ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (c < 0x20 || c == 0x7F) {
      static const char* digits = "0123456789ABCDEF";
      shown += "\\x";
      shown += digits[c >> 4];
      shown += digits[c & 15];
    } else {
      shown += static_cast<char>(c);
    }
  }
  if (field.size() > LONGEST) {
    while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0) shown.pop_back();
    shown += "...";
  }
  return shown + "'";
}

std::string plainNumber(float value) { return std::string(trimmed(formatNumber(value))); }

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string cp437ToUtf8(std::string_view cp437) {
  std::string utf8;
  for (char c : cp437) utf8 += cp437Utf8(static_cast<std::uint8_t>(c));
  return utf8;
}

namespace {

const std::unordered_map<char32_t, std::uint8_t>& cp437Codes() {
  static const auto codes = [] {
    std::unordered_map<char32_t, std::uint8_t> table;
    for (int code = 255; code >= 1; --code) table[cp437ToUnicode(static_cast<std::uint8_t>(code))] = static_cast<std::uint8_t>(code);
    return table;
  }();
  return codes;
}

// The character at `at`, moving `at` past it; U+FFFD for bytes that are not UTF-8.
char32_t nextCharacter(std::string_view utf8, std::size_t& at) {
  const auto lead = static_cast<std::uint8_t>(utf8[at++]);
  if (lead < 0x80) return lead;
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0 || lead > 0xF4) return 0xFFFD;
  char32_t character = lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if (at >= utf8.size() || (static_cast<std::uint8_t>(utf8[at]) & 0xC0) != 0x80) return 0xFFFD;
    character = (character << 6) | (static_cast<std::uint8_t>(utf8[at++]) & 0x3F);
  }
  return character;
}

}  // namespace

bool utf8ToCp437(std::string_view utf8, std::string& cp437, std::string& offending) {
  cp437.clear();
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t start = at;
    const char32_t character = nextCharacter(utf8, at);
    const auto found = cp437Codes().find(character);
    if (found != cp437Codes().end()) {
      cp437 += static_cast<char>(found->second);
    } else {
      offending = std::string(utf8.substr(start, at - start));
      return false;
    }
  }
  return true;
}

}  // namespace mirto::cli
