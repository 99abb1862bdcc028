#include "console/cp437.h"

#include <array>

namespace mirto {

namespace {

constexpr std::u32string_view CONTROL_GLYPHS = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr std::u32string_view HIGH_HALF =
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(CONTROL_GLYPHS.size() == 32 && HIGH_HALF.size() == 128);

// Each code's UTF-8, worked out once: the painter looks one up for every cell it writes.
struct Utf8Table {
  std::array<std::string, 256> bytes;
  Utf8Table() {
    for (int code = 0; code < 256; ++code)
      appendUtf8(bytes[code], cp437ToUnicode(static_cast<std::uint8_t>(code)));
  }
};

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) {
  if (code < 0x20) return CONTROL_GLYPHS[code];
  if (code == 0x7F) return U'⌂';
  if (code < 0x80) return code;
  return HIGH_HALF[code - 0x80];
}

std::string_view cp437Utf8(std::uint8_t code) {
  static const Utf8Table table;
  return table.bytes[code];
}

std::uint8_t unicodeToCp437(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
  for (std::size_t i = 0; i < HIGH_HALF.size(); ++i) {
    if (HIGH_HALF[i] == character) return static_cast<std::uint8_t>(0x80 + i);
  }
  return 0;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace mirto
