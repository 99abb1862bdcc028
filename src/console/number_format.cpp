#include "console/number_format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "console/short_decimal.h"

namespace mirto {

namespace {

constexpr int SIGNIFICANT_DIGITS = 16;
constexpr std::uint64_t SMALLEST_SIXTEEN_DIGITS = 1'000'000'000'000'000;
constexpr std::uint64_t SMALLEST_SEVENTEEN_DIGITS = 10 * SMALLEST_SIXTEEN_DIGITS;

__extension__ typedef unsigned __int128 Wide;

// A single as m * 2^e, m an integer below 2^24.
struct BinaryValue {
  std::uint32_t m;
  int e;
};

BinaryValue binaryValue(float magnitude) {
  auto bits = std::bit_cast<std::uint32_t>(magnitude);
  std::uint32_t biased = bits >> 23;
  std::uint32_t fraction = bits & 0x7FFFFF;
  if (biased == 0) return {fraction, -149};
  return {fraction | 0x800000, static_cast<int>(biased) - 150};
}

// Below 2^52 an integer is shown with all its digits.
bool isSmallInteger(BinaryValue v) {
  if (v.e >= 0) return std::bit_width(v.m) + v.e <= 52;
  return v.e > -24 && (v.m & ((1u << -v.e) - 1)) == 0;
}

// What is left below the units of a scaled value, as far as rounding needs to know.
enum class Remainder { Zero, BelowHalf, Half, AboveHalf };

Remainder remainderOf(Wide rest, Wide half) {
  if (rest == 0) return Remainder::Zero;
  if (rest < half) return Remainder::BelowHalf;
  return rest == half ? Remainder::Half : Remainder::AboveHalf;
}

// 5^k for k up to 60, as three 64-bit limbs, least significant first.
struct PowerOfFive {
  std::uint64_t limb[3];
};

constexpr int LARGEST_POSITIVE_SCALE = 60;  // 15 - floor(log10 of the smallest subnormal)

constexpr std::array<PowerOfFive, LARGEST_POSITIVE_SCALE + 1> powersOfFive() {
  std::array<PowerOfFive, LARGEST_POSITIVE_SCALE + 1> table{};
  table[0] = {{1, 0, 0}};
  for (std::size_t k = 1; k < table.size(); ++k) {
    Wide carry = 0;
    for (int i = 0; i < 3; ++i) {
      Wide product = Wide{table[k - 1].limb[i]} * 5 + carry;
      table[k].limb[i] = static_cast<std::uint64_t>(product);
      carry = product >> 64;
    }
  }
  return table;
}

constexpr auto POWERS_OF_FIVE = powersOfFive();

// The value times 10^k split into its integer part and what is left: exact, since a single
// times 10^k is m * 5^k * 2^(e+k).
struct Scaled {
  std::uint64_t units;
  Remainder rest;
};

Scaled scaleUp(BinaryValue v, int k) {
  const PowerOfFive& p = POWERS_OF_FIVE[static_cast<std::size_t>(k)];
  Wide low = Wide{v.m} * p.limb[0];
  Wide middle = Wide{v.m} * p.limb[1] + (low >> 64);
  std::uint64_t high = v.m * p.limb[2] + static_cast<std::uint64_t>(middle >> 64);
  Wide lower = (middle << 64) | static_cast<std::uint64_t>(low);  // the product's low 128 bits
  int shift = -(v.e + k);
  if (shift <= 0) return {static_cast<std::uint64_t>(lower) << -shift, Remainder::Zero};
  // The units have fewer than 64 bits, and the shift is below 128.
  auto units = static_cast<std::uint64_t>((lower >> shift) | (Wide{high} << (128 - shift)));
  Wide mask = (Wide{1} << shift) - 1;
  return {units, remainderOf(lower & mask, Wide{1} << (shift - 1))};
}

// Values of 10^16 and more: m * 2^e / 10^j, with e > j, divided by 5^j after the shift. j is
// at most 23 (the largest single is below 10^39), so 5^j is one limb.
Scaled scaleDown(BinaryValue v, int j) {
  Wide numerator = Wide{v.m} << (v.e - j);
  auto divisor = POWERS_OF_FIVE[static_cast<std::size_t>(j)].limb[0];
  auto units = static_cast<std::uint64_t>(numerator / divisor);
  auto rest = static_cast<std::uint64_t>(numerator % divisor);
  return {units, remainderOf(Wide{rest} * 2, divisor)};
}

// Dropping the last digit of the units: it joins the rest.
Scaled dropLastDigit(Scaled s) {
  auto digit = s.units % 10;
  s.units /= 10;
  if (digit == 5) s.rest = s.rest == Remainder::Zero ? Remainder::Half : Remainder::AboveHalf;
  else if (digit > 5) s.rest = Remainder::AboveHalf;
  else if (digit > 0 || s.rest != Remainder::Zero) s.rest = Remainder::BelowHalf;
  return s;
}

// Round half to even.
std::uint64_t rounded(Scaled s) {
  bool up = s.rest == Remainder::AboveHalf || (s.rest == Remainder::Half && s.units % 2 == 1);
  return s.units + (up ? 1 : 0);
}

constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void writeEightDigits(char* out, std::uint32_t value) {
  for (int i = 6; i >= 0; i -= 2) {
    std::memcpy(out + i, DIGIT_PAIRS + 2 * (value % 100), 2);
    value /= 100;
  }
}

// The 16 significant digits of the exact value, rounded half to even, and the power of ten
// of the first one.
struct SixteenDigits {
  char digits[SIGNIFICANT_DIGITS];
  int exponent = 0;
};

SixteenDigits sixteenDigits(BinaryValue v) {
  // floor(log10) of the highest bit's power of two: the value's own is this or one more.
  int highestBit = std::bit_width(v.m) - 1 + v.e;
  int exponent = (highestBit * 78913) >> 18;
  int k = SIGNIFICANT_DIGITS - 1 - exponent;
  Scaled s = k >= 0 ? scaleUp(v, k) : scaleDown(v, -k);
  if (s.units >= SMALLEST_SEVENTEEN_DIGITS) {
    s = dropLastDigit(s);
    ++exponent;
  }
  std::uint64_t n = rounded(s);
  if (n == SMALLEST_SEVENTEEN_DIGITS) {
    n = SMALLEST_SIXTEEN_DIGITS;
    ++exponent;
  }
  SixteenDigits result;
  result.exponent = exponent;
  writeEightDigits(result.digits, static_cast<std::uint32_t>(n / 100'000'000));
  writeEightDigits(result.digits + 8, static_cast<std::uint32_t>(n % 100'000'000));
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

NumberText numberText(float value) {
  NumberText result;
  char* out = result.characters;
  if (value == 0.0f) {
    std::memcpy(out, " 0 ", 3);
    result.size = 3;
    return result;
  }
  *out++ = std::signbit(value) ? '-' : ' ';
  BinaryValue v = binaryValue(std::fabs(value));
  if (isSmallInteger(v)) {
    auto integer = v.e >= 0 ? std::uint64_t{v.m} << v.e : std::uint64_t{v.m >> -v.e};
    out = std::to_chars(out, std::end(result.characters) - 1, integer).ptr;  // room for the blank
  } else {
    // Floats from 2^52 to 1e16 are integers of at most 16 digits, so the fixed layout never
    // needs more than the 16 digits.
    SixteenDigits n = sixteenDigits(v);
    out = n.exponent >= -1 && n.exponent < SIGNIFICANT_DIGITS ? writeFixed(out, n) : writeExponent(out, n);
  }
  *out++ = ' ';
  result.size = static_cast<std::size_t>(out - result.characters);
  return result;
}

std::string formatNumber(float value) { return std::string(numberText(value).view()); }

void printNumber(Console& console, float value) { printText(console, numberText(value).view()); }

namespace {

using namespace short_decimal;

constexpr int MAX_MANTISSA_DIGITS = 18;
constexpr int MAX_DECIMAL_EXPONENT = 306;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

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
      case 'H':
      case 'h':
        radix = 16;
        ++pos;
        break;
      case 'O':
      case 'o':
      case 'Q':
      case 'q':
        radix = 8;
        ++pos;
        break;
      case 'B':
      case 'b':
        radix = 2;
        ++pos;
        break;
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
  std::uint64_t mantissa = 0;        // the buffered digits as an integer
  long exponent = 0;                 // the written exponent, clamped far beyond any limit
};

// The digits from `pos` on into the number; returns how many there were.
int scanDigits(std::string_view text, std::size_t& pos, DecimalText& number) {
  int count = 0;
  for (; pos < text.size() && isDigit(text[pos]); ++pos, ++count) {
    if (number.digitCount + count < MAX_MANTISSA_DIGITS) {
      number.digits[number.digitCount + count] = text[pos];
      number.mantissa = number.mantissa * 10 + static_cast<std::uint64_t>(text[pos] - '0');
    }
  }
  number.digitCount += count;
  return count;
}

DecimalText scanDecimal(std::string_view text) {
  DecimalText number;
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) number.negative = text[pos++] == '-';
  number.pointPosition = scanDigits(text, pos, number);
  if (pos < text.size() && text[pos] == '.') scanDigits(text, ++pos, number);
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

constexpr long LARGEST_EXACT_POWER = std::size(EXACT_POWERS_OF_TEN) - 1;

// A mantissa of at most 53 bits times or over a power of ten that a double holds exactly is
// one correctly rounded operation: the library's reading gives the same double.
std::optional<double> exactlyRounded(const DecimalText& number, long power) {
  if (power < -LARGEST_EXACT_POWER || power > LARGEST_EXACT_POWER) return std::nullopt;
  if (number.mantissa > LARGEST_EXACT_MANTISSA) return std::nullopt;
  double value = static_cast<double>(number.mantissa);
  value = power < 0 ? value / EXACT_POWERS_OF_TEN[-power] : value * EXACT_POWERS_OF_TEN[power];
  return number.negative ? -value : value;
}

double decimalValue(const DecimalText& number) {
  if (number.digitCount > MAX_MANTISSA_DIGITS) return 0.0;
  if (number.mantissa == 0) return 0.0;
  int leadingZeros = 0;
  while (number.digits[leadingZeros] == '0') ++leadingZeros;
  long leading = number.pointPosition - 1 - leadingZeros + number.exponent;
  if (leading > MAX_DECIMAL_EXPONENT || leading < -MAX_DECIMAL_EXPONENT) return 0.0;
  long power = number.exponent - (number.digitCount - number.pointPosition);
  if (auto exact = exactlyRounded(number, power)) return *exact;
  // The digits as one integer times a power of ten, for the library's correctly rounded reading.
  char scientific[MAX_MANTISSA_DIGITS + 16];
  std::memcpy(scientific, number.digits, static_cast<std::size_t>(number.digitCount));
  char* end = scientific + number.digitCount;
  *end++ = 'e';
  end = std::to_chars(end, scientific + sizeof scientific, power).ptr;
  double value = 0.0;
  std::from_chars(scientific, end, value);
  return number.negative ? -value : value;
}

// Where the mantissa of a number read from `start` to `end` ends: at its exponent, if it has one.
const char* mantissaEnd(const char* start, const char* end) {
  const char* at = end;
  while (at > start && isDigit(at[-1])) --at;
  if (at > start && (at[-1] == '+' || at[-1] == '-')) --at;
  if (at > start && (at[-1] == 'E' || at[-1] == 'e')) return at - 1;
  return end;
}

// Values of this size and between have a leading digit whose power of ten is kept, whatever
// the digits beyond a double's precision were.
constexpr double SURELY_KEPT_SMALLEST = 1e-305;
constexpr double SURELY_KEPT_LARGEST = 1e306;

// Whether a number read from `start` to `end` has more mantissa digits than the rules keep. Only
// a longer text can; its exponent and its point are then left out of the count.
bool hasMoreDigitsThanKept(const char* start, const char* end) {
  if (end - start <= MAX_MANTISSA_DIGITS) return false;
  auto length = static_cast<std::size_t>(mantissaEnd(start, end) - start);
  if (length <= MAX_MANTISSA_DIGITS) return false;
  return length > MAX_MANTISSA_DIGITS + 1 || std::memchr(start, '.', length) == nullptr;
}

// The library's reading of a number as most are written (digits, a point, an E exponent), taken
// where the rules would read the same: a sign it does not know (+) left to them, no D exponent
// and no E without digits, no more digits than the rules keep, and a value well inside the
// powers of ten they keep (so also no infinity or NaN, which start with no digit). False for
// anything else, which the rules read themselves. (No optional: one returned from a call is put
// together in memory and read back whole, a stall as long as the checks.)
inline bool readByLibrary(std::string_view text, double& read) {
  bool negative = false;
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos == text.size() || !(isDigit(text[pos]) || text[pos] == '.')) return false;
  const char* start = text.data() + pos;
  const char* textEnd = text.data() + text.size();
  double value = 0.0;
  auto [end, error] = std::from_chars(start, textEnd, value);
  if (error != std::errc() || (end != textEnd && isExponentLetter(*end))) return false;
  if (hasMoreDigitsThanKept(start, end)) return false;
  if (value != 0.0 && !(value >= SURELY_KEPT_SMALLEST && value <= SURELY_KEPT_LARGEST)) return false;
  read = value == 0.0 || !negative ? value : -value;  // the rules' zero has no sign
  return true;
}

// The short decimal that is the whole of `text`, up to a character that is not its own.
inline bool readShortDecimal(std::string_view text, double& read) {
  return scanShortDecimal(text.data(), text.data() + text.size(), read) != nullptr;
}

// Inlined where it is used, by force since it has grown past what the compiler inlines by
// itself: an optional returned from a call is built in memory and read back, a stall that costs
// as much as the reading of the digits.
[[gnu::always_inline]] inline std::optional<double> numberIn(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && isBlank(text[start])) ++start;
  text.remove_prefix(start);
  if (!text.empty() && text[0] == '&') return radixInteger(text.substr(1));
  if (double read = 0.0; text.size() <= SHORT_DECIMAL_LENGTH && readShortDecimal(text, read)) return read;
  if (double read = 0.0; readByLibrary(text, read)) return read;
  return decimalValue(scanDecimal(text));
}

}  // namespace

std::optional<double> numberAtStart(std::string_view text) { return numberIn(text); }

float storedValueOrNan(std::string_view text) {
  // Halfway between the largest single and 2^128 and beyond, rounding gives infinity.
  constexpr double OVERFLOW_THRESHOLD = 0x1.ffffffp127;
  auto wide = numberIn(text);
  if (!wide || std::fabs(*wide) >= OVERFLOW_THRESHOLD) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(*wide);
}

float textValue(std::string_view text, Place where) {
  float value = storedValueOrNan(text);
  if (std::isnan(value)) raiseError(ErrorNumber::Overflow, where);
  return value;
}

}  // namespace mirto
