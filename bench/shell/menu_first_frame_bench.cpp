// Time from spawn to the main menu fully drawn, and the bytes of that first frame, in an 80x25
// pseudo-terminal; `dialog --menu` with the same six items in the same harness beside it; and
// the peak resident memory of each. One spawn per repetition: run with
// --benchmark_repetitions for medians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/pty_session.h"

using mirto::testing::PtyOptions;
using mirto::testing::PtySession;

namespace {

bool menuDrawn(PtySession& session) {
  return session.text(12, 13, 15) == "Enter Selection" && session.text(8, 13, 24) == "6 . . . . Exit to MS/DOS" &&
         session.text(1, 27, 27) == "Frequency Response Plotting" && !session.cursorVisible();
}

bool dialogDrawn(PtySession& session) {
  bool items = false, buttons = false;
  for (int r = 1; r <= 25; ++r) {
    std::string row = session.row(r);
    items = items || row.find("Exit to MS/DOS") != std::string::npos;
    buttons = buttons || row.find("Cancel") != std::string::npos;
  }
  return items && buttons;
}

void firstScreen(benchmark::State& state, const std::vector<std::string>& command, bool (*drawn)(PtySession&),
                 const char* quitKeys) {
  std::size_t bytes = 0;
  long peakKilobytes = 0;
  for (auto _ : state) {
    PtyOptions options;
    options.command = command;
    const auto start = std::chrono::steady_clock::now();
    PtySession session(options);
    if (!session.waitForScreen(drawn)) {
      state.SkipWithError("the first screen did not appear");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    bytes = session.output().size();
    session.send(quitKeys);
    session.waitForExit();
    peakKilobytes = session.peakResidentKilobytes();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["peak_kib"] = static_cast<double>(peakKilobytes);
}

void BM_MenuFirstFrame(benchmark::State& state) { firstScreen(state, {}, menuDrawn, "6"); }

void BM_DialogMenu(benchmark::State& state) {
  firstScreen(state,
              {"dialog", "--menu", "Frequency Response Plotting", "14", "40", "6", "1", "Enter New Data", "2",
               "Save Data", "3", "Load Data", "4", "Plot Data", "5", "Program Setup", "6", "Exit to MS/DOS"},
              dialogDrawn, "\r");
}

}  // namespace

BENCHMARK(BM_MenuFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DialogMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
