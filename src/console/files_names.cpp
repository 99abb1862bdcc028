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
#include <memory>

#include "console/cp437.h"
#include "console/files_internal.h"

namespace mirto {

namespace file_parts {

char lowerCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerCase(x) == lowerCase(y);
         });
}

SplitName splitName(std::string_view name) {
  std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {".", "", std::string(name)};
  std::string prefix(name.substr(0, slash + 1));
  return {slash == 0 ? "/" : prefix, prefix, std::string(name.substr(slash + 1))};
}

void checkFileName(std::string_view name, Place where) {
  std::string entry = splitName(name).entry;
  if (name.empty() || name.find('\0') != std::string_view::npos || entry.empty() ||
      entry == "." || entry == ".." || name.size() >= PATH_MAX) {
    raiseError(ErrorNumber::BadFileName, where);
  }
}

[[noreturn]] void raiseSystemError(int systemError, Place where) {
  raiseError(fileErrorNumber(systemError), where);
}

namespace {

using Directory = std::unique_ptr<DIR, int (*)(DIR*)>;

// The entry of `directory` that equals `wanted` ignoring case, the first in byte order should
// there be several; empty when there is none.
std::string entryIgnoringCase(const std::string& directory, std::string_view wanted, Place where) {
  Directory listing(::opendir(directory.c_str()), ::closedir);
  if (!listing) raiseSystemError(errno, where);
  std::string match;
  while (const dirent* item = ::readdir(listing.get())) {
    std::string_view candidate = item->d_name;
    if (equalIgnoringCase(candidate, wanted) && (match.empty() || candidate < match)) match = candidate;
  }
  return match;
}

bool entryExists(const std::string& path, Place where) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return true;
  if (errno != ENOENT) raiseSystemError(errno, where);
  return false;
}

}  // namespace

// Part by part: the exact part when it exists, else the entry of its directory that equals it
// ignoring case, else the part as given (which then does not exist).
ResolvedName resolveName(std::string_view name, Place where) {
  ResolvedName resolved{std::string(name)};
  if (::lstat(resolved.path.c_str(), &resolved.status) != 0) {
    if (errno != ENOENT) raiseSystemError(errno, where);
    std::string path = name.front() == '/' ? "/" : "";
    std::size_t start = 0;
    while (start < name.size()) {
      std::size_t end = std::min(name.find('/', start), name.size());
      std::string_view part = name.substr(start, end - start);
      start = end + 1;
      if (part.empty()) continue;
      std::string exact = path + std::string(part);
      if (part == "." || part == ".." || entryExists(exact, where)) {
        path = exact;
      } else {
        std::string match = entryIgnoringCase(path.empty() ? "." : path, part, where);
        path += match.empty() ? std::string(part) : match;
      }
      if (end < name.size()) path += '/';
    }
    resolved.path = path;
  }
  resolved.exists = ::stat(resolved.path.c_str(), &resolved.status) == 0;
  return resolved;
}

// A file the program replaces must be writable, and must not be marked read-only: a file
// without any write permission bit is refused even to the superuser, who could write it anyway.
void checkReplaceable(const ResolvedName& target, Place where) {
  if (S_ISDIR(target.status.st_mode)) raiseError(ErrorNumber::AccessDenied, where);
  if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    raiseSystemError(errno, where);
  }
  if ((target.status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) raiseError(ErrorNumber::AccessDenied, where);
}

// Symbolic links are written through: the link stays, the file it names is written, and
// created when the link dangles.
std::string followLinks(const std::string& path, Place where) {
  constexpr int MAX_LINKS = 40;
  std::string current = path;
  for (int links = 0; links < MAX_LINKS; ++links) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    std::array<char, PATH_MAX> target{};
    ssize_t length = ::readlink(current.c_str(), target.data(), target.size() - 1);
    if (length < 0) raiseSystemError(errno, where);
    std::string_view named(target.data(), static_cast<std::size_t>(length));
    current = named.front() == '/' ? std::string(named) : splitName(current).prefix + std::string(named);
  }
  raiseSystemError(ELOOP, where);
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
    const std::uint8_t code = !character ? 0 : *character < 0x80 ? static_cast<std::uint8_t>(*character)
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

FileDevice deviceOfName(std::string_view name, std::string* serialPath) {
  for (const DeviceName& device : DEVICE_NAMES) {
    if (equalIgnoringCase(name.substr(0, device.name.size()), device.name)) {
      if (serialPath && device.serialPath) *serialPath = device.serialPath;
      return device.device;
    }
  }
  return FileDevice::Disk;
}

}  // namespace mirto
