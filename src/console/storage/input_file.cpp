/*
 * Reads input bytes by offset, whether or not the source can seek. The constructors open a path or
 * duplicate standard input and settle which way readAt goes. A regular file is read in place;
 * anything else is read forward into held_, which keeps all bytes from the start so that earlier
 * offsets can be asked for again.
 */
#include "console/storage/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/storage/files_internal.h"

namespace mirto {

InputFile::InputFile(const std::string& path, std::size_t limit, Place where) : where_(where), limit_(limit) {
  if (path.empty()) raiseError(ErrorNumber::BadFileName, where);
  const file_parts::Location source = file_parts::locate(path, where, file_parts::NameMatch::Exact);
  if (!source.exists) raiseError(ErrorNumber::FileNotFound, where);
  if (S_ISDIR(source.status.st_mode)) raiseError(ErrorNumber::AccessDenied, where, file_parts::IS_A_FOLDER);
  descriptor_ = file_parts::openEntry(source, O_RDONLY, where);
  regular_ = S_ISREG(source.status.st_mode);
  // Only a regular file tells its size beforehand; others count as one byte over the limit.
  size_ = regular_ ? static_cast<std::uint64_t>(source.status.st_size) : static_cast<std::uint64_t>(limit) + 1;
}

InputFile::InputFile(StandardInput, std::size_t limit, Place where) : where_(where), limit_(limit) {
  // A duplicate, so that the destructor's close leaves standard input itself open.
  descriptor_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  struct stat status {};
  if (descriptor_ < 0 || ::fstat(descriptor_, &status) != 0) raiseError(fileErrorNumber(errno), where);
  regular_ = S_ISREG(status.st_mode);
  size_ = regular_ ? static_cast<std::uint64_t>(status.st_size) : static_cast<std::uint64_t>(limit) + 1;
}

InputFile::~InputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void InputFile::holdUpTo(std::uint64_t end) {
  char block[65536];
  while (!ended_ && held_.size() < end) {
    // Looked at before each read, so held_ may pass the limit by up to a block: with a limit of
    // 100000, full reads stop at 131072.
    if (held_.size() > limit_) {
      overLimit_ = true;
      return;
    }
    const ssize_t got = ::read(descriptor_, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) raiseError(fileErrorNumber(errno), where_);
    if (got == 0) ended_ = true;
    held_.append(block, static_cast<std::size_t>(got));
  }
}

std::size_t InputFile::readAt(std::uint64_t offset, char* into, std::size_t count) {
  if (!regular_) {
    holdUpTo(offset + count);
    // The source may have ended, or the limit stopped it, before offset.
    if (offset >= held_.size()) return 0;
    const std::size_t taken = std::min<std::size_t>(count, held_.size() - offset);
    std::memcpy(into, held_.data() + offset, taken);
    return taken;
  }
  std::size_t done = 0;
  while (done < count) {
    // Counts from the file's start, wherever the descriptor's own position stands, and leaves that
    // unmoved.
    const ssize_t got = ::pread(descriptor_, into + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) raiseError(fileErrorNumber(errno), where_);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace mirto
