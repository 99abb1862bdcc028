// Listing: the names of a directory that match a wildcard pattern, and the free space.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

// The name's first eight bytes, the first the highest: it settles most comparisons of the
// sort without looking at the names.
std::uint64_t sortKeyOf(std::string_view name) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) key = (key << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0);
  return key;
}

// In byte order of the names. The sort moves small pairs of key and place, not the entries.
std::vector<ListedEntry> sortedByName(std::vector<ListedEntry> entries) {
  std::vector<std::pair<std::uint64_t, std::size_t>> order;
  order.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) order.emplace_back(sortKeyOf(entries[i].name), i);
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return entries[a.second].name < entries[b.second].name;
  });
  std::vector<ListedEntry> sorted;
  sorted.reserve(entries.size());
  for (const auto& [key, place] : order) sorted.push_back(std::move(entries[place]));
  return sorted;
}

// The directory entry's own type says enough, except on file systems that leave it unknown
// and for links, which are listed as what they name.
bool isDirectoryEntry(DIR* directory, const dirent& item) {
  if (item.d_type != DT_UNKNOWN && item.d_type != DT_LNK) return item.d_type == DT_DIR;
  struct stat status {};
  return ::fstatat(::dirfd(directory), item.d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

std::vector<ListedEntry> matchingEntries(int folder, std::string_view pattern, Place where) {
  int listed = ::dup(folder);
  std::unique_ptr<DIR, int (*)(DIR*)> directory(listed < 0 ? nullptr : ::fdopendir(listed), ::closedir);
  if (!directory) {
    int systemError = errno;
    if (listed >= 0) ::close(listed);
    raiseSystemError(systemError, where);
  }
  std::vector<ListedEntry> entries;
  while (const dirent* item = ::readdir(directory.get())) {
    std::string_view diskName = item->d_name;
    if (diskName == "." || diskName == "..") continue;
    std::string name = programFileName(diskName);
    if (!nameMatches(pattern, name)) continue;
    entries.push_back({std::move(name), isDirectoryEntry(directory.get(), *item)});
  }
  return sortedByName(std::move(entries));
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

std::size_t slotWidthFor(std::size_t textWidth) {
  return (textWidth + LISTING_SLOT_WIDTH - 1) / LISTING_SLOT_WIDTH * LISTING_SLOT_WIDTH;
}

// «NAME    .DAT      » or «SUBDIR  .   <DIR> »: 18 columns, or as many 18-column slots as a
// longer name needs.
std::string listingSlot(const ListedEntry& entry) {
  NameParts parts = nameParts(entry.name);
  std::string extension(1, parts.hasDot ? '.' : ' ');
  extension = padded(extension.append(parts.extension), 4);
  std::string text = padded(std::string(parts.base), 8) + extension + (entry.directory ? "<DIR> " : "      ");
  std::size_t width = slotWidthFor(text.size());
  return padded(std::move(text), width);
}

// The width of listingSlot(entry), without making it.
std::size_t listingSlotWidth(const ListedEntry& entry) {
  NameParts parts = nameParts(entry.name);
  std::size_t extension = parts.hasDot ? std::max<std::size_t>(parts.extension.size() + 1, 4) : 4;
  return slotWidthFor(std::max<std::size_t>(parts.base.size(), 8) + extension + 6);
}

// Where the listing has got to: line ends made since it started, and the column (0-based).
struct ListingCursor {
  long line = 0;
  long column = 0;
};

// Places a slot as printSlot prints it: on the next row when it would reach the end of this
// one, a slot wider than the screen over as many rows as it needs. Gives the line of its last
// character.
long placeSlot(ListingCursor& at, std::size_t width) {
  const long size = static_cast<long>(width);
  if (at.column > 0 && at.column + size >= SCREEN_COLUMNS) {
    ++at.line;
    at.column = 0;
  }
  long last = at.line + (at.column + size - 1) / SCREEN_COLUMNS;
  long end = at.column + size;
  at.line += end / SCREEN_COLUMNS;
  at.column = end % SCREEN_COLUMNS;
  return last;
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

// The slots, then the line end and the free-space line. A long listing scrolls most of its
// rows away: a slot whose rows scroll away before the listing ends is not written, only the
// line ends it makes, so that the screen and its scrolling come out the same.
void printListing(Console& console, const std::vector<ListedEntry>& entries, const std::string& freeSpace) {
  endLine(console);
  ListingCursor end;
  for (const ListedEntry& entry : entries) placeSlot(end, listingSlotWidth(entry));
  const long lastLine = end.line + 2;  // the line end after the slots, the free-space line's
  const long lastRow = std::min<long>(SCREEN_ROWS - 1, console.screen.row + lastLine);
  const long firstShownLine = lastLine - lastRow + 1;

  ListingCursor at;
  for (const ListedEntry& entry : entries) {
    ListingCursor before = at;
    if (placeSlot(at, listingSlotWidth(entry)) >= firstShownLine) {
      printSlot(console, listingSlot(entry));
      continue;
    }
    for (long line = before.line; line < at.line; ++line) endLine(console);
    console.screen.column = static_cast<int>(at.column) + 1;
  }
  endLine(console);
  printText(console, freeSpace + "Bytes free");
  endLine(console);
}

std::string freeSpaceText(int folder, Place where) {
  struct statvfs volume {};
  if (::fstatvfs(folder, &volume) != 0) raiseSystemError(errno, where);
  unsigned long long bytes = static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize;
  // The number format of a whole number: every digit, between the sign position and a blank.
  std::string text(1, ' ');
  return text.append(std::to_string(bytes)).append(1, ' ');
}

// The directory part of a pattern as the file system spells it, each part matched ignoring
// case like any name.
Descriptor listedFolder(const SplitName& split, Place where) {
  return openFolderNamed(split.prefix.empty() ? std::string(".") : diskFileName(split.directory, where), where);
}

}  // namespace

void listFiles(Console& console, std::string_view pattern, Place where) {
  std::string wanted(pattern);
  std::size_t end = wanted.find_last_not_of(' ');
  wanted.resize(end == std::string::npos ? 0 : end + 1);
  if (!wanted.empty() && (wanted.back() == ':' || wanted.back() == '\\')) wanted += "*.*";
  SplitName split = splitName(wanted);
  Descriptor folder = listedFolder(split, where);
  std::vector<ListedEntry> entries = matchingEntries(folder.get(), split.entry, where);
  if (entries.empty()) raiseError(ErrorNumber::FileNotFound, where);
  std::string freeSpace = freeSpaceText(folder.get(), where);
  printListing(console, entries, freeSpace);
}

}  // namespace mirto
