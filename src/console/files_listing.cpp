// Listing: the names of a directory that match a wildcard pattern, and the free space.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "console/files_internal.h"

namespace mirto {

namespace {

using namespace file_parts;

constexpr int LISTING_SLOT_WIDTH = 18;

// A DOS wildcard: "*" any run of characters, "?" any one, letters in either case.
bool wildcardMatches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, starAt = std::string_view::npos, textAtStar = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lowerCase(pattern[p]) == lowerCase(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      textAtStar = t;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      t = ++textAtStar;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct NameParts {
  std::string_view base;
  std::string_view extension;
  bool hasDot = false;
};

NameParts nameParts(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}, false};
  return {name.substr(0, dot), name.substr(dot + 1), true};
}

// A pattern with a dot matches the name and the extension each on its own ("*.*" matches
// names without an extension too); one without a dot matches the whole name.
bool nameMatches(std::string_view pattern, std::string_view name) {
  NameParts wanted = nameParts(pattern);
  if (!wanted.hasDot) return wildcardMatches(pattern, name);
  NameParts parts = nameParts(name);
  return wildcardMatches(wanted.base, parts.base) && wildcardMatches(wanted.extension, parts.extension);
}

struct ListedEntry {
  std::string name;  // CP437
  bool directory = false;
};

// The directory entry's own type says enough, except on file systems that leave it unknown
// and for links, which are listed as what they name.
bool isDirectoryEntry(DIR* directory, const dirent& item) {
  if (item.d_type != DT_UNKNOWN && item.d_type != DT_LNK) return item.d_type == DT_DIR;
  struct stat status {};
  return ::fstatat(::dirfd(directory), item.d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

std::vector<ListedEntry> matchingEntries(const std::string& directoryPath, std::string_view pattern, Place where) {
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(directoryPath.c_str()), ::closedir);
  if (!directory) raiseSystemError(errno, where);
  std::vector<ListedEntry> entries;
  while (const dirent* item = ::readdir(directory.get())) {
    std::string_view diskName = item->d_name;
    if (diskName == "." || diskName == "..") continue;
    std::string name = programFileName(diskName);
    if (!nameMatches(pattern, name)) continue;
    entries.push_back({std::move(name), isDirectoryEntry(directory.get(), *item)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
  return entries;
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// «NAME    .DAT      » or «SUBDIR  .   <DIR> »: 18 columns, or as many 18-column slots as a
// longer name needs.
std::string listingSlot(const ListedEntry& entry) {
  NameParts parts = nameParts(entry.name);
  std::string extension(1, parts.hasDot ? '.' : ' ');
  extension = padded(extension.append(parts.extension), 4);
  std::string text = padded(std::string(parts.base), 8) + extension + (entry.directory ? "<DIR> " : "      ");
  std::size_t slots = (text.size() + LISTING_SLOT_WIDTH - 1) / LISTING_SLOT_WIDTH;
  return padded(std::move(text), slots * LISTING_SLOT_WIDTH);
}

void printSlot(Console& console, std::string_view slot) {
  int column = console.screen.column - 1;
  if (column > 0 && column + static_cast<int>(slot.size()) >= SCREEN_COLUMNS) endLine(console);
  // A slot wider than the screen goes out a row at a time, so that it is not pushed down a row.
  while (!slot.empty()) {
    std::size_t room = static_cast<std::size_t>(SCREEN_COLUMNS - (console.screen.column - 1));
    printText(console, slot.substr(0, room));
    slot.remove_prefix(std::min(room, slot.size()));
  }
}

std::string freeSpaceText(const std::string& directory, Place where) {
  struct statvfs volume {};
  if (::statvfs(directory.c_str(), &volume) != 0) raiseSystemError(errno, where);
  unsigned long long bytes = static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize;
  // The number format of a whole number: every digit, between the sign position and a blank.
  std::string text(1, ' ');
  return text.append(std::to_string(bytes)).append(1, ' ');
}

// The directory part of a pattern as the file system spells it, each part matched ignoring
// case like any name.
std::string listedDirectory(const SplitName& split, Place where) {
  if (split.prefix.empty()) return split.directory;
  std::string disk = diskFileName(split.directory, where);
  return resolveName(disk, where).path;
}

}  // namespace

void listFiles(Console& console, std::string_view pattern, Place where) {
  std::string wanted(pattern);
  std::size_t end = wanted.find_last_not_of(' ');
  wanted.resize(end == std::string::npos ? 0 : end + 1);
  if (!wanted.empty() && (wanted.back() == ':' || wanted.back() == '\\')) wanted += "*.*";
  SplitName split = splitName(wanted);
  std::string directory = listedDirectory(split, where);
  std::vector<ListedEntry> entries = matchingEntries(directory, split.entry, where);
  if (entries.empty()) raiseError(ErrorNumber::FileNotFound, where);
  std::string freeSpace = freeSpaceText(directory, where);
  endLine(console);
  for (const ListedEntry& entry : entries) printSlot(console, listingSlot(entry));
  endLine(console);
  printText(console, freeSpace + "Bytes free");
  endLine(console);
}

}  // namespace mirto
