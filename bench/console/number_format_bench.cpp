// Time per formatted number over a million random finite singles, the program's number format
// next to "%.15e" of the C library on the same values.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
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

}  // namespace

BENCHMARK(numberFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(printfScientific)->Unit(benchmark::kMillisecond);
BENCHMARK(readBack)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
