// Loaded into the binary under test (LD_PRELOAD) to play a file system that reports a write
// error only when the file is closed, as network file systems do: every close of a regular
// file open for writing closes it and then says EIO.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names are reserved
extern "C" int close(int descriptor) {
  using Close = int (*)(int);
  static const Close realClose = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
  struct stat status {};
  const int flags = ::fcntl(descriptor, F_GETFL);
  const bool written = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(descriptor, &status) == 0 &&
                       S_ISREG(status.st_mode);
  const int result = realClose(descriptor);
  if (!written || result != 0) return result;
  errno = EIO;
  return -1;
}
