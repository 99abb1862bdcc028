#include "console/closest_ascii.h"

#include <cstdint>
#include <string_view>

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

}  // namespace

char lineDrawingLetter(char32_t character) {
  for (const LineLetter& l : LINE_LETTERS) {
    if (l.characters.find(character) != std::u32string_view::npos) return l.letter;
  }
  return 0;
}

namespace {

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

char closestAscii(char32_t character) {
  if (character < 0x80) return static_cast<char>(character);
  if (isBraille(character)) return brailleAscii(character);
  if (const int code = glyphCode(character); code >= 0) return asciiOfGlyph(code);
  if (const char letter = lineDrawingLetter(character)) {
    return letter == 'q' ? '-' : letter == 'x' ? '|' : '+';
  }
  return '?';
}

}  // namespace mirto
