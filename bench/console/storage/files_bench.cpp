// The file services where files are many or large, each beside its floor: the load listing of
// 100,000 "*.dat" files against readdir and the match alone, and a 100 MB file of one line read by lines
// against read(2) alone.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/storage/files.h"
#include "console/headless_terminal.h"

namespace {

namespace fs = std::filesystem;

constexpr int LISTED_FILES = 100'000;
constexpr std::size_t ONE_LINE_BYTES = 100 * 1000 * 1000;

// A directory made once for the whole run, removed at its end.
class Fixtures {
 public:
  // The static is built at the first call, so a run whose filter picks no benchmark writes no
  // files.
  static Fixtures& get() {
    static Fixtures fixtures;
    return fixtures;
  }
  const fs::path& manyFiles() const { return manyFiles_; }
  const fs::path& oneLine() const { return oneLine_; }

 private:
  Fixtures() {
    // mkdtemp overwrites the six X's in place, so it needs a writable string of its own.
    std::string pattern = (fs::temp_directory_path() / "mirto-bench-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    manyFiles_ = root_ / "many";
    fs::create_directory(manyFiles_);
    for (int i = 0; i < LISTED_FILES; ++i) {
      std::string name = (manyFiles_ / "R").string();
      name.append(std::to_string(i)).append(".dat");
      ::close(::open(name.c_str(), O_WRONLY | O_CREAT, 0644));
    }
    oneLine_ = root_ / "oneline.dat";
    int fd = ::open(oneLine_.c_str(), O_WRONLY | O_CREAT, 0644);
    std::string chunk(1 << 20, 'x');
    // With chunks of 1,048,576 bytes this makes 95 full writes and a 96th of 385,280, where min
    // cuts the chunk to what is left. The CR LF written after the loop brings the file to
    // 100,000,002 bytes.
    for (std::size_t written = 0; written < ONE_LINE_BYTES; written += chunk.size()) {
      (void)!::write(fd, chunk.data(), std::min(chunk.size(), ONE_LINE_BYTES - written));
    }
    (void)!::write(fd, "\r\n", 2);
    ::close(fd);
  }
  ~Fixtures() {
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing, which from a
    // destructor would end the program.
    fs::remove_all(root_, ignored);
  }
  fs::path root_, manyFiles_, oneLine_;
};

void BM_ListingOfManyDataFiles(benchmark::State& state) {
  fs::path previous = fs::current_path();
  // listFiles gets a bare pattern, so the folder is reached through the current directory, which
  // the whole process shares. Calling get() before the loop keeps the making of the files out of
  // the timing.
  fs::current_path(Fixtures::get().manyFiles());
  mirto::HeadlessTerminal terminal;
  mirto::Console console(terminal);
  mirto::setScreenMode(console, mirto::DisplayMode::Text);
  for (auto _ : state) {
    mirto::listFiles(console, "*.dat");
    benchmark::DoNotOptimize(console.screen.cells);
  }
  fs::current_path(previous);
}
BENCHMARK(BM_ListingOfManyDataFiles)->Unit(benchmark::kMillisecond);

// The listing's floor: the names read and matched against "*.dat" ignoring case, no more.
void BM_ReaddirAndMatchOfManyDataFiles(benchmark::State& state) {
  for (auto _ : state) {
    DIR* directory = ::opendir(Fixtures::get().manyFiles().c_str());
    std::size_t matches = 0;
    while (const dirent* item = ::readdir(directory)) {
      const std::size_t length = std::strlen(item->d_name);
      // The length test comes first because "." has 1 character and the pointer would fall before
      // the name's start. "R7.dat" has 6, so its comparison starts at offset 2; each result adds 0
      // or 1.
      matches += length >= 4 && ::strcasecmp(item->d_name + length - 4, ".dat") == 0;
    }
    ::closedir(directory);
    benchmark::DoNotOptimize(matches);
  }
}
BENCHMARK(BM_ReaddirAndMatchOfManyDataFiles)->Unit(benchmark::kMillisecond);

void BM_ReadLinesOfAFileOfOneLine(benchmark::State& state) {
  fs::path previous = fs::current_path();
  fs::current_path(Fixtures::get().oneLine().parent_path());
  mirto::HeadlessTerminal terminal;
  mirto::Console console(terminal);
  for (auto _ : state) {
    mirto::openFile(console, "oneline.dat", "I");
    std::size_t lines = 0;
    try {
      // The only way out is the FatalError that readLine throws when it can read no more; the
      // count leaves that last call out.
      for (;;) {
        benchmark::DoNotOptimize(mirto::readLine(console));
        ++lines;
      }
    } catch (const mirto::FatalError&) {
    }
    mirto::closeFile(console);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ONE_LINE_BYTES));
  fs::current_path(previous);
}
BENCHMARK(BM_ReadLinesOfAFileOfOneLine)->Unit(benchmark::kMillisecond);

void BM_ReadAloneOfAFileOfOneLine(benchmark::State& state) {
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    int fd = ::open(Fixtures::get().oneLine().c_str(), O_RDONLY);
    // Stops at 0, the end of the file, or at -1, an error. With full reads of 65,536 bytes the
    // file takes 1,526 of them and one more that returns 0.
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ONE_LINE_BYTES));
}
BENCHMARK(BM_ReadAloneOfAFileOfOneLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
