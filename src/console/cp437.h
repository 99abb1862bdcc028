// The PC character set on a Unicode terminal: every CP437 code as the character the PC shows
// for it, the glyphs of the control codes 0x01-0x1F and 0x7F included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mirto {

// The Unicode character shown for a CP437 code; 0x00 is a blank, like 0x20.
char32_t cp437ToUnicode(std::uint8_t code);

// The UTF-8 bytes of that character.
std::string_view cp437Utf8(std::uint8_t code);

void appendUtf8(std::string& out, char32_t character);

// The CP437 code of a typed character: ASCII as itself, the characters of the upper half
// (é, °, ±, µ, ², ½ ...) as their codes; 0 for a character CP437 lacks or a control code.
std::uint8_t unicodeToCp437(char32_t character);

}  // namespace mirto
