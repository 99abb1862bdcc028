// The short decimal: a sign, digits and at most one point, as nearly all numbers of a data file
// are written, read in one pass. Inline, since the file reader reads them as it finds its items,
// and a call costs about as much as the reading.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mirto::short_decimal {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

inline constexpr double EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr std::uint64_t LARGEST_EXACT_MANTISSA = std::uint64_t{1} << 53;

// The number format reads texts this short here, the longer ones with the library: at most 17
// digits, and as many places after the point, so that the power of ten is exact in a double.
// Most numbers written with an exponent are longer (16 digits, the point, the exponent), and so
// never pay for a first look here.
inline constexpr std::size_t SHORT_DECIMAL_LENGTH = 18;

// Eight digits at `at`, if all eight are, appended to `digits`, read as one word: each step
// joins neighbouring lanes into one twice as wide (pairs of digits, then fours, then the eight),
// three steps where the digits one by one take eight that each wait for the last.
inline bool eightDigits(const char* at, std::uint64_t& digits) {
  static_assert(std::endian::native == std::endian::little, "the first character is the lowest byte");
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  // A byte is a digit (0x30-0x39) when its high half is 3, and still is with 6 added.
  if (((word & 0xF0F0F0F0F0F0F0F0) | (((word + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) != 0x3333333333333333) {
    return false;
  }
  word -= 0x3030303030303030;
  word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FF;
  word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFF;
  word = (word * 10000 + (word >> 32)) & 0xFFFFFFFF;
  digits = digits * 100000000 + word;
  return true;
}

// A short decimal as most numbers of a file are written (a sign, digits, at most one point, no
// exponent) whose digits as one integer a double holds exactly: that integer, over a power of ten
// where it has places after the point, one correctly rounded division, which is the library's
// reading and the rules' alike. Where it stops (at `end` or at the first character that is not
// its own); null for anything else.
inline const char* scanShortDecimal(const char* at, const char* const end, double& read) {
  bool negative = false;
  if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  std::uint64_t digits = 0;
  const char* const integerStart = at;
  while (at < end && isDigit(*at)) digits = digits * 10 + static_cast<std::uint64_t>(*at++ - '0');
  std::ptrdiff_t digitCount = at - integerStart, placesAfterPoint = 0;
  if (at < end && *at == '.') {
    const char* const fractionStart = ++at;
    while (end - at >= 8 && eightDigits(at, digits)) at += 8;
    while (at < end && isDigit(*at)) digits = digits * 10 + static_cast<std::uint64_t>(*at++ - '0');
    placesAfterPoint = at - fractionStart;
    digitCount += placesAfterPoint;
  }
  if (digitCount == 0 || (at < end && isExponentLetter(*at))) return nullptr;
  if (digits > LARGEST_EXACT_MANTISSA) return nullptr;
  double value = static_cast<double>(digits);
  if (placesAfterPoint > 0) value /= EXACT_POWERS_OF_TEN[placesAfterPoint];
  read = negative && digits != 0 ? -value : value;  // the rules' zero has no sign
  return at;
}

// The short decimal that `text` starts with, as the number format reads a text that is that
// decimal alone: its length, with its value rounded to the nearest single in `value`. 0 where
// the text starts with none, or where it runs to the end of `text`, which may not be its end.
// What follows it is the caller's to look at.
inline std::size_t leadingShortDecimal(std::string_view text, float& value) {
  // One character past the longest short decimal: where it stops there or at the end of the
  // text, its end has not been seen.
  const char* const limit = text.data() + std::min(text.size(), SHORT_DECIMAL_LENGTH + 1);
  double read = 0.0;
  const char* const stop = scanShortDecimal(text.data(), limit, read);
  if (stop == nullptr || stop == limit) return 0;
  value = static_cast<float>(read);
  return static_cast<std::size_t>(stop - text.data());
}

}  // namespace mirto::short_decimal
