// The whole chart of a set with any singles as mantissas and responses, and any title: no
// undefined behaviour, no cost beyond a screen's width of steps a line, and the grid, which
// the curve only adds to, stays whole.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>

#include "chart/chart_grid.h"
#include "chart/response_chart.h"
#include "console/headless_terminal.h"
#include "support/fuzz_check.h"

namespace {

using namespace mirto;

float anySingle(FuzzedDataProvider& input) {
  const std::uint32_t bits = input.ConsumeIntegral<std::uint32_t>();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

const Screen& gridAlone() {
  static const Screen screen = [] {
    HeadlessTerminal nobody;
    Console console{nobody};
    setScreenMode(console, DisplayMode::Graphics);
    drawChartGrid(console);
    return console.screen;
  }();
  return screen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  MeasurementSet set;
  fillBandMantissas(set);
  // Each band keeps its mantissa or takes any single, so that most inputs keep the frequencies.
  for (int b = 1; b <= BAND_COUNT; ++b) {
    if (input.ConsumeBool()) set.mantissa(b) = anySingle(input);
    set.response(b) = anySingle(input);
  }
  set.title = input.ConsumeRemainingBytesAsString().substr(0, 255);
  HeadlessTerminal nobody;
  Console console{nobody};
  drawResponseChart(console, set);
  const Screen& grid = gridAlone();
  for (std::size_t i = 0; i < grid.bitmap.size(); ++i)
    FUZZ_CHECK((console.screen.bitmap[i] & grid.bitmap[i]) == grid.bitmap[i]);
  return 0;
}
