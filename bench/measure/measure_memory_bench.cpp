// The peak memory of `mirto measure` spawned whole on recordings of one 10 s sweep that last
// 12 s, 100 s and 1,000 s: what the process takes (its maximum resident set, as /usr/bin/time -v
// reports it) must not grow with the recording. Each row also says whether it was measured or
// refused as longer than the analysis uses, and the 100 s one is run again with the latency
// allowed raised to take it whole.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "spawned.h"

namespace {

namespace fs = std::filesystem;

constexpr int RATE = 48000;

const fs::path& folder() {
  static const fs::path path = [] {
    std::string pattern = (fs::temp_directory_path() / "mirto-measure-memory-XXXXXX").string();
    const fs::path made = mkdtemp(pattern.data());
    mirto::bench::spawnAndWait({MIRTO_BINARY, "sweep", "-o", (made / "sweep.wav").string()});
    return made;
  }();
  return path;
}

// The sweep at half its level 0.5 s in, faint noise all through, `seconds` long, written a
// second at a time.
fs::path recording(int seconds) {
  const fs::path path = folder() / ("recording-" + std::to_string(seconds) + ".wav");
  if (fs::exists(path)) return path;
  SF_INFO in{};
  SNDFILE* sweepFile = sf_open((folder() / "sweep.wav").c_str(), SFM_READ, &in);
  std::vector<float> sweep(static_cast<std::size_t>(in.frames));
  sf_readf_float(sweepFile, sweep.data(), in.frames);
  sf_close(sweepFile);
  SF_INFO out{};
  out.samplerate = RATE;
  out.channels = 1;
  out.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &out);
  std::mt19937 generator(1);
  std::normal_distribution<float> noise(0, 1e-5f);
  std::vector<float> block(RATE);
  for (long second = 0; second < seconds; ++second) {
    for (std::size_t i = 0; i < block.size(); ++i) {
      const long at = second * RATE + static_cast<long>(i) - RATE / 2;
      const bool inSweep = at >= 0 && static_cast<std::size_t>(at) < sweep.size();
      block[i] = (inSweep ? 0.5f * sweep[static_cast<std::size_t>(at)] : 0.0f) + noise(generator);
    }
    sf_writef_float(file, block.data(), RATE);
  }
  sf_close(file);
  return path;
}

void BM_MeasureMemory(benchmark::State& state, int seconds, const char* maxLatency) {
  const fs::path input = recording(seconds);
  std::vector<std::string> argv{MIRTO_BINARY,
                                "measure",
                                input.string(),
                                "--sweep",
                                (folder() / "sweep.wav").string(),
                                "-o",
                                (folder() / "out.dat").string()};
  if (maxLatency != nullptr) argv.insert(argv.end(), {"--max-latency", maxLatency});
  mirto::bench::Spawned spawned;
  for (auto _ : state) spawned = mirto::bench::spawnAndWait(argv);
  const int status = spawned.exitStatus;
  const long peak = spawned.peakKilobytes;
  if (status != 0 && status != 1) {
    state.SkipWithError("measure did not run");
    return;
  }
  state.counters["peak_kib"] = static_cast<double>(peak);
  state.counters["measured"] = status == 0 ? 1 : 0;
}

}  // namespace

BENCHMARK_CAPTURE(BM_MeasureMemory, 12s, 12, nullptr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MeasureMemory, 100s, 100, nullptr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MeasureMemory, 1000s, 1000, nullptr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MeasureMemory, 100s_latency60, 100, "60")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
