// Loaded into the binary under test (LD_PRELOAD) to slow its writer down: every write to a
// regular file waits a little and hands on at most a few bytes, so that a save lasts long
// enough to be killed in the middle of it. Terminal output is left alone.
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>

namespace {

constexpr std::size_t BYTES_PER_WRITE = 32;
constexpr long PAUSE_NANOSECONDS = 3'000'000;

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names are reserved
extern "C" ssize_t write(int descriptor, const void* bytes, std::size_t count) {
  using Write = ssize_t (*)(int, const void*, std::size_t);
  static const Write realWrite = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
  struct stat status {};
  if (count > 0 && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    timespec pause{0, PAUSE_NANOSECONDS};
    ::nanosleep(&pause, nullptr);
    if (count > BYTES_PER_WRITE) count = BYTES_PER_WRITE;
  }
  return realWrite(descriptor, bytes, count);
}
