// Opening: file number 1 on a disk file or a device.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "console/storage/files_internal.h"
#include "console/signal_clean_up.h"

namespace mirto {

namespace file_parts {

namespace {

// The named temporary file of the save under way and its folder, for the signal handlers.
char pendingTemporary[NAME_MAX + 1];
volatile sig_atomic_t pendingFolder = -1;
volatile sig_atomic_t pendingTemporarySet = 0;

// -1 and errno when the file cannot be opened. Not blocking on open, so that a FIFO or a
// serial line without carrier cannot hang it; reads and writes block as usual.
int tryOpen(const std::string& path, int flags, mode_t mode = 0666) {
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor >= 0) ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

int openSerialPort(const std::string& path, int flags, Place where) {
  int descriptor = tryOpen(path, flags);
  if (descriptor >= 0) return descriptor;
  // A port that is missing or does not answer is a device that is not ready.
  if (errno == ENOENT || errno == ENXIO || errno == ENODEV || errno == EIO) {
    raiseError(ErrorNumber::DiskNotReady, where);
  }
  raiseSystemError(errno, where);
}

// The file system has no anonymous files (or is too old to know them).
bool lacksAnonymousFiles(int systemError) {
  return systemError == EOPNOTSUPP || systemError == EISDIR || systemError == EINVAL;
}

// The directory may not take a new entry, though a file in it may be writable.
bool directoryRefuses(int systemError) { return systemError == EACCES || systemError == EPERM; }

// The new file gets the old one's permission bits and, where the user may give them, its owner.
void takeOverAttributes(int descriptor, const struct stat& old) {
  ::fchmod(descriptor, old.st_mode & 07777);
  if (::fchown(descriptor, old.st_uid, old.st_gid) != 0) ::fchmod(descriptor, old.st_mode & 0777);
}

}  // namespace

constexpr std::string_view TEMPORARY_PREFIX = ".mirto-save-";
constexpr const char* READ_ONLY_FOLDER = "the folder is read-only";

std::string temporaryName() {
  static unsigned long long counter = 0;
  unsigned long long seed =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (++counter * 0x9E3779B97F4A7C15ull);
  static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = std::string(TEMPORARY_PREFIX) + std::to_string(::getpid()) + "-";
  for (int i = 0; i < 8; ++i, seed /= 62) name += LETTERS[seed % 62];
  return name;
}

namespace {

// The process that made a temporary file of that name; 0 for any other name.
pid_t makerOfTemporary(std::string_view name) {
  if (name.substr(0, TEMPORARY_PREFIX.size()) != TEMPORARY_PREFIX) return 0;
  name.remove_prefix(TEMPORARY_PREFIX.size());
  pid_t maker = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), maker);
  return error == std::errc() && end != name.data() + name.size() && *end == '-' ? maker : 0;
}

}  // namespace

// A save killed in the instant between naming its finished file and renaming it over the old
// one leaves that name behind; the next save of the same user in the folder removes it. Another
// user's are left alone: the process number may be reused, or its file may be what it keeps.
void removeLeftTemporaries(int folder) {
  int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(listed), ::closedir);
  if (!listing) {
    ::close(listed);
    return;
  }
  while (const dirent* item = ::readdir(listing.get())) {
    pid_t maker = makerOfTemporary(item->d_name);
    if (maker <= 0 || maker == ::getpid() || ::kill(maker, 0) == 0 || errno != ESRCH) continue;
    struct stat status {};
    if (::fstatat(listed, item->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        status.st_uid == ::geteuid()) {
      ::unlinkat(listed, item->d_name, 0);
    }
  }
}

int createNamedTemporary(int folder, std::string& name) {
  constexpr int ATTEMPTS = 100;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    name = temporaryName();
    // Noted before it exists, so that no moment leaves it unknown to the signal handlers.
    notePendingTemporary(folder, name);
    int descriptor = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) return descriptor;
    int systemError = errno;
    forgetPendingTemporary();
    errno = systemError;
    if (systemError != EEXIST) break;
  }
  name.clear();
  return -1;
}

void notePendingTemporary(int folder, const std::string& name) {
  pendingTemporarySet = 0;
  std::size_t length = std::min(name.size(), sizeof pendingTemporary - 1);
  std::memcpy(pendingTemporary, name.data(), length);
  pendingTemporary[length] = '\0';
  pendingFolder = folder;
  pendingTemporarySet = 1;
  registerSignalCleanUp(removeUnfinishedSave);
}

void forgetPendingTemporary() { pendingTemporarySet = 0; }

void openDiskForOutput(OpenFile& file, std::string_view name, Place where, NameMatch match) {
  Location target = locate(name, where, match);
  if (target.exists) {
    checkReplaceable(target, where);
    if (!S_ISREG(target.status.st_mode)) {
      // A device or FIFO under a path name cannot be replaced: it is written directly.
      file.descriptor = openEntry(target, O_WRONLY | O_TRUNC, where);
      file.mayBlock = true;
      return;
    }
  }
  removeLeftTemporaries(target.folder.get());
  mode_t mode = target.exists ? (target.status.st_mode & 0777) : newFileMode();
  int descriptor = ::openat(target.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (descriptor >= 0) {
    file.anonymous = true;
  } else if (lacksAnonymousFiles(errno)) {
    descriptor = createNamedTemporary(target.folder.get(), file.temporaryEntry);
  }
  // A file is only ever replaced whole, by a new one renamed over it: a folder that takes no
  // new entry leaves its files as they are, however writable they are themselves.
  if (descriptor < 0 && directoryRefuses(errno)) raiseError(ErrorNumber::AccessDenied, where, READ_ONLY_FOLDER);
  if (descriptor < 0) raiseSystemError(errno, where);
  file.descriptor = descriptor;
  file.folder = target.folder.release();
  file.targetEntry = target.entry;
  file.targetExists = target.exists;
  if (target.exists) {
    takeOverAttributes(descriptor, target.status);
  } else {
    ::fchmod(descriptor, mode);
  }
}

namespace {

void takeInputStatus(OpenFile& file, const struct stat& status) {
  file.mayBlock = !S_ISREG(status.st_mode);
  if (!file.mayBlock) file.sizeAtOpen = static_cast<std::uint64_t>(status.st_size);
}

// The plain name of an entry of the current folder, opened as it stands. What it is, is asked of
// the open file itself, and only once its first read, which cannot wait, has not told it: a
// small regular file is then read whole with the open, and a folder refuses that read.
bool openedInCurrentFolder(OpenFile& file, std::string_view name, Place where,
                           std::unique_ptr<char[]>& spareReadAhead) {
  file.descriptor = openInCurrentFolder(name, O_RDONLY);
  if (file.descriptor < 0) return false;
  if (!readAheadAtOpen(file, spareReadAhead)) takeStatusOfInput(file, where);
  return true;
}

}  // namespace

void takeStatusOfInput(OpenFile& file, Place where) {
  struct stat status {};
  if (::fstat(file.descriptor, &status) != 0) raiseSystemError(errno, where);
  if (S_ISDIR(status.st_mode)) raiseError(ErrorNumber::AccessDenied, where, IS_A_FOLDER);
  // A regular file ignores O_NONBLOCK; anything else reads as usual without it.
  if (!S_ISREG(status.st_mode)) ::fcntl(file.descriptor, F_SETFL, ::fcntl(file.descriptor, F_GETFL) & ~O_NONBLOCK);
  takeInputStatus(file, status);
}

void openDiskForInput(OpenFile& file, std::string_view name, Place where, NameMatch match,
                      std::unique_ptr<char[]>& spareReadAhead) {
  if (openedInCurrentFolder(file, name, where, spareReadAhead)) return;
  Location source = locate(name, where, match);
  if (!source.exists) raiseError(ErrorNumber::FileNotFound, where);
  if (S_ISDIR(source.status.st_mode)) raiseError(ErrorNumber::AccessDenied, where, IS_A_FOLDER);
  file.descriptor = openEntry(source, O_RDONLY, where);
  takeInputStatus(file, source.status);
}

void openDevice(OpenFile& file, const std::string& serialPath, Place where) {
  bool keyboard = file.device == FileDevice::Keyboard;
  bool outputOnly = file.device == FileDevice::Screen || file.device == FileDevice::Printer;
  if ((file.output && keyboard) || (!file.output && outputOnly)) raiseError(ErrorNumber::AccessDenied, where);
  if (file.device == FileDevice::Serial) {
    file.descriptor = openSerialPort(serialPath, file.output ? O_WRONLY : O_RDONLY, where);
    file.mayBlock = true;
  }
}

}  // namespace file_parts

using namespace file_parts;

void removeUnfinishedSave() noexcept {
  if (!pendingTemporarySet) return;
  pendingTemporarySet = 0;
  ::unlinkat(pendingFolder, pendingTemporary, 0);
}

OpenFile::~OpenFile() {
  if (descriptor >= 0) ::close(descriptor);
  if (!temporaryEntry.empty()) {
    ::unlinkat(folder, temporaryEntry.c_str(), 0);
    forgetPendingTemporary();
  }
  if (folder >= 0) ::close(folder);
}

namespace {

NameMatch nameMatchOf(const Console& console) {
  return console.names == FileNames::OnDisk ? NameMatch::Exact : NameMatch::IgnoringCase;
}

}  // namespace

void openFile(Console& console, std::string_view name, std::string_view mode, Place where) {
  if (console.file) raiseError(ErrorNumber::FileAlreadyOpen, where);
  console.lateCloseError = 0;
  auto file = std::make_unique<OpenFile>();
  file->output = equalIgnoringCase(mode, "O");
  if (!file->output && !equalIgnoringCase(mode, "I")) raiseError(ErrorNumber::BadFileName, where);
  std::string serialPath;
  file->device = deviceOfName(name, &serialPath);
  if (file->device != FileDevice::Disk) {
    openDevice(*file, serialPath, where);
  } else {
    std::string diskName = console.names == FileNames::OnDisk ? std::string(name) : diskFileName(name, where);
    checkFileName(diskName, where);
    if (file->output) {
      openDiskForOutput(*file, diskName, where, nameMatchOf(console));
    } else {
      openDiskForInput(*file, diskName, where, nameMatchOf(console), console.spareReadAhead);
    }
  }
  console.file = std::move(file);
}

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> identityOf(const Console& console, std::string_view name, Place where) {
  if (name.empty() || deviceOfName(name) != FileDevice::Disk) return std::nullopt;
  try {
    std::string diskName = console.names == FileNames::OnDisk ? std::string(name) : diskFileName(name, where);
    Location at = locate(diskName, where, nameMatchOf(console));
    if (!at.exists) return std::nullopt;
    return FileIdentity{at.status.st_dev, at.status.st_ino};
  } catch (const FatalError&) {
    return std::nullopt;
  }
}

}  // namespace

void refuseOutputThatIsAnInput(const Console& console, std::string_view output, const std::vector<std::string>& inputs,
                               Place where) {
  std::optional<FileIdentity> written = identityOf(console, output, where);
  if (!written) return;
  for (const std::string& input : inputs) {
    if (identityOf(console, input, where) == written) {
      raiseError(ErrorNumber::AccessDenied, where, "is the input " + input + " itself");
    }
  }
}

void openStandardInput(Console& console, Place where) {
  if (console.file) raiseError(ErrorNumber::FileAlreadyOpen, where);
  console.lateCloseError = 0;
  auto file = std::make_unique<OpenFile>();
  file->descriptor = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (file->descriptor < 0) raiseSystemError(errno, where);
  file->mayBlock = true;
  console.file = std::move(file);
}

void openMemoryFile(Console& console, std::string& sink, Place where) {
  if (console.file) raiseError(ErrorNumber::FileAlreadyOpen, where);
  auto file = std::make_unique<OpenFile>();
  file->output = true;
  file->device = FileDevice::Memory;
  file->sink = &sink;
  console.file = std::move(file);
}

}  // namespace mirto
