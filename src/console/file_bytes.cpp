/*
 * Reads a file's bytes either into one string up to a limit or block by block through a callback,
 * going on after a read that a signal interrupted and raising other read failures as error
 * numbers.
 */
#include "console/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/files_internal.h"

namespace mirto {

// Found as the program's own loads find a name, links and names in other cases included.
std::string readFileBytes(const std::string& path, std::size_t limit, Place where) {
  if (path.empty()) raiseError(ErrorNumber::BadFileName, where);
  file_parts::Location source = file_parts::locate(path, where);
  if (!source.exists) raiseError(ErrorNumber::FileNotFound, where);
  if (S_ISDIR(source.status.st_mode)) raiseError(ErrorNumber::AccessDenied, where, file_parts::IS_A_FOLDER);
  int descriptor = file_parts::openEntry(source, O_RDONLY, where);
  std::string bytes;
  char block[65536];
  // Reading goes on at exactly `limit` bytes, so that a longer file shows itself by a result of
  // limit + 1 bytes: with limit 10, a 25-byte file gives 11.
  while (bytes.size() <= limit) {
    ssize_t got = ::read(descriptor, block, sizeof block);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // Kept before close, which may change errno.
      const int systemError = errno;
      ::close(descriptor);
      raiseError(fileErrorNumber(systemError), where);
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
  ::close(descriptor);
  if (bytes.size() > limit + 1) bytes.resize(limit + 1);
  return bytes;
}

void readFileBlocks(const std::string& path, const std::function<void(std::string_view)>& take, Place where) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0 && errno == ENOENT) raiseMissing(path, where);
  if (descriptor < 0) raiseFromErrno(where);
  // Closes the descriptor on return and also when `take` throws.
  struct Closer {
    int descriptor;
    ~Closer() { ::close(descriptor); }
  } closer{descriptor};
  std::string block(1 << 18, '\0');
  for (;;) {
    const ssize_t got = ::read(descriptor, block.data(), block.size());
    if (got == 0) return;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) raiseError(fileErrorNumber(errno), where);
    // The view is good only during the call: the next read overwrites `block`.
    take(std::string_view(block.data(), static_cast<std::size_t>(got)));
  }
}

}  // namespace mirto
