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
  while (bytes.size() <= limit) {
    ssize_t got = ::read(descriptor, block, sizeof block);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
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

}  // namespace mirto
