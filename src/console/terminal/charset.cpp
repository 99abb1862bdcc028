/*
 * Decides from the environment which bytes the terminal is sent, then turns each character of a
 * frame into them. The codeset comes from the locale's name where that settles it, otherwise from
 * the C library, and is weighed against MIRTO_CHARSET and TERM to choose a set. CharacterWriter
 * keeps that set and remembers between calls whether line drawing is switched on. localeUpperHalf
 * decodes with the LC_CTYPE in force, so terminalCodeset, which may set it, has to run first.
 */
#include "console/terminal/charset.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cwchar>

#include "console/closest_ascii.h"
#include "console/cp437.h"

namespace mirto {

namespace {

// What Lat15 or Uni2 lack of CP437's characters (psfgettable of the Fixed, VGA and Terminus
// faces), besides the braille patterns and the quadrants that neither has.
constexpr std::u32string_view NOT_IN_CONSOLE_FONTS = U"☺☻♥♣♠◘○◙♂♀♪♫☼►◄↕▬↨∟↔⌐▓▄▌▐▀αΓΣστΦΘΩδφε⌠⌡∙√⌂";

// The code beyond ASCII whose glyph the character is; -1 where CP437 has no such glyph.
int glyphCode(char32_t character) {
  const std::uint8_t code = unicodeToCp437(character, ControlGlyphs::Included);
  return code == 0 ? -1 : code;
}

}  // namespace

CharacterSet chooseCharacterSet(std::string_view forced, std::string_view term, std::string_view codeset) {
  if (forced == "utf8") return CharacterSet::Utf8;
  if (forced == "dec") return CharacterSet::DecLineDrawing;
  if (forced == "linux") return CharacterSet::LinuxConsole;
  // Tested before the codeset, so a Linux console in a UTF-8 locale still gets the reduced set. An
  // unknown forced value falls through to here.
  if (term == "linux") return CharacterSet::LinuxConsole;
  return codeset == "UTF-8" ? CharacterSet::Utf8 : CharacterSet::DecLineDrawing;
}

namespace {

// Unset and empty both give an empty view, so an empty LC_ALL passes the choice on to LC_CTYPE.
std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return std::string_view(value ? value : "");
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

std::string_view codesetOfLocaleName(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return "ANSI_X3.4-1968";
  if (name.find('/') != std::string_view::npos) return {};  // a locale given by its folder
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view codeset = name.substr(dot + 1);
  // Drops a modifier: "UTF-8@euro" becomes "UTF-8". Without an '@', find gives npos and the whole
  // rest stays.
  codeset = codeset.substr(0, codeset.find('@'));
  return equalIgnoringAsciiCase(codeset, "UTF-8") || equalIgnoringAsciiCase(codeset, "UTF8") ? "UTF-8" : "";
}

std::string terminalCodeset() {
  std::string_view name = variable("LC_ALL");
  if (name.empty()) name = variable("LC_CTYPE");
  if (name.empty()) name = variable("LANG");
  if (const std::string_view stated = codesetOfLocaleName(name); !stated.empty()) return std::string(stated);
  // A program starts in the C locale, and nl_langinfo would report that one's codeset without this
  // call.
  std::setlocale(LC_CTYPE, "");
  return nl_langinfo(CODESET);
}

CharacterSet terminalCharacterSet(std::string_view codeset) {
  return chooseCharacterSet(variable("MIRTO_CHARSET"), variable("TERM"), codeset);
}

UpperHalf localeUpperHalf() {
  UpperHalf table{};
  for (int i = 0; i < 128; ++i) {
    const char byte = static_cast<char>(0x80 + i);
    // A fresh state for each byte, so that an incomplete sequence cannot affect the next one.
    std::mbstate_t state{};
    wchar_t wide = 0;
    table[i] = std::mbrtowc(&wide, &byte, 1, &state) == 1 ? static_cast<char32_t>(wide) : 0x80 + i;
  }
  return table;
}

bool linuxConsoleHas(char32_t character) {
  if (character < 0x80) return true;
  // Must precede the CP437 test, which would accept these characters.
  if (NOT_IN_CONSOLE_FONTS.find(character) != std::u32string_view::npos) return false;
  // The range adds box lines that CP437 lacks, such as the heavy corner U+250F.
  return glyphCode(character) >= 0 || (character >= 0x2500 && character <= 0x254B);
}

void CharacterWriter::append(std::string& out, char32_t character) {
  switch (set_) {
    case CharacterSet::Utf8: appendUtf8(out, character); return;
    case CharacterSet::LinuxConsole:
      if (linuxConsoleHas(character)) appendUtf8(out, character);
      else out += closestAscii(character);
      return;
    case CharacterSet::DecLineDrawing: break;
  }
  const char letter = character < 0x80 ? 0 : lineDrawingLetter(character);
  // The set is switched only on a change, so a run of lines costs one escape sequence.
  if (letter && !lineDrawing_) out += "\x1b(0";
  if (!letter && lineDrawing_) out += "\x1b(B";
  lineDrawing_ = letter != 0;
  out += letter ? letter : closestAscii(character);
}

void CharacterWriter::finish(std::string& out) {
  if (lineDrawing_) out += "\x1b(B";
  lineDrawing_ = false;
}

// Has to follow the same cases as append: a replaced character takes one byte, U+2500 in UTF-8
// three.
std::size_t CharacterWriter::width(char32_t character) const {
  if (set_ == CharacterSet::DecLineDrawing || character < 0x80) return 1;
  if (set_ == CharacterSet::LinuxConsole && !linuxConsoleHas(character)) return 1;
  return character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
}

}  // namespace mirto
