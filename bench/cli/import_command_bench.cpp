// `mirto import` of a file of 1,000,000 points as a script runs it, spawned whole, beside the
// floor: a program of its own that reads the same file with the least work and writes the 13
// levels. Each figure with the peak memory of the process (its maximum resident set).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "spawned.h"

namespace {

namespace fs = std::filesystem;

constexpr int POINTS = 1000000;

// A header, then 1,000,000 rows of frequency, level and phase from 20 Hz to 20 kHz, tab
// separated, as an analyser writes a finely resolved sweep.
const fs::path& measurement() {
  static const fs::path path = [] {
    std::string pattern = (fs::temp_directory_path() / "mirto-import-bench-XXXXXX").string();
    const fs::path made = mkdtemp(pattern.data());
    std::FILE* file = std::fopen((made / "sweep.txt").c_str(), "w");
    std::fputs("Smoothed Frequency Response\nFrequency [Hz]\tMagnitude [dB]\tPhase [deg]\n", file);
    for (int k = 0; k < POINTS; ++k) {
      const double f = 20.0 * std::pow(1000.0, static_cast<double>(k) / (POINTS - 1));
      std::fprintf(file, "%.4f\t%.5f\t%.2f\n", f, 3.0 * std::sin(std::log(f)), -90.0 * std::log10(f));
    }
    std::fclose(file);
    return made;
  }();
  return path;
}

void run(benchmark::State& state, const std::vector<std::string>& argv) {
  long peak = 0;
  for (auto _ : state) {
    const mirto::bench::Spawned spawned = mirto::bench::spawnAndWait(argv);
    if (spawned.exitStatus != 0) {
      state.SkipWithError("the import failed");
      return;
    }
    peak = spawned.peakKilobytes;
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
  state.counters["points"] = POINTS;
}

void BM_Import(benchmark::State& state) {
  run(state,
      {MIRTO_BINARY, "import", (measurement() / "sweep.txt").string(), "-o", (measurement() / "sweep.dat").string()});
}

void BM_ImportFloor(benchmark::State& state) {
  run(state, {IMPORT_FLOOR, (measurement() / "sweep.txt").string(), (measurement() / "floor.txt").string()});
}

}  // namespace

BENCHMARK(BM_Import)->Name("BM_Import/1000000points")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportFloor)->Name("BM_ImportFloor/1000000points")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
