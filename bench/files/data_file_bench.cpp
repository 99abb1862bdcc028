// Saving and loading a data file as the save and load screens do, next to their floor: the
// same bytes written with the same durability (an anonymous file, write, fsync, linkat, rename,
// fsync of the directory) and read back whole (open, read, close). Runs in the current directory, which should be on a
// real disk: fsync on a memory file system costs nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "console/storage/files.h"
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

// What a save over a file needs and no more: an anonymous file in the folder, the bytes, fsync,
// a name for it (linkat cannot replace), the rename over the old file, fsync of the folder.
void BM_SaveFloor(benchmark::State& state) {
  Session session;
  saveWithProgram(session, typedSet());
  const std::string bytes = fileBytes();
  for (auto _ : state) {
    int file = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    bool written = file >= 0 && ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::fsync(file);
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    written = written && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, "bench.dat.new", AT_SYMLINK_FOLLOW) == 0;
    ::close(file);
    std::rename("bench.dat.new", NAME);
    int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(directory);
    ::close(directory);
    if (!written) state.SkipWithError("O_TMPFILE, write or linkat failed");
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
