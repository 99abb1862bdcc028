// The number format read back gives the same single: on a dense sample of all finite singles
// and on every single whose exact value lies half-way between two 16-digit numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "number_roundtrip.h"

namespace mirto {
namespace {

using testing::checkOnAllCores;
using testing::finiteSingle;
using testing::summary;

// A sanitizer build checks memory, not values: it takes a sparser sample.
#ifndef MIRTO_ROUNDTRIP_STRIDE
#define MIRTO_ROUNDTRIP_STRIDE 64
#endif
constexpr std::uint64_t STRIDE = MIRTO_ROUNDTRIP_STRIDE;
constexpr std::uint64_t TIE_STRIDE = STRIDE / 64;

// Every 64th finite bit pattern, the low six bits turning with each step so that over the
// whole sample every ending of the significand is met.
float sampled(std::uint64_t i) { return finiteSingle(i * STRIDE + i % STRIDE); }

// A single m * 2^-q (m odd) is exactly m * 5^q * 10^-q, whose digits are those of m * 5^q. It
// lies half-way between two 16-digit numbers when m * 5^q has 17 digits: the 17th is then 5.
struct TieRun {
  int q;
  std::uint64_t firstOddM;
  std::uint64_t count;
};

std::vector<TieRun> tieRuns() {
  constexpr std::uint64_t SMALLEST_17_DIGITS = 10'000'000'000'000'000;
  constexpr std::uint64_t LARGEST_M = (1u << 24) - 1;
  std::vector<TieRun> runs;
  std::uint64_t power = 1;  // 5^q
  for (int q = 1; power <= 10 * SMALLEST_17_DIGITS; ++q) {
    power *= 5;
    std::uint64_t low = (SMALLEST_17_DIGITS + power - 1) / power;
    std::uint64_t high = std::min((10 * SMALLEST_17_DIGITS - 1) / power, LARGEST_M);
    if (low % 2 == 0) ++low;
    if (low <= high) runs.push_back({q, low, (high - low) / 2 + 1});
  }
  return runs;
}

float tieAt(const std::vector<TieRun>& runs, std::uint64_t index) {
  bool negative = index % 2 == 1;
  index /= 2;
  for (const TieRun& run : runs) {
    if (index < run.count) {
      float magnitude = std::ldexp(static_cast<float>(run.firstOddM + 2 * index), -run.q);
      return negative ? -magnitude : magnitude;
    }
    index -= run.count;
  }
  return 0.0f;
}

std::uint64_t tieCount(const std::vector<TieRun>& runs) {
  std::uint64_t count = 0;
  for (const TieRun& run : runs) count += 2 * run.count;
  return count;
}

TEST(NumberRoundTrip, EverySampledSingleReadsBackBitForBit) {
  auto findings = checkOnAllCores(testing::FINITE_SINGLES / STRIDE,
                                  [](std::uint64_t i) { return testing::roundTripFault(sampled(i)); });
  EXPECT_EQ(findings.checked, testing::FINITE_SINGLES / STRIDE);
  EXPECT_EQ(findings.faults, 0u) << summary(findings);
}

TEST(NumberRoundTrip, SampledDigitsEqualThoseOfPrintf) {
  auto findings = checkOnAllCores(testing::FINITE_SINGLES / STRIDE,
                                  [](std::uint64_t i) { return testing::printfFault(sampled(i)); });
  EXPECT_EQ(findings.faults, 0u) << summary(findings);
}

TEST(NumberRoundTrip, HalfWayValuesRoundToEvenAndReadBack) {
  auto runs = tieRuns();
  // 1 + 2^-16 = 1.0000152587890625 is one of them.
  EXPECT_EQ(runs.front().q, 13);
  EXPECT_EQ(runs.back().q, 24);  // 2^-24 = 5.9604644775390625E-8, m = 1
  auto findings = checkOnAllCores(tieCount(runs) / TIE_STRIDE, [&runs](std::uint64_t i) -> std::string {
    float value = tieAt(runs, TIE_STRIDE == 1 ? i : i * TIE_STRIDE + i % 2);
    std::string fault = testing::roundTripFault(value);
    if (fault.empty()) fault = testing::printfFault(value);
    if (!fault.empty()) return fault;
    std::string digits = testing::formattedSignificand(formatNumber(value)).digits;
    digits.resize(16, '0');
    if ((digits.back() - '0') % 2 != 0) return testing::describe(value) + " rounds half to odd: " + formatNumber(value);
    return {};
  });
  EXPECT_EQ(findings.faults, 0u) << summary(findings);
}

}  // namespace
}  // namespace mirto
