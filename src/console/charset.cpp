#include "console/charset.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cwchar>

#include "console/cp437.h"

namespace mirto {

namespace {

// What stands in ASCII for each CP437 code beyond ASCII, in the order of the code page: the
// control glyphs 0x00-0x1F, the upper half 0x80-0xFF, then 0x7F.
constexpr std::string_view CP437_ASCII =
    " oo****.oOo??dd*><|!PS_|^v><L-^v"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--%%!<>.:#|++++++|+++++"
    "++++-++++++++-+++++++++++++#_||\""
    "aBGpSsutFTOd8pen=+><||/~o..vn2# ^";
static_assert(CP437_ASCII.size() == 161);

// The code beyond ASCII whose glyph the character is; -1 where CP437 has no such glyph.
int glyphCode(char32_t character) {
  const std::uint8_t code = unicodeToCp437(character, ControlGlyphs::Included);
  return code == 0 ? -1 : code;
}

char asciiOfGlyph(int code) {
  const int index = code < 0x20 ? code : code == 0x7F ? 160 : 32 + (code - 0x80);
  return CP437_ASCII[static_cast<std::size_t>(index)];
}

// What Lat15 or Uni2 lack of CP437's characters (psfgettable of the Fixed, VGA and Terminus
// faces), besides the braille patterns and the quadrants that neither has.
constexpr std::u32string_view NOT_IN_CONSOLE_FONTS = U"☺☻♥♣♠◘○◙♂♀♪♫☼►◄↕▬↨∟↔⌐▓▄▌▐▀αΓΣστΦΘΩδφε⌠⌡∙√⌂";

// The box drawing characters by their arms, in the DEC line-drawing letter each becomes.
struct LineLetter {
  char letter;
  std::u32string_view characters;
};
constexpr LineLetter LINE_LETTERS[] = {
    {'q', U"─━═"},
    {'x', U"│┃║"},
    {'l', U"┌┍┎┏╒╓╔"},
    {'k', U"┐┑┒┓╕╖╗"},
    {'m', U"└┕┖┗╘╙╚"},
    {'j', U"┘┙┚┛╛╜╝"},
    {'t', U"├┝┠┣╞╟╠"},
    {'u', U"┤┥┨┫╡╢╣"},
    {'w', U"┬┯┰┳╤╥╦"},
    {'v', U"┴┷┸┻╧╨╩"},
    {'n', U"┼┿╂╋╪╫╬"},
    // Not lines, but in the same set: degree, plus-minus, less and greater or equal, pi,
    // pound, middle dot, and the shades as its checkerboard.
    {'f', U"°"},
    {'g', U"±"},
    {'y', U"≤"},
    {'z', U"≥"},
    {'{', U"π"},
    {'}', U"£"},
    {'~', U"·∙"},
    {'a', U"░▒▓"},
};

char lineLetter(char32_t character) {
  for (const LineLetter& l : LINE_LETTERS) {
    if (l.characters.find(character) != std::u32string_view::npos) return l.letter;
  }
  return 0;
}

bool isBraille(char32_t c) { return c >= 0x2800 && c <= 0x28FF; }

// A braille pattern as an ASCII mark at the height of its dots: ' - . _ for dots in one
// band, | / \ for dots running down the cell.
char brailleAscii(char32_t character) {
  const int dots = static_cast<int>(character - 0x2800);
  static constexpr int LEFT[4] = {0x01, 0x02, 0x04, 0x40};
  static constexpr int RIGHT[4] = {0x08, 0x10, 0x20, 0x80};
  int first = -1, last = -1, sum = 0, count = 0;
  bool leftTop = false, rightTop = false, leftBottom = false, rightBottom = false;
  for (int row = 0; row < 4; ++row) {
    const bool left = dots & LEFT[row], right = dots & RIGHT[row];
    if (!left && !right) continue;
    if (first < 0) first = row;
    last = row;
    sum += row;
    ++count;
    (row < 2 ? leftTop : leftBottom) |= left;
    (row < 2 ? rightTop : rightBottom) |= right;
  }
  if (count == 0) return ' ';
  if (last - first >= 2) {
    if (rightTop && leftBottom && !leftTop) return '/';
    if (leftTop && rightBottom && !rightTop) return '\\';
    return '|';
  }
  const double row = static_cast<double>(sum) / count;
  return row < 0.75 ? '\'' : row < 2.25 ? '-' : row < 3 ? '.' : '_';
}

}  // namespace

CharacterSet chooseCharacterSet(std::string_view forced, std::string_view term, std::string_view codeset) {
  if (forced == "utf8") return CharacterSet::Utf8;
  if (forced == "dec") return CharacterSet::DecLineDrawing;
  if (forced == "linux") return CharacterSet::LinuxConsole;
  if (term == "linux") return CharacterSet::LinuxConsole;
  return codeset == "UTF-8" ? CharacterSet::Utf8 : CharacterSet::DecLineDrawing;
}

namespace {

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
  codeset = codeset.substr(0, codeset.find('@'));
  return equalIgnoringAsciiCase(codeset, "UTF-8") || equalIgnoringAsciiCase(codeset, "UTF8") ? "UTF-8" : "";
}

std::string terminalCodeset() {
  std::string_view name = variable("LC_ALL");
  if (name.empty()) name = variable("LC_CTYPE");
  if (name.empty()) name = variable("LANG");
  if (const std::string_view stated = codesetOfLocaleName(name); !stated.empty()) return std::string(stated);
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
    std::mbstate_t state{};
    wchar_t wide = 0;
    table[i] = std::mbrtowc(&wide, &byte, 1, &state) == 1 ? static_cast<char32_t>(wide) : 0x80 + i;
  }
  return table;
}

char closestAscii(char32_t character) {
  if (character < 0x80) return static_cast<char>(character);
  if (isBraille(character)) return brailleAscii(character);
  if (const int code = glyphCode(character); code >= 0) return asciiOfGlyph(code);
  if (const char letter = lineLetter(character)) {
    return letter == 'q' ? '-' : letter == 'x' ? '|' : '+';
  }
  return '?';
}

bool linuxConsoleHas(char32_t character) {
  if (character < 0x80) return true;
  if (NOT_IN_CONSOLE_FONTS.find(character) != std::u32string_view::npos) return false;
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
  const char letter = character < 0x80 ? 0 : lineLetter(character);
  if (letter && !lineDrawing_) out += "\x1b(0";
  if (!letter && lineDrawing_) out += "\x1b(B";
  lineDrawing_ = letter != 0;
  out += letter ? letter : closestAscii(character);
}

void CharacterWriter::finish(std::string& out) {
  if (lineDrawing_) out += "\x1b(B";
  lineDrawing_ = false;
}

std::size_t CharacterWriter::width(char32_t character) const {
  if (set_ == CharacterSet::DecLineDrawing || character < 0x80) return 1;
  if (set_ == CharacterSet::LinuxConsole && !linuxConsoleHas(character)) return 1;
  return character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
}

}  // namespace mirto
