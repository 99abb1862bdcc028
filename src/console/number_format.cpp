#include "console/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace mirto {

namespace {

constexpr double TWO_TO_52 = 4503599627370496.0;
constexpr int SIGNIFICANT_DIGITS = 16;

// The 16 significant digits of `magnitude` and the power of ten of the first one.
// std::to_chars rounds the exact binary value correctly, ties to even.
struct SixteenDigits {
  char digits[SIGNIFICANT_DIGITS];
  int exponent = 0;
};

SixteenDigits sixteenDigits(float magnitude) {
  char text[32];  // d.ddddddddddddddde-45
  char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                            SIGNIFICANT_DIGITS - 1)
                  .ptr;
  SixteenDigits result;
  result.digits[0] = text[0];
  std::memcpy(result.digits + 1, text + 2, SIGNIFICANT_DIGITS - 1);
  const char* power = text + SIGNIFICANT_DIGITS + 2;  // after the 'e'
  bool negative = *power == '-';
  std::from_chars(power + 1, end, result.exponent);
  if (negative) result.exponent = -result.exponent;
  return result;
}

// Copies the fraction digits and drops their trailing zeros, and the point with them when
// none is left.
char* writeFraction(char* out, const char* digits, int count) {
  while (count > 0 && digits[count - 1] == '0') --count;
  if (count == 0) return out;
  *out++ = '.';
  std::memcpy(out, digits, static_cast<std::size_t>(count));
  return out + count;
}

// The point stands before the digit whose power of ten is -1; a value below 1 has no "0"
// before it.
char* writeFixed(char* out, const SixteenDigits& n) {
  int integerCount = n.exponent + 1;
  std::memcpy(out, n.digits, static_cast<std::size_t>(integerCount));
  return writeFraction(out + integerCount, n.digits + integerCount, SIGNIFICANT_DIGITS - integerCount);
}

char* writeExponent(char* out, const SixteenDigits& n) {
  *out++ = n.digits[0];
  out = writeFraction(out, n.digits + 1, SIGNIFICANT_DIGITS - 1);
  int magnitude = n.exponent < 0 ? -n.exponent : n.exponent;
  *out++ = 'E';
  *out++ = n.exponent < 0 ? '-' : '+';
  *out++ = static_cast<char>('0' + magnitude / 100);
  *out++ = static_cast<char>('0' + magnitude / 10 % 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

}  // namespace

std::string formatNumber(float value) {
  if (value == 0.0f) return " 0 ";
  char text[32];
  char* out = text;
  *out++ = std::signbit(value) ? '-' : ' ';
  float magnitude = std::fabs(value);
  double wide = magnitude;
  if (wide < TWO_TO_52 && wide == std::floor(wide)) {
    out = std::to_chars(out, text + sizeof text, static_cast<std::uint64_t>(wide)).ptr;
  } else {
    // Floats from 2^52 to 1e16 are integers of at most 16 digits, so the fixed layout never
    // needs more than the 16 digits.
    SixteenDigits n = sixteenDigits(magnitude);
    out = wide >= 0.1 && wide < 1e16 ? writeFixed(out, n) : writeExponent(out, n);
  }
  *out++ = ' ';
  return std::string(text, out);
}

void printNumber(Console& console, float value) { printText(console, formatNumber(value)); }

namespace {

constexpr int MAX_MANTISSA_DIGITS = 18;
constexpr int MAX_DECIMAL_EXPONENT = 306;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// "&H1F", "&O17", "&Q17", "&B101", "&17": a 16-bit integer, read as signed.
std::optional<double> radixInteger(std::string_view text) {
  int radix = 8;
  std::size_t pos = 0;
  if (pos < text.size()) {
    switch (text[pos]) {
      case 'H': case 'h': radix = 16; ++pos; break;
      case 'O': case 'o': case 'Q': case 'q': radix = 8; ++pos; break;
      case 'B': case 'b': radix = 2; ++pos; break;
      default: break;
    }
  }
  std::uint32_t value = 0;
  for (; pos < text.size() && digitValue(text[pos]) < radix; ++pos) {
    value = value * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(digitValue(text[pos]));
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
}

struct DecimalText {
  bool negative = false;
  char digits[MAX_MANTISSA_DIGITS];  // the first mantissa digits, leading zeros included
  int digitCount = 0;                // every mantissa digit, also those beyond the buffer
  int pointPosition = 0;             // how many of them stand before the point
  long exponent = 0;                 // the written exponent, clamped far beyond any limit
};

DecimalText scanDecimal(std::string_view text) {
  DecimalText number;
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) number.negative = text[pos++] == '-';
  bool point = false;
  for (; pos < text.size(); ++pos) {
    if (isDigit(text[pos])) {
      if (number.digitCount < MAX_MANTISSA_DIGITS) number.digits[number.digitCount] = text[pos];
      ++number.digitCount;
      if (!point) ++number.pointPosition;
    } else if (text[pos] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (number.digitCount == 0 || pos >= text.size()) return number;
  char letter = text[pos];
  if (letter != 'E' && letter != 'e' && letter != 'D' && letter != 'd') return number;
  ++pos;
  bool negativeExponent = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negativeExponent = text[pos++] == '-';
  for (; pos < text.size() && isDigit(text[pos]); ++pos) {
    number.exponent = std::min(number.exponent * 10 + (text[pos] - '0'), 100000L);
  }
  if (negativeExponent) number.exponent = -number.exponent;
  return number;
}

double decimalValue(const DecimalText& number) {
  if (number.digitCount > MAX_MANTISSA_DIGITS) return 0.0;
  int firstSignificant = 0;
  while (firstSignificant < number.digitCount && number.digits[firstSignificant] == '0') ++firstSignificant;
  if (firstSignificant == number.digitCount) return 0.0;
  long leading = number.pointPosition - 1 - firstSignificant + number.exponent;
  if (leading > MAX_DECIMAL_EXPONENT || leading < -MAX_DECIMAL_EXPONENT) return 0.0;
  // The digits as one integer times a power of ten, for the library's correctly rounded reading.
  char scientific[MAX_MANTISSA_DIGITS + 16];
  std::memcpy(scientific, number.digits, static_cast<std::size_t>(number.digitCount));
  char* end = scientific + number.digitCount;
  *end++ = 'e';
  end = std::to_chars(end, scientific + sizeof scientific, number.exponent - (number.digitCount - number.pointPosition)).ptr;
  double value = 0.0;
  std::from_chars(scientific, end, value);
  return number.negative ? -value : value;
}

}  // namespace

std::optional<double> numberAtStart(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && isBlank(text[start])) ++start;
  text.remove_prefix(start);
  if (!text.empty() && text[0] == '&') return radixInteger(text.substr(1));
  return decimalValue(scanDecimal(text));
}

std::optional<float> storedValue(std::string_view text) {
  // Halfway between the largest single and 2^128 and beyond, rounding gives infinity.
  constexpr double OVERFLOW_THRESHOLD = 0x1.ffffffp127;
  auto wide = numberAtStart(text);
  if (!wide || std::fabs(*wide) >= OVERFLOW_THRESHOLD) return std::nullopt;
  return static_cast<float>(*wide);
}

float textValue(std::string_view text, Place where) {
  auto value = storedValue(text);
  if (!value) raiseError(ErrorNumber::Overflow, where);
  return *value;
}

}  // namespace mirto
