// The one number format of the program (screen and files alike) and the reading of a number
// at the start of a text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace mirto {

// Sign position, the digits of the exact stored single (all of an integer below 2^52, else
// 16 significant digits rounded half to even), fixed or exponent layout, one trailing blank.
std::string formatNumber(float value);

// The same characters in a buffer of their own, for callers that format numbers by the million.
struct NumberText {
  char characters[32];
  std::size_t size = 0;
  std::string_view view() const { return {characters, size}; }
};
NumberText numberText(float value);

// printText of formatNumber.
void printNumber(Console& console, float value);

// The number at the start of `text`, at the higher precision, before it is stored; nullopt
// when it cannot be held at all (a 16-bit integer form with more than 16 bits).
std::optional<double> numberAtStart(std::string_view text);

// The number at the start of `text` as it is stored: rounded to the nearest single; NaN when it
// lies beyond the single range (no text reads as NaN).
float storedValueOrNan(std::string_view text);

// The same, nullopt when the value lies beyond the single range. Inline: an optional returned
// from a call is put together in memory and read back whole, a stall as long as the reading.
inline std::optional<float> storedValue(std::string_view text) {
  float value = storedValueOrNan(text);
  if (value != value) return std::nullopt;
  return value;
}

// storedValue, with error 6 (overflow) for a value beyond the single range; 0 for no number.
float textValue(std::string_view text, Place where = Place::TextValue);

}  // namespace mirto
