// Time per formatted number over a million random finite singles (milliseconds per million are
// nanoseconds per number), the program's number format next to "%.15e" of the C library and to
// the bare std::to_chars on the same values.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "console/number_format.h"

namespace {

constexpr std::size_t VALUES = 1'000'000;

const std::vector<float>& randomFiniteSingles() {
  static const std::vector<float> values = [] {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::vector<float> v;
    v.reserve(VALUES);
    while (v.size() < VALUES) {
      float x = std::bit_cast<float>(bits(random));
      if (std::isfinite(x)) v.push_back(x);
    }
    return v;
  }();
  return values;
}

void numberFormat(benchmark::State& state) {
  const auto& values = randomFiniteSingles();
  for (auto _ : state) {
    for (float x : values) benchmark::DoNotOptimize(mirto::formatNumber(x));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

// The bare conversion to 16 significant digits, without the layout.
void toCharsScientific(benchmark::State& state) {
  const auto& values = randomFiniteSingles();
  char text[40];
  for (auto _ : state) {
    for (float x : values) {
      benchmark::DoNotOptimize(std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 15).ptr);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

void printfScientific(benchmark::State& state) {
  const auto& values = randomFiniteSingles();
  char text[40];
  for (auto _ : state) {
    for (float x : values) {
      std::snprintf(text, sizeof text, "%.15e", static_cast<double>(x));
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

// The digits of both conversions on every value of the benchmark: the 16 significant digits
// and the power of ten of the first, as "%.15e" writes them and as the number format shows them.
std::string printfDigits(float x) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15e", std::fabs(static_cast<double>(x)));
  std::string s = text;
  auto e = s.find('e');
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits + "e" + std::to_string(std::stoi(s.substr(e + 1)));
}

std::string formattedDigits(float x) {
  std::string text = mirto::formatNumber(x);
  std::string body = text.substr(1, text.size() - 2);
  auto e = body.find('E');
  int power = e == std::string::npos ? 0 : std::stoi(body.substr(e + 1));
  std::string mantissa = body.substr(0, e);
  auto point = mantissa.find('.');
  int beforePoint = static_cast<int>(point == std::string::npos ? mantissa.size() : point);
  if (point != std::string::npos) mantissa.erase(point, 1);
  auto first = mantissa.find_first_not_of('0');
  std::string digits = mantissa.substr(first);
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits + "e" + std::to_string(beforePoint - 1 - static_cast<int>(first) + power);
}

// Integers below 2^52 are shown in full, without rounding; "%.15e" is compared on the others.
void digitsAgainstPrintf(benchmark::State& state) {
  const auto& values = randomFiniteSingles();
  std::int64_t compared = 0, mismatches = 0;
  for (auto _ : state) {
    compared = mismatches = 0;
    for (float x : values) {
      double magnitude = std::fabs(static_cast<double>(x));
      if (x == 0.0f || (magnitude < 4503599627370496.0 && magnitude == std::floor(magnitude))) continue;
      ++compared;
      if (formattedDigits(x) != printfDigits(x)) ++mismatches;
    }
  }
  state.counters["compared"] = static_cast<double>(compared);
  state.counters["mismatches"] = static_cast<double>(mismatches);
}

void readBack(benchmark::State& state) {
  const auto& values = randomFiniteSingles();
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (float x : values) texts.push_back(mirto::formatNumber(x));
  for (auto _ : state) {
    for (const auto& text : texts) benchmark::DoNotOptimize(mirto::storedValue(text));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}

// The library's reading of the same values written with 16 significant digits.
void fromCharsReadBack(benchmark::State& state) {
  const auto& values = randomFiniteSingles();
  std::vector<std::string> texts;
  texts.reserve(values.size());
  char text[40];
  for (float x : values) {
    texts.emplace_back(text, std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 15).ptr);
  }
  for (auto _ : state) {
    for (const auto& t : texts) {
      float back = 0;
      std::from_chars(t.data(), t.data() + t.size(), back);
      benchmark::DoNotOptimize(back);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}

}  // namespace

BENCHMARK(numberFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(toCharsScientific)->Unit(benchmark::kMillisecond);
BENCHMARK(printfScientific)->Unit(benchmark::kMillisecond);
BENCHMARK(readBack)->Unit(benchmark::kMillisecond);
BENCHMARK(fromCharsReadBack)->Unit(benchmark::kMillisecond);
BENCHMARK(digitsAgainstPrintf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
