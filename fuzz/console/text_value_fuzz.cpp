// textValue against a second reading of its rule, written apart from it: leading blanks,
// tabs and line feeds; a sign; digits with at most one point; an exponent letter E or D with
// a sign and digits; more than 18 mantissa digits or a decimal exponent beyond 306 give 0;
// "&H", "&O", "&Q", "&B" and "&" before digits a 16-bit integer read as signed; the value
// read at higher precision, then rounded to the nearest single, error 6 beyond its range.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/number_format.h"
#include "support/fuzz_check.h"

namespace {

using mirto::FatalError;

// nullopt: the rule says error 6.
std::optional<double> radixReading(std::string_view rest) {
  int base = 8;
  if (!rest.empty()) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    if (letter == 'H') base = 16;
    if (letter == 'B') base = 2;
    if (letter == 'H' || letter == 'B' || letter == 'O' || letter == 'Q') rest.remove_prefix(1);
  }
  const std::string digits = std::string("0123456789ABCDEF").substr(0, static_cast<std::size_t>(base));
  long value = 0;
  for (char c : rest) {
    const std::size_t digit = digits.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (digit == std::string::npos) break;
    value = value * base + static_cast<long>(digit);
    if (value > 65535) return std::nullopt;
  }
  return static_cast<double>(value >= 32768 ? value - 65536 : value);
}

std::optional<double> decimalReading(std::string_view text) {
  std::size_t at = 0;
  std::string sign;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) sign = text[at++];
  std::string mantissa;  // the digits, without the point
  long digitsBeforePoint = 0;
  bool seenPoint = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c >= '0' && c <= '9') {
      mantissa += c;
      if (!seenPoint) ++digitsBeforePoint;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (mantissa.empty() || mantissa.size() > 18) return 0.0;
  long exponent = 0;
  if (at < text.size() && text[at] != '\0' && std::strchr("EeDd", text[at])) {
    ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
      if (exponent < 1000000) exponent = exponent * 10 + (text[at] - '0');
    if (negative) exponent = -exponent;
  }
  const std::size_t firstNonZero = mantissa.find_first_not_of('0');
  if (firstNonZero == std::string::npos) return 0.0;
  // The decimal exponent of the first significant digit.
  const long leadingExponent = digitsBeforePoint - 1 - static_cast<long>(firstNonZero) + exponent;
  if (leadingExponent > 306 || leadingExponent < -306) return 0.0;
  const std::string scientific = sign + "0." + mantissa + "e" + std::to_string(exponent + digitsBeforePoint);
  return std::strtod(scientific.c_str(), nullptr);
}

std::optional<double> ruleReading(std::string_view text) {
  while (!text.empty() && (text[0] == ' ' || text[0] == '\t' || text[0] == '\n')) text.remove_prefix(1);
  if (!text.empty() && text[0] == '&') return radixReading(text.substr(1));
  return decimalReading(text);
}

// The single nearest to `value`, or nullopt when the rounding leaves the single range.
std::optional<float> roundedToSingle(double value) {
  const double halfwayPastLargest = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
  if (std::fabs(value) >= halfwayPastLargest) return std::nullopt;
  return static_cast<float>(value);
}

bool sameSingle(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<float> expected;
  if (const auto wide = ruleReading(text)) expected = roundedToSingle(*wide);
  std::optional<float> actual;
  try {
    actual = mirto::textValue(text);
  } catch (const FatalError& error) {
    FUZZ_CHECK(error.number() == 6);
  }
  FUZZ_CHECK(actual.has_value() == expected.has_value());
  if (actual) FUZZ_CHECK(sameSingle(*actual, *expected));
  return 0;
}
