#include "console/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace mirto {

namespace {

constexpr double TWO_TO_52 = 4503599627370496.0;
constexpr int SIGNIFICANT_DIGITS = 16;

void stripFractionZeros(std::string& digits) {
  auto point = digits.find('.');
  if (point == std::string::npos) return;
  auto last = digits.find_last_not_of('0');
  digits.erase(last == point ? point : last + 1);
}

std::string integerDigits(double magnitude) {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(magnitude)).ptr;
  return std::string(buffer, end);
}

// The 16 significant digits of `magnitude` and the power of ten of the first one.
// std::to_chars rounds the exact binary value correctly, ties to even.
void significantDigits(float magnitude, std::string& digits, int& exponent) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                           SIGNIFICANT_DIGITS - 1)
                 .ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  auto e = text.find('e');
  digits.assign(1, text[0]);
  digits.append(text.substr(2, e - 2));
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
}

std::string fixedLayout(const std::string& digits, int exponent) {
  // The point stands before the digit whose power of ten is -1.
  int integerCount = exponent + 1;
  if (integerCount >= SIGNIFICANT_DIGITS) {
    return digits + std::string(static_cast<std::size_t>(integerCount - SIGNIFICANT_DIGITS), '0');
  }
  std::string text;
  if (integerCount > 0) {
    text = digits.substr(0, static_cast<std::size_t>(integerCount)) + "." +
           digits.substr(static_cast<std::size_t>(integerCount));
  } else {
    text = "." + std::string(static_cast<std::size_t>(-integerCount), '0') + digits;
  }
  stripFractionZeros(text);
  return text;
}

std::string exponentLayout(const std::string& digits, int exponent) {
  std::string text = digits.substr(0, 1) + "." + digits.substr(1);
  stripFractionZeros(text);
  char power[8];
  int magnitude = exponent < 0 ? -exponent : exponent;
  power[0] = exponent < 0 ? '-' : '+';
  power[1] = static_cast<char>('0' + magnitude / 100);
  power[2] = static_cast<char>('0' + magnitude / 10 % 10);
  power[3] = static_cast<char>('0' + magnitude % 10);
  return text + "E" + std::string(power, 4);
}

}  // namespace

std::string formatNumber(float value) {
  if (value == 0.0f) return " 0 ";
  std::string text(1, std::signbit(value) ? '-' : ' ');
  float magnitude = std::fabs(value);
  double wide = magnitude;
  if (wide < TWO_TO_52 && wide == std::floor(wide)) {
    text += integerDigits(wide);
  } else {
    std::string digits;
    int exponent = 0;
    significantDigits(magnitude, digits, exponent);
    bool fixed = wide >= 0.1 && wide < 1e16;
    text += fixed ? fixedLayout(digits, exponent) : exponentLayout(digits, exponent);
  }
  text += ' ';
  return text;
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
  std::string digits;     // every mantissa digit, leading zeros included
  int pointPosition = 0;  // how many of them stand before the point
  long exponent = 0;      // the written exponent, clamped far beyond any limit
};

DecimalText scanDecimal(std::string_view text) {
  DecimalText number;
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) number.negative = text[pos++] == '-';
  bool point = false;
  for (; pos < text.size(); ++pos) {
    if (isDigit(text[pos])) {
      number.digits += text[pos];
      if (!point) ++number.pointPosition;
    } else if (text[pos] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (number.digits.empty() || pos >= text.size()) return number;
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
  auto firstSignificant = number.digits.find_first_not_of('0');
  if (number.digits.size() > MAX_MANTISSA_DIGITS || firstSignificant == std::string::npos) return 0.0;
  long leading = number.pointPosition - 1 - static_cast<long>(firstSignificant) + number.exponent;
  if (leading > MAX_DECIMAL_EXPONENT || leading < -MAX_DECIMAL_EXPONENT) return 0.0;
  std::string scientific = number.digits + "e" + std::to_string(number.exponent - (static_cast<long>(number.digits.size()) - number.pointPosition));
  double value = 0.0;
  std::from_chars(scientific.data(), scientific.data() + scientific.size(), value);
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
  if (!value) raiseError(6, where);
  return *value;
}

}  // namespace mirto
