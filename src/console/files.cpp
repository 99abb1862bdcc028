// Files, directory listing and clock, on the POSIX file system of the current directory.
#include "console/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "console/number_format.h"
#include "console/printer.h"

namespace mirto {

namespace {

// Keeps at most one open file in console.file and does the reading, writing and closing on it; it
// also lists directories and formats the clock's date and time. openFile chooses a device or a
// disk file from the name and stores the OpenFile once opening has succeeded. The writers go
// through writeBytes, which counts the line column and gathers bytes in `pending`; the readers go
// through peekByte and takeByte over a read-ahead buffer. Output to a regular disk file goes to a
// temporary file beside the target, which closeFile syncs and renames over it. When an error is
// raised before that rename, the OpenFile destructor removes the temporary file.
constexpr std::size_t MAX_TEXT_LENGTH = 255;
constexpr std::size_t READ_AHEAD_BYTES = 64 * 1024;
constexpr std::size_t WRITE_BEHIND_BYTES = 64 * 1024;
// The sum of the parts listingSlot joins: 8 for the base name, 4 for the dot and extension, 6 for
// the directory mark.
constexpr int LISTING_SLOT_WIDTH = 18;

// Changes ASCII letters only, whatever the locale; bytes above 127 compare as they are.
char lowerCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes must be compared first, because std::equal reads as many characters of `b` as `a` has.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerCase(x) == lowerCase(y);
         });
}

// ---------------------------------------------------------------------------------------------
// Names

struct SplitName {
  std::string directory;  // for opendir: "." when the name has no directory part
  std::string prefix;     // what goes before an entry's name to reach it: "" or "dir/"
  std::string entry;
};

// Splits at the last slash, so "data/x.dat" gives "data/", "data/" and "x.dat", and "/x" gives
// "/", "/" and "x". The prefix keeps its slash, so that prefix plus entry is a usable path again.
SplitName splitName(std::string_view name) {
  std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {".", "", std::string(name)};
  std::string prefix(name.substr(0, slash + 1));
  return {slash == 0 ? "/" : prefix, prefix, std::string(name.substr(slash + 1))};
}

// Runs before the name reaches the file system: a zero byte would cut the path short in c_str(),
// and a name ending in a slash has no entry to open. Device names do not come through here.
void checkFileName(std::string_view name, Place where) {
  std::string entry = splitName(name).entry;
  if (name.empty() || name.find('\0') != std::string_view::npos || entry.empty() ||
      entry == "." || entry == ".." || name.size() >= PATH_MAX) {
    raiseError(ErrorNumber::BadFileName, where);
  }
}

// Callers pass errno directly, before another call can change it. Since this does not return,
// functions such as openSerialPort may end with it instead of a return statement.
[[noreturn]] void raiseSystemError(int systemError, Place where) {
  raiseError(fileErrorNumber(systemError), where);
}

// `status` holds real values only while `exists` is true; otherwise it may still be all zero.
struct ResolvedName {
  std::string path;
  bool exists = false;
  struct stat status {};
};

// The entry the name means: the exact name when it exists, else the entry of its directory
// that equals it ignoring case (the first in byte order, should there be several), else the
// name as given, not existing yet.
ResolvedName resolveName(std::string_view name, Place where) {
  ResolvedName resolved{std::string(name)};
  if (::stat(resolved.path.c_str(), &resolved.status) == 0) {
    resolved.exists = true;
    return resolved;
  }
  // Only a missing entry leads to the search of the directory. Other refusals, such as a directory
  // that may not be searched, are reported as they are.
  if (errno != ENOENT) raiseSystemError(errno, where);
  SplitName split = splitName(name);
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(split.directory.c_str()), ::closedir);
  if (!directory) raiseSystemError(errno, where);
  std::string match;
  while (const dirent* item = ::readdir(directory.get())) {
    std::string_view candidate = item->d_name;
    // Of "Game.dat" and "GAME.DAT", the name "game.dat" gets "GAME.DAT", since 'A' (65) sorts
    // before 'a' (97). The choice therefore does not depend on the order in which readdir gives
    // the entries.
    if (equalIgnoringCase(candidate, split.entry) && (match.empty() || candidate < match)) {
      // Copied into a string, because the next readdir may overwrite the entry the view points
      // into.
      match = candidate;
    }
  }
  if (match.empty()) return resolved;
  resolved.path = split.prefix + match;
  // The second stat fills `status` for the entry found; the first one failed and left nothing to
  // use.
  resolved.exists = ::stat(resolved.path.c_str(), &resolved.status) == 0;
  return resolved;
}

// A file the program replaces must be writable, and must not be marked read-only: a file
// without any write permission bit is refused even to the superuser, who could write it anyway.
void checkReplaceable(const ResolvedName& target, Place where) {
  if (S_ISDIR(target.status.st_mode)) raiseError(ErrorNumber::AccessDenied, where);
  // AT_EACCESS tests the effective user and group, the ones that count when a file is opened.
  if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    raiseSystemError(errno, where);
  }
  if ((target.status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) raiseError(ErrorNumber::AccessDenied, where);
}

// Symbolic links are written through: the link stays, the file it names is replaced.
std::string followLinks(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
  return real ? std::string(real.get()) : path;
}

mode_t newFileMode() {
  // The mask can only be read by setting one, so it is set to 0 and put back at once. With a mask
  // of 022, the result is 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

struct DeviceName {
  std::string_view name;
  FileDevice device;
  const char* serialPath;
};

// A name matches by its first characters, colon included. No entry is the beginning of another, so
// their order does not matter.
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

// ---------------------------------------------------------------------------------------------
// Opening

// -1 and errno when the file cannot be opened. Not blocking on open, so that a FIFO or a
// serial line without carrier cannot hang it; reads and writes block as usual.
int tryOpen(const std::string& path, int flags) {
  int descriptor;
  do {
    // O_NOCTTY keeps a serial line from becoming the program's controlling terminal. The mode 0666
    // would count only with O_CREAT, which no caller passes.
    descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor >= 0) ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

int openDescriptor(const std::string& path, int flags, Place where) {
  int descriptor = tryOpen(path, flags);
  if (descriptor < 0) raiseSystemError(errno, where);
  return descriptor;
}

// Differs from openDescriptor in the error number: ENOENT would otherwise become PathNotFound and
// EIO DiskMediaError, which say little about a port.
int openSerialPort(const std::string& path, int flags, Place where) {
  int descriptor = tryOpen(path, flags);
  if (descriptor >= 0) return descriptor;
  // A port that is missing or does not answer is a device that is not ready.
  if (errno == ENOENT || errno == ENXIO || errno == ENODEV || errno == EIO) {
    raiseError(ErrorNumber::DiskNotReady, where);
  }
  raiseSystemError(errno, where);
}

// Ends in one of two states. With `temporaryPath` set, the bytes wait in a new file until
// commitOutput renames it; with it empty, they go straight to a device or FIFO and closing is all
// that remains.
void openDiskForOutput(OpenFile& file, std::string_view name, Place where) {
  ResolvedName target = resolveName(name, where);
  target.path = followLinks(target.path);
  if (target.exists) {
    checkReplaceable(target, where);
    if (!S_ISREG(target.status.st_mode)) {
      // A device or FIFO under a path name cannot be replaced: it is written directly.
      file.descriptor = openDescriptor(target.path, O_WRONLY | O_TRUNC, where);
      return;
    }
  }
  // The temporary file lies in the target's own directory, because rename cannot move a file from
  // one file system to another.
  std::string temporary = splitName(target.path).prefix + ".mirto-save-XXXXXX";
  int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) raiseSystemError(errno, where);
  // Descriptor and paths are stored as soon as the file exists, so that the OpenFile destructor
  // can close and remove it whatever happens next.
  file.descriptor = descriptor;
  file.temporaryPath = temporary;
  file.targetPath = target.path;
  // mkostemp gives access to the owner alone, so the permissions are set here: those of the
  // replaced file, or the usual ones for a new file. If the owner cannot be kept, the set-id bits
  // are dropped as well, since they would then act for a different owner.
  if (target.exists) {
    ::fchmod(descriptor, target.status.st_mode & 07777);
    // Only the superuser may give the file back to its owner; others keep their own.
    if (::fchown(descriptor, target.status.st_uid, target.status.st_gid) != 0) {
      ::fchmod(descriptor, target.status.st_mode & 0777);
    }
  } else {
    ::fchmod(descriptor, newFileMode());
  }
}

void openDiskForInput(OpenFile& file, std::string_view name, Place where) {
  ResolvedName source = resolveName(name, where);
  // Raised here because an ENOENT passed through fileErrorNumber would say PathNotFound, which is
  // kept for a missing directory.
  if (!source.exists) raiseError(ErrorNumber::FileNotFound, where);
  if (S_ISDIR(source.status.st_mode)) raiseError(ErrorNumber::AccessDenied, where);
  file.descriptor = openDescriptor(source.path, O_RDONLY, where);
}

// The keyboard can only be read, the screen and the printers only written; the null device and the
// serial ports go both ways. Only a serial port gets a descriptor, so elsewhere `descriptor` stays
// -1 and flushPending and commitOutput leave it alone.
void openDevice(OpenFile& file, const std::string& serialPath, Place where) {
  bool keyboard = file.device == FileDevice::Keyboard;
  bool outputOnly = file.device == FileDevice::Screen || file.device == FileDevice::Printer;
  if ((file.output && keyboard) || (!file.output && outputOnly)) raiseError(ErrorNumber::AccessDenied, where);
  if (file.device == FileDevice::Serial) {
    file.descriptor = openSerialPort(serialPath, file.output ? O_WRONLY : O_RDONLY, where);
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

OpenFile& outputFile(Console& console, Place where) {
  if (!console.file || !console.file->output) raiseError(ErrorNumber::AccessDenied, where);
  return *console.file;
}

// One write may take only part of the bytes, so the loop drops what was taken and goes on with the
// rest. An interrupted call is repeated.
void writeAll(OpenFile& file, std::string_view bytes, Place where) {
  while (!bytes.empty()) {
    ssize_t written = ::write(file.descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that stops short is a full disk (or a file size limit).
      int systemError = written < 0 ? errno : ENOSPC;
      raiseSystemError(systemError, where);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Marks the file as failed before the error goes up: whoever closes it afterwards (the screen
// that catches the error, or the program's end) drops it instead of keeping a broken file.
void flushPending(OpenFile& file, Place where) {
  if (file.descriptor < 0 || file.pending.empty()) return;
  // The bytes leave `pending` before they are written, so a failed write is not tried again with
  // bytes that may partly be out already.
  std::string bytes = std::move(file.pending);
  file.pending.clear();
  try {
    writeAll(file, bytes, where);
  } catch (const FatalError&) {
    file.failed = true;
    throw;
  }
}

void writeBytes(Console& console, std::string_view bytes, Place where) {
  OpenFile& file = outputFile(console, where);
  // The column is counted for every device, even the null device, because printZone works from it.
  for (char c : bytes) {
    file.lineColumn = (c == '\r' || c == '\n') ? 0 : file.lineColumn + 1;
  }
  switch (file.device) {
    case FileDevice::Screen:
      printText(console, bytes);
      return;
    case FileDevice::Null:
      return;
    case FileDevice::Printer:
      // Nothing is sent before closing: commitOutput prints the whole text as one document, and
      // discarding the file prints nothing.
      file.pending += bytes;
      return;
    case FileDevice::Disk:
    case FileDevice::Serial:
    case FileDevice::Keyboard:
      file.pending += bytes;
      // Several small writes are joined into one system call; at 64 KiB the bytes go out, and what
      // remains is flushed by syncAndClose.
      if (file.pending.size() >= WRITE_BEHIND_BYTES) flushPending(file, where);
      return;
  }
}

void syncAndClose(OpenFile& file, Place where) {
  flushPending(file, where);
  // The data must be on disk before the rename; otherwise a crash could leave the target's name on
  // a file whose contents never arrived. Devices and FIFOs have no temporary path and are not
  // synced.
  if (!file.temporaryPath.empty() && ::fsync(file.descriptor) != 0) raiseSystemError(errno, where);
  int descriptor = file.descriptor;
  // Cleared before close, so that the destructor does not close the same number again if an error
  // is raised below.
  file.descriptor = -1;
  if (::close(descriptor) != 0 && errno != EINTR) raiseSystemError(errno, where);
}

// Makes the rename itself last through a crash. Failures are ignored, because the file is already
// complete under its name.
void syncDirectoryOf(const std::string& path) {
  int directory = ::open(splitName(path).directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;
  ::fsync(directory);
  ::close(directory);
}

void commitOutput(Console& console, OpenFile& file, Place where) {
  if (file.device == FileDevice::Printer) {
    if (!file.pending.empty()) printDocument(console, file.pending, where);
    return;
  }
  if (file.descriptor < 0) return;
  syncAndClose(file, where);
  if (file.temporaryPath.empty()) return;
  if (::rename(file.temporaryPath.c_str(), file.targetPath.c_str()) != 0) raiseSystemError(errno, where);
  // The temporary name no longer exists after the rename; clearing it keeps the destructor from
  // trying to unlink it. If the rename fails, the name is still set and the file is removed.
  file.temporaryPath.clear();
  syncDirectoryOf(file.targetPath);
}

// ---------------------------------------------------------------------------------------------
// Reading

OpenFile& inputFile(Console& console, Place where) {
  if (!console.file || console.file->output) raiseError(ErrorNumber::AccessDenied, where);
  return *console.file;
}

// Call only when the buffered bytes are used up, since both positions start again at 0. It leaves
// either at least one byte or `atEnd` set.
void fillBuffer(Console& console, OpenFile& file, Place where) {
  file.bufferStart = 0;
  file.bufferEnd = 0;
  if (file.device == FileDevice::Null) {
    file.atEnd = true;
  } else if (file.device == FileDevice::Keyboard) {
    // Just one key is read at a time, so the program does not wait for keys that the reader has
    // not asked for.
    file.buffer.assign(1, static_cast<char>(readKeyPress(console).code));
    file.bufferEnd = 1;
  } else {
    if (file.buffer.size() < READ_AHEAD_BYTES) file.buffer.resize(READ_AHEAD_BYTES);
    ssize_t got;
    do {
      got = ::read(file.descriptor, file.buffer.data(), file.buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) raiseSystemError(errno, where);
    if (got == 0) file.atEnd = true;
    file.bufferEnd = static_cast<std::size_t>(std::max<ssize_t>(got, 0));
  }
}

// The next byte without taking it, -1 at the end of the file.
int peekByte(Console& console, OpenFile& file, Place where) {
  if (file.atEnd) return -1;
  if (file.bufferStart == file.bufferEnd) fillBuffer(console, file, where);
  if (file.atEnd) return -1;
  char c = file.buffer[file.bufferStart];
  if (c == END_OF_FILE_BYTE) {
    file.atEnd = true;
    return -1;
  }
  // Without the cast, byte 255 could turn into -1 where char is signed and look like the end of
  // the file.
  return static_cast<unsigned char>(c);
}

// Valid only after peekByte has returned a byte; it does not check the buffer itself.
void takeByte(OpenFile& file) { ++file.bufferStart; }

void skipBlanks(Console& console, OpenFile& file, Place where) {
  while (peekByte(console, file, where) == ' ') takeByte(file);
}

// After a carriage return: the line feeds that belong to the line end. The keyboard gives no
// line feeds, and looking for one there would wait for the next key.
void skipLineFeeds(Console& console, OpenFile& file, Place where) {
  if (file.device == FileDevice::Keyboard) return;
  while (peekByte(console, file, where) == '\n') takeByte(file);
}

// Characters beyond 255 are dropped, but callers still take them from the file, so the next read
// starts after the whole line or item.
void keepCharacter(std::string& text, int c) {
  if (text.size() < MAX_TEXT_LENGTH) text += static_cast<char>(c);
}

// The blanks after an item, then one comma or one line end.
void finishItem(Console& console, OpenFile& file, Place where) {
  skipBlanks(console, file, where);
  int next = peekByte(console, file, where);
  if (next == ',' || next == '\n') {
    takeByte(file);
  } else if (next == '\r') {
    takeByte(file);
    skipLineFeeds(console, file, where);
  }
}

// A number ends at a blank, a comma or a line end; an unquoted text may contain blanks. An item
// with nothing before its comma or line end comes back empty, while the end of the file at this
// point is an error.
std::string readItem(Console& console, bool asText, Place where) {
  OpenFile& file = inputFile(console, where);
  skipBlanks(console, file, where);
  int c = peekByte(console, file, where);
  if (c < 0) raiseError(ErrorNumber::InputPastEnd, where);
  std::string item;
  if (asText && c == '"') {
    takeByte(file);
    // Within quotes, commas and line ends belong to the text, so "a,b" is one item. A missing
    // closing quote lets the item run to the end of the file.
    while ((c = peekByte(console, file, where)) >= 0 && c != '"') {
      takeByte(file);
      keepCharacter(item, c);
    }
    if (c == '"') takeByte(file);
  } else {
    while ((c = peekByte(console, file, where)) >= 0 && c != ',' && c != '\r' && c != '\n' &&
           (asText || c != ' ')) {
      takeByte(file);
      keepCharacter(item, c);
    }
  }
  finishItem(console, file, where);
  return item;
}

// ---------------------------------------------------------------------------------------------
// Listing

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

// Splits at the last dot, so "a.b.c" gives "a.b" and "c". The views point into the caller's name,
// which must outlive them.
NameParts nameParts(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}, false};
  return {name.substr(0, dot), name.substr(dot + 1), true};
}

// A pattern with a dot matches the name and the extension each on its own ("*.*" matches
// names without an extension too); one without a dot matches the whole name.
bool nameMatches(std::string_view pattern, std::string_view name) {
  // For "*.*" and "README", the extension pattern "*" meets an empty extension and matches. "*."
  // matches only names whose extension is empty.
  NameParts wanted = nameParts(pattern);
  if (!wanted.hasDot) return wildcardMatches(pattern, name);
  NameParts parts = nameParts(name);
  return wildcardMatches(wanted.base, parts.base) && wildcardMatches(wanted.extension, parts.extension);
}

struct ListedEntry {
  std::string name;
  bool directory = false;
};

std::vector<ListedEntry> matchingEntries(const SplitName& split, Place where) {
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(split.directory.c_str()), ::closedir);
  if (!directory) raiseSystemError(errno, where);
  std::vector<ListedEntry> entries;
  while (const dirent* item = ::readdir(directory.get())) {
    std::string_view name = item->d_name;
    if (name == "." || name == ".." || !nameMatches(split.entry, name)) continue;
    struct stat status {};
    // Looks the entry up relative to the open directory and follows links, so a link to a
    // directory is listed as one. An entry whose status cannot be read is listed as an ordinary
    // file.
    bool isDirectory = ::fstatat(::dirfd(directory.get()), item->d_name, &status, 0) == 0 &&
                       S_ISDIR(status.st_mode);
    entries.push_back({std::string(name), isDirectory});
  }
  // readdir promises no order, so the entries are sorted by their bytes, capitals before small
  // letters.
  std::sort(entries.begin(), entries.end(),
            [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
  return entries;
}

// Never shortens: a text already wider than `width` comes back unchanged.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// «NAME    .DAT      » or «SUBDIR  .   <DIR> »: 18 columns, or as many 18-column slots as a
// longer name needs.
std::string listingSlot(const ListedEntry& entry) {
  NameParts parts = nameParts(entry.name);
  std::string extension = parts.hasDot ? padded("." + std::string(parts.extension), 4) : "    ";
  std::string text = padded(std::string(parts.base), 8) + extension + (entry.directory ? "<DIR> " : "      ");
  // Rounds up to whole slots: a 12-character base gives 12 + 4 + 6 = 22, and (22 + 17) / 18 = 2
  // slots, or 36 columns. A text of exactly 18 stays at one slot.
  std::size_t slots = (text.size() + LISTING_SLOT_WIDTH - 1) / LISTING_SLOT_WIDTH;
  return padded(std::move(text), slots * LISTING_SLOT_WIDTH);
}

void printSlot(Console& console, std::string_view slot) {
  int column = console.screen.column - 1;
  // The screen column counts from 1, hence the subtraction above. A slot that would just fill the
  // row also starts a new one, unless it is already at the left edge.
  if (column > 0 && column + static_cast<int>(slot.size()) >= SCREEN_COLUMNS) endLine(console);
  // A slot wider than the screen goes out a row at a time, so that it is not pushed down a row.
  while (!slot.empty()) {
    std::size_t room = static_cast<std::size_t>(SCREEN_COLUMNS - (console.screen.column - 1));
    printText(console, slot.substr(0, room));
    // substr stops at the end by itself, but remove_prefix must not be given more than the view
    // holds.
    slot.remove_prefix(std::min(room, slot.size()));
  }
}

std::string freeSpaceText(const std::string& directory, Place where) {
  struct statvfs volume {};
  if (::statvfs(directory.c_str(), &volume) != 0) raiseSystemError(errno, where);
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. It is widened before
  // the multiplication, so that large volumes do not overflow a narrower type.
  unsigned long long bytes = static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize;
  // The number format of a whole number: every digit, between the sign position and a blank.
  return " " + std::to_string(bytes) + " ";
}

std::string twoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int fileErrorNumber(int systemError) {
  switch (systemError) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return errorCode(ErrorNumber::PathNotFound);
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return errorCode(ErrorNumber::AccessDenied);
    case EROFS:
      return errorCode(ErrorNumber::DiskWriteProtected);
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return errorCode(ErrorNumber::DiskFull);
    case EMFILE:
    case ENFILE:
      return errorCode(ErrorNumber::TooManyFiles);
    case ENXIO:
    case ENODEV:
    case EBUSY:
    case EAGAIN:
      return errorCode(ErrorNumber::DiskNotReady);
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return errorCode(ErrorNumber::BadFileName);
    case EIO:
    default:
      return errorCode(ErrorNumber::DiskMediaError);
  }
}

FileDevice deviceOfName(std::string_view name, std::string* serialPath) {
  for (const DeviceName& device : DEVICE_NAMES) {
    // A name shorter than the device name gives a shorter piece and cannot match: "COM1" without
    // its colon is a disk file. What follows the colon is ignored, so "lpt1:x" is the printer.
    if (equalIgnoringCase(name.substr(0, device.name.size()), device.name)) {
      if (serialPath && device.serialPath) *serialPath = device.serialPath;
      return device.device;
    }
  }
  return FileDevice::Disk;
}

// Does not flush `pending` and reports no errors. After a successful commit both conditions are
// false; after a failure or a discard, this is what leaves the old target untouched.
OpenFile::~OpenFile() {
  if (descriptor >= 0) ::close(descriptor);
  if (!temporaryPath.empty()) ::unlink(temporaryPath.c_str());
}

void openFile(Console& console, std::string_view name, std::string_view mode, Place where) {
  if (console.file) raiseError(ErrorNumber::FileAlreadyOpen, where);
  auto file = std::make_unique<OpenFile>();
  file->output = equalIgnoringCase(mode, "O");
  if (!file->output && !equalIgnoringCase(mode, "I")) raiseError(ErrorNumber::BadFileName, where);
  std::string serialPath;
  file->device = deviceOfName(name, &serialPath);
  if (file->device != FileDevice::Disk) {
    openDevice(*file, serialPath, where);
  } else {
    checkFileName(name, where);
    if (file->output) {
      openDiskForOutput(*file, name, where);
    } else {
      openDiskForInput(*file, name, where);
    }
  }
  // Stored last, so an error in any earlier step leaves no file open, and the local pointer cleans
  // up what had been started.
  console.file = std::move(file);
}

void writeField(Console& console, std::string_view text, Place where) {
  writeBytes(console, text, where);
}

void writeField(Console& console, float value, Place where) {
  writeBytes(console, formatNumber(value), where);
}

void printZone(Console& console, Place where) {
  int column = outputFile(console, where).lineColumn;
  // From column 5 this writes 9 blanks and reaches 14. writeBytes moves the column along, so a
  // following call starts from the new position.
  writeBytes(console, std::string(static_cast<std::size_t>(PRINT_ZONE_WIDTH - column % PRINT_ZONE_WIDTH), ' '),
             where);
}

void endFileLine(Console& console, Place where) {
  OpenFile& file = outputFile(console, where);
  // The screen ends its line through endLine rather than by the two control characters, so the
  // column that writeBytes would have reset is reset here.
  if (file.device == FileDevice::Screen) {
    endLine(console);
    file.lineColumn = 0;
    return;
  }
  writeBytes(console, "\r\n", where);
  // A serial line is sent at each line end, so that the other side does not wait until 64 KiB have
  // gathered.
  if (file.device == FileDevice::Serial) flushPending(file, where);
}

std::string readLine(Console& console, Place where) {
  OpenFile& file = inputFile(console, where);
  if (peekByte(console, file, where) < 0) raiseError(ErrorNumber::InputPastEnd, where);
  std::string line;
  bool afterLineFeed = false;
  for (int c; (c = peekByte(console, file, where)) >= 0;) {
    takeByte(file);
    // Only a carriage return ends a line; a line feed alone is kept as a character. A carriage
    // return right after such a line feed is kept too, so "a", line feed, carriage return, "b" is
    // still one line.
    if (c == '\r' && !afterLineFeed) {
      skipLineFeeds(console, file, where);
      break;
    }
    afterLineFeed = c == '\n';
    keepCharacter(line, c);
  }
  return line;
}

float readNumberItem(Console& console, Place where) {
  // The item and its separator are taken before the conversion, so the file already stands at the
  // next item when textValue runs.
  return textValue(readItem(console, false, where), where);
}

std::string readTextItem(Console& console, Place where) { return readItem(console, true, where); }

void closeFile(Console& console, Place where) {
  // Taken out of the console first, so that no file counts as open even if the commit raises an
  // error; the local pointer then removes the temporary file. Input files and failed output are
  // simply dropped.
  std::unique_ptr<OpenFile> file = std::move(console.file);
  if (!file || file->failed || !file->output) return;
  commitOutput(console, *file, where);
}

void discardFile(Console& console) { console.file.reset(); }

void listFiles(Console& console, std::string_view pattern, Place where) {
  std::string wanted(pattern);
  if (!wanted.empty() && (wanted.back() == ':' || wanted.back() == '\\')) wanted += "*.*";
  SplitName split = splitName(wanted);
  std::vector<ListedEntry> entries = matchingEntries(split, where);
  if (entries.empty()) raiseError(ErrorNumber::FileNotFound, where);
  // Worked out before anything is printed, so that an error here does not leave half a listing on
  // the screen.
  std::string freeSpace = freeSpaceText(split.directory, where);
  endLine(console);
  for (const ListedEntry& entry : entries) printSlot(console, listingSlot(entry));
  endLine(console);
  printText(console, freeSpace + "Bytes free");
  endLine(console);
}

std::string currentDate(const Console& console) {
  std::tm now = console.clock();
  char year[16];
  // tm_year counts from 1900 and tm_mon from 0: 89 and 2 become 1989 and 03.
  std::snprintf(year, sizeof year, "%04d", now.tm_year + 1900);
  return twoDigits(now.tm_mon + 1) + "-" + twoDigits(now.tm_mday) + "-" + year;
}

std::string currentTime(const Console& console) {
  // The clock is read once, so hours, minutes and seconds belong to the same moment.
  std::tm now = console.clock();
  return twoDigits(now.tm_hour) + ":" + twoDigits(now.tm_min) + ":" + twoDigits(now.tm_sec);
}

}  // namespace mirto
