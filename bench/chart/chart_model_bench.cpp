// Time to draw the whole chart into the console's model: grid, labels, heading and curve,
// as selection 4 does before the first byte goes to the terminal.
#include <benchmark/benchmark.h>

#include "chart/response_chart.h"
#include "console/headless_terminal.h"
#include "model/measurement_set.h"

namespace {

using namespace mirto;

MeasurementSet typicalSet() {
  MeasurementSet set;
  fillBandMantissas(set);
  set.title = "Integrated amplifier, line input, volume at 12 o'clock";
  set.responses = {-3.5f, -1.25f, -0.5f, 0.0f, 0.25f, 0.0f, 0.5f, 1.0f, 1.5f, 0.75f, 0.0f, -1.0f, -4.0f};
  return set;
}

void drawChart(Console& console, const MeasurementSet& set) {
  console.screen.mode = DisplayMode::Text;
  drawResponseChart(console, set);
}

void BM_WholeChart(benchmark::State& state) {
  HeadlessTerminal terminal;
  Console console(terminal);
  const MeasurementSet set = typicalSet();
  for (auto _ : state) {
    drawChart(console, set);
    benchmark::DoNotOptimize(console.screen.bitmap.data());
  }
}
BENCHMARK(BM_WholeChart);

// Responses of +-1E30 dB: every curve line is clipped from far off the screen.
void BM_WholeChartHugeResponses(benchmark::State& state) {
  HeadlessTerminal terminal;
  Console console(terminal);
  MeasurementSet set = typicalSet();
  for (int b = 1; b <= BAND_COUNT; ++b) set.response(b) = b % 2 == 0 ? 1e30f : -1e30f;
  for (auto _ : state) {
    drawChart(console, set);
    benchmark::DoNotOptimize(console.screen.bitmap.data());
  }
}
BENCHMARK(BM_WholeChartHugeResponses);

}  // namespace

BENCHMARK_MAIN();
