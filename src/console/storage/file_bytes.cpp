#include "console/storage/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/storage/files_internal.h"

namespace mirto {

namespace {

// Found as the program's own loads find a name, links included, but spelled exactly as given:
// the name comes from a command line. Each block read handed to `take` until the end or until
// `take` says no more.
template <typename Take>
void readBlocks(const std::string& path, Place where, std::size_t blockSize, Take take) {
  if (path.empty()) raiseError(ErrorNumber::BadFileName, where);
  file_parts::Location source = file_parts::locate(path, where, file_parts::NameMatch::Exact);
  if (!source.exists) raiseError(ErrorNumber::FileNotFound, where);
  if (S_ISDIR(source.status.st_mode)) raiseError(ErrorNumber::AccessDenied, where, file_parts::IS_A_FOLDER);
  const int descriptor = file_parts::openEntry(source, O_RDONLY, where);
  struct Closer {
    int descriptor;
    ~Closer() { ::close(descriptor); }
  } closer{descriptor};
  std::string block(blockSize, '\0');
  for (;;) {
    const ssize_t got = ::read(descriptor, block.data(), block.size());
    if (got == 0) return;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) raiseError(fileErrorNumber(errno), where);
    if (!take(std::string_view(block.data(), static_cast<std::size_t>(got)))) return;
  }
}

}  // namespace

std::string readFileBytes(const std::string& path, std::size_t limit, Place where) {
  std::string bytes;
  readBlocks(path, where, 65536, [&](std::string_view block) {
    bytes.append(block);
    return bytes.size() <= limit;
  });
  if (bytes.size() > limit + 1) bytes.resize(limit + 1);
  return bytes;
}

void readFileBlocks(const std::string& path, const std::function<void(std::string_view)>& take, Place where) {
  readBlocks(path, where, 1 << 18, [&](std::string_view block) {
    take(block);
    return true;
  });
}

}  // namespace mirto
