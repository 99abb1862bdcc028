// `mirto chart -o x.png` as a script runs it, spawned whole: one set, overlays of 2 and 8 sets
// and a difference chart, beside the floor of spawning a program that writes the same bytes.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The environment of the benchmark, handed on unchanged to each spawned process.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A data file as the program writes it, its curve moved by `shift` dB.
std::string dataFile(int shift) {
  // One frequency mantissa per band, paired by index with RESPONSES, so the two arrays must keep
  // the same length and order.
  static const char* MANTISSAS[13] = {"3.15", "6.3", "1.25", "2.5", "5", "1", "2", "4", "8", "1", "1.25", "1.6", "2"};
  static const int RESPONSES[13] = {-4, -2, -1, 0, 1, 0, 0, 1, 2, 3, 1, -1, -3};
  std::string file = "[MIRTODATA]   03-14-1989    09:05:30\r\nSet " + std::to_string(shift) + "\r\n";
  for (int b = 0; b < 13; ++b) {
    // The remainder keeps each level within -4 to 4 and keeps the sign of the sum: with a shift of
    // 7 the first band gives (-4 + 7) % 5 = 3 and the tenth (3 + 7) % 5 = 0.
    file += std::string(" ") + MANTISSAS[b] + "  " + std::to_string((RESPONSES[b] + shift) % 5) + "\r\n";
  }
  for (int n = 0; n < 15; ++n) file += "\r\n";
  return file;
}

const fs::path& scratch() {
  // The folder and its files are made on the first call; later calls return the same path.
  static const fs::path path = [] {
    std::string pattern = (fs::temp_directory_path() / "mirto-chart-bench-XXXXXX").string();
    const fs::path made = mkdtemp(pattern.data());
    // Eight files, set0.dat to set7.dat, are as many as the largest chart below asks for; a chart
    // of more sets needs this count raised.
    for (int k = 0; k < 8; ++k)
      std::ofstream(made / ("set" + std::to_string(k) + ".dat"), std::ios::binary) << dataFile(k);
    return made;
  }();
  return path;
}

// True only when the program started, ended by itself and returned 0; death by a signal counts as
// failure. Its path is used as given, without a search of PATH.
bool spawnAndWait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which outlive the call; the list must end in a null
  // pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> chartCommand(int sets, bool difference, const std::string& output) {
  std::vector<std::string> argv = {MIRTO_BINARY, "chart"};
  for (int k = 0; k < sets; ++k) argv.push_back((scratch() / ("set" + std::to_string(k) + ".dat")).string());
  if (difference) argv.push_back("--difference");
  argv.insert(argv.end(), {"-o", (scratch() / output).string()});
  return argv;
}

void chart(benchmark::State& state, int sets, bool difference) {
  // The suffix keeps the two charts of 2 sets apart: chart-2.png and chart-2-difference.png.
  const std::string output = "chart-" + std::to_string(sets) + (difference ? "-difference" : "") + ".png";
  // Built before the loop, so that making the data files is not timed.
  const auto argv = chartCommand(sets, difference, output);
  for (auto _ : state) {
    if (!spawnAndWait(argv)) {
      state.SkipWithError("mirto chart failed");
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(scratch() / output));
}

// The floor: the bytes of the chart it stands beside, written by a program of its own.
void writeFloor(benchmark::State& state, int sets, bool difference) {
  const std::string picture = "floor-source-" + std::to_string(sets) + (difference ? "-difference" : "") + ".png";
  // The picture to copy is drawn once ahead of the loop, so only the copying program is timed.
  if (!spawnAndWait(chartCommand(sets, difference, picture))) {
    state.SkipWithError("mirto chart failed");
    return;
  }
  const std::vector<std::string> argv = {WRITE_BYTES_FLOOR, (scratch() / picture).string(),
                                         (scratch() / "floor.png").string()};
  for (auto _ : state) {
    if (!spawnAndWait(argv)) {
      state.SkipWithError("the floor failed");
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(scratch() / "floor.png"));
}

}  // namespace

// Wall-clock time is needed because the work happens in a child process, whose processor time the
// benchmark's own does not include.
BENCHMARK_CAPTURE(chart, one, 1, false)->Name("BM_ChartPng/1set")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(writeFloor, one, 1, false)
    ->Name("BM_ChartPngFloor/1set")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(chart, two, 2, false)->Name("BM_ChartPng/2sets")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(writeFloor, two, 2, false)
    ->Name("BM_ChartPngFloor/2sets")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(chart, eight, 8, false)->Name("BM_ChartPng/8sets")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(writeFloor, eight, 8, false)
    ->Name("BM_ChartPngFloor/8sets")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The same two sets as the overlay of 2, with --difference added.
BENCHMARK_CAPTURE(chart, difference, 2, true)
    ->Name("BM_ChartPng/difference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(writeFloor, difference, 2, true)
    ->Name("BM_ChartPngFloor/difference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
