// Saving and loading a data file as the save and load screens do, next to their floor: the
// same bytes written with the same durability (a temporary file, write, fsync, rename, fsync
// of the directory) and read back whole. Runs in the current directory, which should be on a
// real disk: fsync on a memory file system costs nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "console/files.h"
#include "console/headless_terminal.h"
#include "files/data_file.h"

namespace {

constexpr const char* NAME = "bench.dat";

// A typed measurement: a title, a response in every band, two printed text lines.
mirto::MeasurementSet typedSet() {
  mirto::MeasurementSet set;
  mirto::fillBandMantissas(set);
  set.title = "Test amplifier, left channel";
  const float responses[] = {0.5f, -1.5f, 1.5f, 5, -5, 0, 2.25f, -0.5f, 3, -3, 1, -1, 0.1f};
  for (int b = 1; b <= mirto::BAND_COUNT; ++b) set.response(b) = responses[b - 1];
  set.text(1) = "Measured at 1 W into 8 ohms";
  set.text(2) = "Tone controls flat";
  return set;
}

struct Session {
  mirto::HeadlessTerminal nobody;
  mirto::Console console{nobody};
};

void saveWithProgram(Session& session, const mirto::MeasurementSet& set) {
  mirto::openFile(session.console, NAME, "O");
  mirto::writeDataFile(session.console, set);
}

std::string fileBytes() {
  std::ifstream in(NAME, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_SaveDataFile(benchmark::State& state) {
  Session session;
  const auto set = typedSet();
  for (auto _ : state) saveWithProgram(session, set);
  state.counters["bytes"] = static_cast<double>(fileBytes().size());
}

void BM_LoadDataFile(benchmark::State& state) {
  Session session;
  saveWithProgram(session, typedSet());
  for (auto _ : state) {
    mirto::MeasurementSet loaded;
    mirto::openFile(session.console, NAME, "I");
    benchmark::DoNotOptimize(mirto::readDataHeader(session.console));
    mirto::readDataBody(session.console, loaded);
    benchmark::DoNotOptimize(loaded);
  }
}

void BM_SaveFloor(benchmark::State& state) {
  Session session;
  saveWithProgram(session, typedSet());
  const std::string bytes = fileBytes();
  for (auto _ : state) {
    char temporary[] = "bench.dat.XXXXXX";
    int file = ::mkostemp(temporary, O_CLOEXEC);
    bool written = ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::fsync(file);
    ::close(file);
    std::rename(temporary, NAME);
    int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(directory);
    ::close(directory);
    if (!written) state.SkipWithError("write failed");
  }
}

void BM_LoadFloor(benchmark::State& state) {
  Session session;
  saveWithProgram(session, typedSet());
  char buffer[4096];
  for (auto _ : state) {
    int file = ::open(NAME, O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(::read(file, buffer, sizeof buffer));
    ::close(file);
  }
}

}  // namespace

BENCHMARK(BM_SaveDataFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadDataFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
