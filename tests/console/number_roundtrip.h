// Checks of the number format over many singles at once: formatting and reading back, and the
// digits against the C library's own correctly rounded conversion. Shared by the sampled test
// of the default suite and the exhaustive one.
#pragma once

#include <algorithm>
#include <charconv>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/number_format.h"

namespace mirto::testing {

// The finite singles in bit-pattern order: the non-negative ones (0 to 0x7F7FFFFF), then the
// negative ones. Index i in [0, FINITE_SINGLES).
inline constexpr std::uint64_t FINITE_PER_SIGN = 0x7F800000;
inline constexpr std::uint64_t FINITE_SINGLES = 2 * FINITE_PER_SIGN;  // 4,278,190,080

inline float finiteSingle(std::uint64_t index) {
  auto bits = static_cast<std::uint32_t>(index % FINITE_PER_SIGN);
  if (index >= FINITE_PER_SIGN) bits |= 0x80000000u;
  return std::bit_cast<float>(bits);
}

inline std::string describe(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "0x%08X (%.9g)", std::bit_cast<std::uint32_t>(value), static_cast<double>(value));
  return text;
}

// The format read back gives the same single, bit for bit; zero of either sign reads back as 0.
inline std::string roundTripFault(float value) {
  NumberText formatted = numberText(value);
  std::string_view text = formatted.view();
  auto back = storedValue(text);
  if (!back) return describe(value) + " formats as \"" + std::string(text) + "\", which reads back as overflow";
  bool same = value == 0.0f ? *back == 0.0f
                            : std::bit_cast<std::uint32_t>(*back) == std::bit_cast<std::uint32_t>(value);
  if (same) return {};
  return describe(value) + " formats as \"" + std::string(text) + "\", which reads back as " + describe(*back);
}

// The significant digits of a number, without leading or trailing zeros, and the power of ten
// of the first one.
struct Significand {
  std::string digits;
  int exponent = 0;
  bool operator==(const Significand&) const = default;
};

inline int powerOfTen(std::string_view text) {
  int power = 0;
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  std::from_chars(text.data(), text.data() + text.size(), power);
  return power;
}

// `mantissa` is digits with at most one point; `power` the power of ten it is multiplied by.
inline Significand significand(std::string_view mantissa, int power) {
  Significand result;
  auto point = mantissa.find('.');
  int beforePoint = static_cast<int>(point == std::string_view::npos ? mantissa.size() : point);
  int position = 0;  // digits seen, the point not counted
  int firstPosition = -1;
  for (char c : mantissa) {
    if (c == '.') continue;
    if (firstPosition < 0 && c != '0') firstPosition = position;
    if (firstPosition >= 0) result.digits += c;
    ++position;
  }
  if (firstPosition < 0) return result;
  result.exponent = beforePoint - 1 - firstPosition + power;
  result.digits.erase(result.digits.find_last_not_of('0') + 1);
  return result;
}

// Reads the digits back out of the program's layout: «-1.25 », « .5 », « 5.000000074505806E-002 ».
inline Significand formattedSignificand(std::string_view text) {
  std::string_view body = text.substr(1, text.size() - 2);
  auto e = body.find('E');
  int power = e == std::string_view::npos ? 0 : powerOfTen(body.substr(e + 1));
  return significand(body.substr(0, e), power);
}

// The digits of "%.15e": the exact value correctly rounded to 16 significant digits.
inline Significand printfSignificand(float value) {
  char text[40];
  int length = std::snprintf(text, sizeof text, "%.15e", std::fabs(static_cast<double>(value)));
  std::string_view s(text, static_cast<std::size_t>(length));
  auto e = s.find('e');
  return significand(s.substr(0, e), powerOfTen(s.substr(e + 1)));
}

// Integers below 2^52 are shown in full; every other value with 16 rounded digits.
inline bool takesSixteenDigits(float value) {
  double magnitude = std::fabs(static_cast<double>(value));
  return value != 0.0f && !(magnitude < 4503599627370496.0 && magnitude == std::floor(magnitude));
}

inline std::string printfFault(float value) {
  if (!takesSixteenDigits(value)) return {};
  std::string text = formatNumber(value);
  Significand ours = formattedSignificand(text);
  Significand theirs = printfSignificand(value);
  if (ours == theirs) return {};
  char printed[40];
  std::snprintf(printed, sizeof printed, "%.15e", static_cast<double>(value));
  return describe(value) + " formats as \"" + text + "\" but %.15e gives " + printed;
}

struct Findings {
  std::uint64_t checked = 0;
  std::uint64_t faults = 0;
  std::vector<std::string> examples;  // the first few faults
};

// Runs `check` on every index of [0, count), spread over all cores; `check` returns an empty
// text when the value is right, else what is wrong.
// A template, not a std::function: the exhaustive run calls it four billion times.
template <typename Check>
Findings checkOnAllCores(std::uint64_t count, const Check& check) {
  constexpr std::size_t EXAMPLES = 10;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  Findings total;
  std::mutex lock;
  auto work = [&](std::uint64_t begin, std::uint64_t end) {
    Findings mine;
    for (std::uint64_t i = begin; i < end; ++i) {
      std::string fault = check(i);
      if (fault.empty()) continue;
      ++mine.faults;
      if (mine.examples.size() < EXAMPLES) mine.examples.push_back(std::move(fault));
    }
    mine.checked = end - begin;
    std::lock_guard guard(lock);
    total.checked += mine.checked;
    total.faults += mine.faults;
    for (auto& example : mine.examples) {
      if (total.examples.size() < EXAMPLES) total.examples.push_back(std::move(example));
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back(work, count * t / threads, count * (t + 1) / threads);
  }
  for (auto& thread : pool) thread.join();
  return total;
}

inline std::string summary(const Findings& findings) {
  std::string text = std::to_string(findings.faults) + " of " + std::to_string(findings.checked) + " wrong";
  for (const auto& example : findings.examples) text += "\n  " + example;
  return text;
}

}  // namespace mirto::testing
