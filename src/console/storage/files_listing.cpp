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

#include "console/storage/files_internal.h"

namespace mirto {

namespace {

using namespace file_parts;

constexpr int LISTING_SLOT_WIDTH = 18;

// The case the names are matched in: ASCII letters either way, as the file services match
// names; inline here, for a listing looks at every name of a folder.
inline char foldedCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A DOS wildcard: "*" any run of characters, "?" any one, letters in either case.
bool wildcardMatches(std::string_view pattern, std::string_view text) {
  if (pattern == "*") return true;
  std::size_t p = 0, t = 0, starAt = std::string_view::npos, textAtStar = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || foldedCase(pattern[p]) == foldedCase(text[t]))) {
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
// names without an extension too); one without a dot matches the whole name. Split once for
// all the names of the folder.
class NamePattern {
 public:
  explicit NamePattern(std::string_view pattern) : whole_(pattern), parts_(nameParts(pattern)) {}
  // `parts` receives the name's parts, for the slot's width.
  bool matches(std::string_view name, NameParts& parts) const {
    parts = nameParts(name);
    if (!parts_.hasDot) return wildcardMatches(whole_, name);
    return wildcardMatches(parts_.extension, parts.extension) && wildcardMatches(parts_.base, parts.base);
  }

 private:
  std::string_view whole_;
  NameParts parts_;
};

std::size_t slotWidthFor(std::size_t textWidth) {
  return (textWidth + LISTING_SLOT_WIDTH - 1) / LISTING_SLOT_WIDTH * LISTING_SLOT_WIDTH;
}

// The width of the name's slot (listingSlot), without making it.
std::size_t listingSlotWidth(const NameParts& parts) {
  std::size_t extension = parts.hasDot ? std::max<std::size_t>(parts.extension.size() + 1, 4) : 4;
  return slotWidthFor(std::max<std::size_t>(parts.base.size(), 8) + extension + 6);
}

// The name's first eight bytes, the first the highest: it settles most comparisons of the
// sort without looking at the names.
std::uint64_t sortKeyOf(std::string_view name) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) key = (key << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0);
  return key;
}

// The matching entries of a folder: their CP437 names one after another in one string, each
// entry a small record of where its name is and how wide its slot, so that collecting and
// sorting a folder of many names moves little and allocates a few times only.
class Listing {
 public:
  struct Entry {
    std::uint64_t key;
    std::uint32_t offset;
    std::uint8_t length;  // a directory entry's name has at most 255 bytes
    bool directory;
    std::uint16_t width;
  };

  void add(std::string_view name, const NameParts& parts, bool directory) {
    const auto width = static_cast<std::uint16_t>(listingSlotWidth(parts));
    sameWidths_ = sameWidths_ && (entries_.empty() || width == entries_.front().width);
    entries_.push_back({sortKeyOf(name), static_cast<std::uint32_t>(names_.size()),
                        static_cast<std::uint8_t>(name.size()), directory, width});
    names_.append(name);
  }
  std::string_view name(const Entry& entry) const { return {names_.data() + entry.offset, entry.length}; }
  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  // Whether every slot is as wide: then where a slot lands does not depend on the order.
  bool sameWidths() const { return sameWidths_; }

  // In byte order of the names from entry `first` on, the entries before it all ordered
  // before them but among themselves in any order.
  void sortFrom(std::size_t first) {
    const auto before = [this](const Entry& a, const Entry& b) {
      if (a.key != b.key) return a.key < b.key;
      return name(a) < name(b);
    };
    const auto from = entries_.begin() + static_cast<std::ptrdiff_t>(first);
    if (first > 0) std::nth_element(entries_.begin(), from, entries_.end(), before);
    std::sort(from, entries_.end(), before);
  }

 private:
  std::string names_;
  std::vector<Entry> entries_;
  bool sameWidths_ = true;
};

// The directory entry's own type says enough, except on file systems that leave it unknown
// and for links, which are listed as what they name.
bool isDirectoryEntry(DIR* directory, const dirent& item) {
  if (item.d_type != DT_UNKNOWN && item.d_type != DT_LNK) return item.d_type == DT_DIR;
  struct stat status {};
  return ::fstatat(::dirfd(directory), item.d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

bool isAsciiName(std::string_view name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

Listing matchingEntries(int folder, std::string_view pattern, Place where) {
  int listed = ::dup(folder);
  std::unique_ptr<DIR, int (*)(DIR*)> directory(listed < 0 ? nullptr : ::fdopendir(listed), ::closedir);
  if (!directory) {
    int systemError = errno;
    if (listed >= 0) ::close(listed);
    raiseSystemError(systemError, where);
  }
  const NamePattern wanted(pattern);
  Listing listing;
  std::string converted;
  NameParts parts;
  while (const dirent* item = ::readdir(directory.get())) {
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    // An ASCII name is spelled the same in CP437 and on disk.
    if (!isAsciiName(name)) name = converted = programFileName(name);
    if (!wanted.matches(name, parts)) continue;
    listing.add(name, parts, isDirectoryEntry(directory.get(), *item));
  }
  return listing;
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// «NAME    .DAT      » or «SUBDIR  .   <DIR> »: 18 columns, or as many 18-column slots as a
// longer name needs.
std::string listingSlot(std::string_view name, bool directory) {
  NameParts parts = nameParts(name);
  std::string extension(1, parts.hasDot ? '.' : ' ');
  extension = padded(extension.append(parts.extension), 4);
  std::string text = padded(std::string(parts.base), 8) + extension + (directory ? "<DIR> " : "      ");
  std::size_t width = slotWidthFor(text.size());
  return padded(std::move(text), width);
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

// The slots in byte order of the names, then the line end and the free-space line. A long
// listing scrolls most of its rows away: a slot whose rows scroll away before the listing ends
// is not written, only the line ends it makes, so that the screen and its scrolling come out the
// same. Where every slot is as wide, only the slots shown need their order.
void printListing(Console& console, Listing& listing, const std::string& freeSpace) {
  endLine(console);
  if (!listing.sameWidths()) listing.sortFrom(0);
  const std::vector<Listing::Entry>& entries = listing.entries();
  ListingCursor end;
  for (const Listing::Entry& entry : entries) placeSlot(end, entry.width);
  const long lastLine = end.line + 2;  // the line end after the slots, the free-space line's
  const long lastRow = std::min<long>(SCREEN_ROWS - 1, console.screen.row + lastLine);
  const long firstShownLine = lastLine - lastRow + 1;

  ListingCursor at;
  std::size_t first = 0;
  for (ListingCursor next = at; first < entries.size(); ++first, at = next) {
    if (placeSlot(next, entries[first].width) >= firstShownLine) break;
  }
  if (listing.sameWidths()) listing.sortFrom(first);
  // Beyond twice the screen's rows, more line ends leave the same blank rows and the same
  // cursor; they are counted as scrolls all the same.
  const long lineEnds = std::min<long>(at.line, 2 * SCREEN_ROWS);
  for (long line = 0; line < lineEnds; ++line) endLine(console);
  console.screen.scrolls += at.line - lineEnds;
  if (first > 0) console.screen.column = static_cast<int>(at.column) + 1;
  for (std::size_t i = first; i < entries.size(); ++i)
    printSlot(console, listingSlot(listing.name(entries[i]), entries[i].directory));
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
  Listing listing = matchingEntries(folder.get(), split.entry, where);
  if (listing.empty()) raiseError(ErrorNumber::FileNotFound, where);
  std::string freeSpace = freeSpaceText(folder.get(), where);
  printListing(console, listing, freeSpace);
}

}  // namespace mirto
