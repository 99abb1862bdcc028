// Names: how a typed name reaches its entry of the file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "console/cp437.h"
#include "console/storage/files_internal.h"

namespace mirto {

namespace file_parts {

char lowerCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerCase(x) == lowerCase(y); });
}

SplitName splitName(std::string_view name) {
  std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {".", "", std::string(name)};
  std::string prefix(name.substr(0, slash + 1));
  return {slash == 0 ? "/" : prefix, prefix, std::string(name.substr(slash + 1))};
}

void checkFileName(std::string_view name, Place where) {
  const std::string_view entry = name.substr(name.rfind('/') + 1);  // npos + 1: the whole name
  if (name.empty() || name.find('\0') != std::string_view::npos || entry.empty() || entry == "." || entry == ".." ||
      name.size() >= PATH_MAX) {
    raiseError(ErrorNumber::BadFileName, where);
  }
}

[[noreturn]] void raiseSystemError(int systemError, Place where) { raiseError(fileErrorNumber(systemError), where); }

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = other.release();
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

namespace {

using Directory = std::unique_ptr<DIR, int (*)(DIR*)>;

constexpr int MAX_LINKS = 40;
constexpr const char* LINK_OF_ANOTHER_USER = "link owned by another user";

// A folder as a path descriptor: enough to look names up in it and to make, rename and remove
// entries relative to it, without the right to read it.
Descriptor openFolder(int base, const char* name, Place where) {
  int folder = ::openat(base, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) raiseSystemError(errno, where);
  return Descriptor(folder);
}

struct stat statusOf(int folder, Place where) {
  struct stat status {};
  if (::fstat(folder, &status) != 0) raiseSystemError(errno, where);
  return status;
}

// A folder such as /tmp: everyone may add entries, only their owners may remove them.
bool isSharedSticky(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// In a shared sticky folder, entries of users other than the user and the folder's owner are
// theirs: someone else may have put them there for the user to stumble on.
bool belongsToAnotherUser(const struct stat& folder, const struct stat& entry) {
  return isSharedSticky(folder) && entry.st_uid != ::geteuid() && entry.st_uid != folder.st_uid;
}

// The entry of `folder` that equals `wanted` ignoring case, the first in byte order should
// there be several; empty when there is none.
std::string entryIgnoringCase(int folder, const struct stat& folderStatus, std::string_view wanted, Place where) {
  int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) raiseSystemError(errno, where);
  Directory listing(::fdopendir(listed), ::closedir);
  if (!listing) {
    int systemError = errno;
    ::close(listed);
    raiseSystemError(systemError, where);
  }
  std::string match;
  while (const dirent* item = ::readdir(listing.get())) {
    std::string_view candidate = item->d_name;
    if (!equalIgnoringCase(candidate, wanted) || (!match.empty() && candidate >= match)) continue;
    struct stat status {};
    if (isSharedSticky(folderStatus) && (::fstatat(folder, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                                         belongsToAnotherUser(folderStatus, status))) {
      continue;
    }
    match = candidate;
  }
  return match;
}

struct NamePart {
  std::string text;
  bool fromLink = false;  // a link names its target exactly: no match ignoring case
};

void prependParts(std::deque<NamePart>& parts, std::string_view name, bool fromLink) {
  std::vector<NamePart> found;
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = std::min(name.find('/', start), name.size());
    if (end > start) found.push_back({std::string(name.substr(start, end - start)), fromLink});
    start = end + 1;
  }
  parts.insert(parts.begin(), found.begin(), found.end());
}

std::string linkTarget(int folder, const std::string& entry, Place where) {
  std::array<char, PATH_MAX> target{};
  ssize_t length = ::readlinkat(folder, entry.c_str(), target.data(), target.size() - 1);
  if (length < 0) raiseSystemError(errno, where);
  if (length == 0) raiseSystemError(ENOENT, where);
  return std::string(target.data(), static_cast<std::size_t>(length));
}

// Part by part, relative to the descriptor of the folder reached so far, so that nothing
// renamed or linked meanwhile on the way can lead the name somewhere else. The entry is empty
// where the name ends at a folder itself ("/", "..", a link to "/").
Location walkTo(std::string_view name, Place where, NameMatch match) {
  Location at;
  at.folder = openFolder(AT_FDCWD, name.front() == '/' ? "/" : ".", where);
  std::deque<NamePart> parts;
  prependParts(parts, name, false);
  int links = 0;
  while (!parts.empty()) {
    NamePart part = std::move(parts.front());
    parts.pop_front();
    at.entry.clear();
    if (part.text == ".") continue;
    if (part.text == "..") {
      at.folder = openFolder(at.folder.get(), "..", where);
      continue;
    }
    const struct stat folder = statusOf(at.folder.get(), where);
    at.entry = part.text;
    at.exists = ::fstatat(at.folder.get(), at.entry.c_str(), &at.status, AT_SYMLINK_NOFOLLOW) == 0;
    if (!at.exists && errno != ENOENT) raiseSystemError(errno, where);
    if (!at.exists && !part.fromLink && match == NameMatch::IgnoringCase) {
      std::string found = entryIgnoringCase(at.folder.get(), folder, part.text, where);
      if (!found.empty()) {
        at.entry = found;
        at.exists = ::fstatat(at.folder.get(), at.entry.c_str(), &at.status, AT_SYMLINK_NOFOLLOW) == 0;
      }
    }
    if (at.exists && S_ISLNK(at.status.st_mode)) {
      if (belongsToAnotherUser(folder, at.status)) raiseError(ErrorNumber::AccessDenied, where, LINK_OF_ANOTHER_USER);
      if (++links > MAX_LINKS) raiseSystemError(ELOOP, where);
      std::string target = linkTarget(at.folder.get(), at.entry, where);
      at.entry.clear();
      if (target.front() == '/') at.folder = openFolder(AT_FDCWD, "/", where);
      prependParts(parts, target, true);
      continue;
    }
    if (parts.empty()) return at;
    if (!at.exists) raiseSystemError(ENOENT, where);
    if (!S_ISDIR(at.status.st_mode)) raiseSystemError(ENOTDIR, where);
    at.folder = openFolder(at.folder.get(), at.entry.c_str(), where);
  }
  return at;
}

}  // namespace

Location locate(std::string_view name, Place where, NameMatch match) {
  Location at = walkTo(name, where, match);
  if (at.entry.empty()) raiseError(ErrorNumber::AccessDenied, where, IS_A_FOLDER);
  return at;
}

Descriptor openFolderNamed(std::string_view name, Place where) {
  Location at = walkTo(name, where, NameMatch::IgnoringCase);
  if (at.entry.empty()) at.entry = ".";
  else if (!at.exists) raiseSystemError(ENOENT, where);
  else if (!S_ISDIR(at.status.st_mode)) raiseSystemError(ENOTDIR, where);
  int folder = ::openat(at.folder.get(), at.entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) raiseSystemError(errno, where);
  return Descriptor(folder);
}

// A file without any write permission bit is refused even to the superuser, who could write
// it anyway.
void checkReplaceable(const Location& target, Place where) {
  if (S_ISDIR(target.status.st_mode)) raiseError(ErrorNumber::AccessDenied, where, IS_A_FOLDER);
  if (::faccessat(target.folder.get(), target.entry.c_str(), W_OK, AT_EACCESS) != 0) raiseSystemError(errno, where);
  if ((target.status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) raiseError(ErrorNumber::AccessDenied, where);
}

// Not blocking on open, so that a FIFO or a serial line without carrier cannot hang it; reads
// and writes block as usual.
int openEntry(const Location& target, int flags, Place where) {
  int descriptor;
  do {
    descriptor =
        ::openat(target.folder.get(), target.entry.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) raiseSystemError(errno, where);
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

int openInCurrentFolder(std::string_view name, int flags) {
  if (name.find('/') != std::string_view::npos) return -1;
  const std::string entry(name);
  int descriptor;
  do {
    descriptor = ::openat(AT_FDCWD, entry.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace file_parts

// ---------------------------------------------------------------------------------------------
// The locale's encoding on disk

namespace {

using namespace file_parts;

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

constexpr char UNSPELLABLE = '?';

std::string withoutTrailingBlanks(std::string_view name) {
  std::size_t end = name.find_last_not_of(' ');
  return std::string(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// A name read from disk, control codes and all: the screens show those as the PC's glyphs.
std::string cp437OfUtf8Name(std::string_view diskName) {
  std::string name;
  for (std::size_t at = 0; at < diskName.size();) {
    const std::optional<char32_t> character = nextUtf8(diskName, at);
    const std::uint8_t code = !character          ? 0
                              : *character < 0x80 ? static_cast<std::uint8_t>(*character)
                                                  : unicodeToCp437(*character);
    name += code != 0 ? static_cast<char>(code) : UNSPELLABLE;
  }
  return name;
}

}  // namespace

std::string diskFileName(std::string_view typedName, Place where) {
  std::string name = withoutTrailingBlanks(typedName);
  if (isAscii(name)) return name;
  const std::string codeset = localeCodeset();
  if (isPlainBytes(codeset)) return name;
  if (codeset == "UTF-8") return cp437ToUtf8(name);
  std::optional<std::string> disk = convertEncoding(name, codeset, "CP437");
  if (!disk) raiseSystemError(EILSEQ, where);
  return *disk;
}

std::string programFileName(std::string_view diskName) {
  if (isAscii(diskName)) return std::string(diskName);
  const std::string codeset = localeCodeset();
  if (isPlainBytes(codeset)) return std::string(diskName);
  if (codeset == "UTF-8") return cp437OfUtf8Name(diskName);
  if (std::optional<std::string> name = convertEncoding(diskName, "CP437", codeset)) return *name;
  std::string name;
  for (char c : diskName) name += static_cast<unsigned char>(c) < 0x80 ? c : UNSPELLABLE;
  return name;
}

// ---------------------------------------------------------------------------------------------
// Devices

namespace {

struct DeviceName {
  std::string_view name;
  FileDevice device;
  const char* serialPath;
};

constexpr std::array<DeviceName, 8> DEVICE_NAMES{{
    {"KYBD:", FileDevice::Keyboard, nullptr},
    {"SCRN:", FileDevice::Screen, nullptr},
    {"NULL:", FileDevice::Null, nullptr},
    {"LPT1:", FileDevice::Printer, nullptr},
    {"LPT2:", FileDevice::Printer, nullptr},
    {"LPT3:", FileDevice::Printer, nullptr},
    {"COM1:", FileDevice::Serial, "/dev/ttyS0"},
    {"COM2:", FileDevice::Serial, "/dev/ttyS1"},
}};

}  // namespace

// Every device's name is four letters and a colon: any other name is looked up no further.
constexpr bool isDeviceNameShape(std::string_view name) { return name.size() >= 5 && name[4] == ':'; }
static_assert(std::all_of(DEVICE_NAMES.begin(), DEVICE_NAMES.end(), [](const DeviceName& device) {
  return device.name.size() == 5 && isDeviceNameShape(device.name);
}));

FileDevice deviceOfName(std::string_view name, std::string* serialPath) {
  if (!isDeviceNameShape(name)) return FileDevice::Disk;
  for (const DeviceName& device : DEVICE_NAMES) {
    if (equalIgnoringCase(name.substr(0, device.name.size()), device.name)) {
      if (serialPath && device.serialPath) *serialPath = device.serialPath;
      return device.device;
    }
  }
  return FileDevice::Disk;
}

}  // namespace mirto
