// The chart as the user gets it: from the key "4" to the last byte of the chart in an 80x25
// pseudo-terminal with 8x8-pixel cells, and the bytes sent for it; with and without sixel.
// Next to it, the renderers alone on the same chart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "chart/response_chart.h"
#include "console/graphics_view.h"
#include "shell/main_menu.h"
#include "support/pty_session.h"
#include "support/scripted_terminal.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using mirto::testing::PtyOptions;
using mirto::testing::PtySession;

// Output that has stopped growing for this long is taken as the end of the frame.
constexpr auto QUIET = 100ms;

bool chartShown(PtySession& session, bool sixel, std::size_t from) {
  std::string_view after = std::string_view(session.output()).substr(from);
  if (sixel) {
    std::size_t start = after.find("\x1bP");
    return start != std::string_view::npos && after.find("\x1b\\", start) != std::string_view::npos;
  }
  return session.text(25, 18, 2) == "10";
}

// A measurement with a curve over the whole chart and a title, typed on the data entry screen.
bool enterMeasurement(PtySession& session) {
  session.send("1");
  if (!session.waitForText(2, 1, "Enter Plot Title :? ")) return false;
  session.send("Test amplifier\r");
  for (const char* response : {"0.5", "-1.5", "1.5", "5", "-5", "0", "2.25", "-0.5", "3", "-3", "1", "-1", "0"}) {
    session.send(std::string(response) + "\r");
  }
  if (!session.waitForText(20, 1, "Do you need to add text")) return false;
  session.send("n");
  return session.waitForText(12, 13, "Enter Selection");
}

void chartInTerminal(benchmark::State& state, bool sixel, bool withCurve) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    PtyOptions options;
    options.answerSixel = sixel;
    PtySession session(options);
    if (!session.waitForText(12, 13, "Enter Selection")) {
      state.SkipWithError("no main menu");
      return;
    }
    if (withCurve && !enterMeasurement(session)) {
      state.SkipWithError("the measurement could not be typed in");
      return;
    }
    const std::size_t before = session.output().size();
    std::size_t seen = before;
    const auto pressed = Clock::now();
    auto lastByte = pressed;
    session.send("4");
    bool done = session.waitForScreen(
        [&](PtySession& s) {
          auto now = Clock::now();
          if (s.output().size() != seen) {
            seen = s.output().size();
            lastByte = now;
          }
          return now - lastByte > QUIET && chartShown(s, sixel, before);
        },
        5s);
    if (!done) {
      state.SkipWithError("the chart did not appear");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(lastByte - pressed).count());
    bytes = seen - before;
    session.send("x");
    session.waitForText(12, 13, "Enter Selection");
    session.send("6");
    session.waitForExit();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Argument 0: the set at start-up (all 0 dB, no title); 1: the typed measurement.
void BM_ChartInPtySixel(benchmark::State& state) { chartInTerminal(state, true, state.range(0) == 1); }
void BM_ChartInPtyCells(benchmark::State& state) { chartInTerminal(state, false, state.range(0) == 1); }
BENCHMARK(BM_ChartInPtySixel)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ChartInPtyCells)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The chart of the set at start-up, drawn on the in-memory console.
const mirto::Screen& startUpChart() {
  static const mirto::Screen screen = [] {
    mirto::testing::ScriptedTerminal keys;
    keys.type("x");
    mirto::Console console{keys};
    mirto::Program program;
    mirto::startUp(console, program);
    mirto::showResponseChart(console, program.set, program.dialog);
    return console.screen;
  }();
  return screen;
}

void BM_EncodeSixel(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string sixel = mirto::encodeSixel(startUpChart(), 640 * scale, 200 * scale);
    bytes = sixel.size();
    benchmark::DoNotOptimize(sixel);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeSixel)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_GraphicsCells(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mirto::graphicsCells(startUpChart()));
}
BENCHMARK(BM_GraphicsCells)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
