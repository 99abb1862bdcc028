// Time from spawn to the main menu fully drawn, and the bytes of that first frame, in an 80x25
// pseudo-terminal; beside it its floor, a small C program that writes the same bytes (and sets
// raw mode), and `dialog --menu` with the same six items; and the peak resident memory of each.
// Each time runs from the fork to the read of the last byte, so the harness's own set-up and
// its terminal emulation are left out. One spawn per repetition: run with
// --benchmark_repetitions for medians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  std::size_t bytes = 0, textBytes = 0;
  long peakKilobytes = 0;
  for (auto _ : state) {
    PtyOptions options;
    options.command = command;
    PtySession session(options);
    if (!session.waitForScreen(drawn)) {
      state.SkipWithError("the first screen did not appear");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(session.lastOutputAt() - session.spawnedAt()).count());
    bytes = session.output().size();
    textBytes = session.screen().visibleTextBytes();
    session.send(quitKeys);
    session.waitForExit();
    peakKilobytes = session.peakResidentKilobytes();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["text_bytes"] = static_cast<double>(textBytes);
  state.counters["peak_kib"] = static_cast<double>(peakKilobytes);
}

// The bytes of the menu's first frame, in a file for the floor; taken from one run of mirto.
// Each session runs in a folder of its own, so the file is named by its whole path.
std::string firstFrameFile() {
  static const std::string path = [] {
    PtySession session;
    session.waitForScreen(menuDrawn);
    const std::string file = (std::filesystem::current_path() / "menu-first-frame.bin").string();
    std::ofstream(file, std::ios::binary) << session.output();
    session.send("6");
    session.waitForExit();
    return file;
  }();
  return path;
}

void BM_MenuFirstFrame(benchmark::State& state) { firstScreen(state, {}, menuDrawn, "6"); }

void BM_MenuFloor(benchmark::State& state) { firstScreen(state, {FRAME_REPLAY, firstFrameFile()}, menuDrawn, "6"); }

void BM_DialogMenu(benchmark::State& state) {
  firstScreen(state,
              {"dialog", "--menu", "Frequency Response Plotting", "14", "40", "6", "1", "Enter New Data", "2",
               "Save Data", "3", "Load Data", "4", "Plot Data", "5", "Program Setup", "6", "Exit to MS/DOS"},
              dialogDrawn, "\r");
}

}  // namespace

BENCHMARK(BM_MenuFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MenuFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DialogMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
