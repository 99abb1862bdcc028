// Writing: fields, zones and line ends to file number 1, and the commit at its close.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/storage/files_internal.h"
#include "console/number_format.h"
#include "console/printer.h"

namespace mirto {

namespace file_parts {

void honourBreak(Console& console, OpenFile& file) {
  if (!console.terminal.takeBreak()) return;
  file.failed = true;
  endProgram(console);
}

}  // namespace file_parts

namespace {

using namespace file_parts;

constexpr std::size_t WRITE_BEHIND_BYTES = 64 * 1024;

OpenFile& outputFile(Console& console, Place where) {
  if (!console.file || !console.file->output) raiseError(ErrorNumber::AccessDenied, where);
  return *console.file;
}

void writeAll(Console& console, OpenFile& file, std::string_view bytes, Place where) {
  while (!bytes.empty()) {
    ssize_t written = ::write(file.descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      honourBreak(console, file);
      continue;
    }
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
void flushPending(Console& console, OpenFile& file, Place where) {
  if (file.descriptor < 0 || file.pending.empty()) return;
  honourBreak(console, file);
  if (file.mayBlock) console.terminal.show(console.screen);
  std::string bytes = std::move(file.pending);
  file.pending.clear();
  try {
    writeAll(console, file, bytes, where);
  } catch (const FatalError&) {
    file.failed = true;
    throw;
  }
}

void writeBytes(Console& console, std::string_view bytes, Place where) {
  OpenFile& file = outputFile(console, where);
  for (char c : bytes) {
    file.lineColumn = (c == '\r' || c == '\n') ? 0 : file.lineColumn + 1;
  }
  switch (file.device) {
    case FileDevice::Screen: printText(console, bytes); return;
    case FileDevice::Null: return;
    case FileDevice::Printer:
    case FileDevice::Memory: file.pending += bytes; return;
    case FileDevice::Disk:
    case FileDevice::Serial:
    case FileDevice::Keyboard:
      file.pending += bytes;
      if (file.pending.size() >= WRITE_BEHIND_BYTES) flushPending(console, file, where);
      return;
  }
}

void syncFolder(int folder) {
  int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  ::fsync(listed);
  ::close(listed);
}

// Through the descriptor itself where the user may (it takes the privilege to find any file),
// else through its name under /proc.
int linkAnonymous(int descriptor, int folder, const std::string& name) {
  if (::linkat(descriptor, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return -1;
  std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
}

// The anonymous file gets the target's name: directly when there is no file of that name yet,
// else under a hidden name renamed over it, since a link never replaces a file.
void linkInAnonymous(OpenFile& file, Place where) {
  if (!file.targetExists && linkAnonymous(file.descriptor, file.folder, file.targetEntry) == 0) return;
  if (errno != EEXIST && !file.targetExists) raiseSystemError(errno, where);
  constexpr int ATTEMPTS = 100;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    std::string name = temporaryName();
    notePendingTemporary(file.folder, name);
    if (linkAnonymous(file.descriptor, file.folder, name) == 0) {
      file.temporaryEntry = name;
      return;
    }
    int systemError = errno;
    forgetPendingTemporary();
    if (systemError != EEXIST) raiseSystemError(systemError, where);
  }
  raiseSystemError(EEXIST, where);
}

void commitOutput(Console& console, OpenFile& file, Place where) {
  if (file.device == FileDevice::Printer) {
    if (!file.pending.empty()) printDocument(console, file.pending, where);
    return;
  }
  if (file.device == FileDevice::Memory) {
    *file.sink = std::move(file.pending);
    return;
  }
  if (file.descriptor < 0) return;
  flushPending(console, file, where);
  bool replaces = file.anonymous || !file.temporaryEntry.empty();
  if (replaces && ::fsync(file.descriptor) != 0) raiseSystemError(errno, where);
  if (file.anonymous) linkInAnonymous(file, where);
  // Straight after the link: the hidden name lives for as short a time as can be. The rename
  // is made within the folder that was checked, so it replaces whatever entry stands there now
  // (a link put there meanwhile included) and never writes through a link.
  if (!file.temporaryEntry.empty()) {
    if (::renameat(file.folder, file.temporaryEntry.c_str(), file.folder, file.targetEntry.c_str()) != 0) {
      raiseSystemError(errno, where);
    }
    file.temporaryEntry.clear();
    forgetPendingTemporary();
  }
  int descriptor = file.descriptor;
  file.descriptor = -1;
  if (::close(descriptor) != 0 && errno != EINTR) {
    // Once the new file is in place, the save happened: what close reports then is news to
    // pass on, not a failure that would have the caller think the old file is still there.
    if (!replaces) raiseSystemError(errno, where);
    console.lateCloseError = errno;
  }
  if (replaces) syncFolder(file.folder);
}

}  // namespace

void writeField(Console& console, std::string_view text, Place where) { writeBytes(console, text, where); }

void writeField(Console& console, float value, Place where) { writeBytes(console, formatNumber(value), where); }

void printZone(Console& console, Place where) {
  int column = outputFile(console, where).lineColumn;
  writeBytes(console, std::string(static_cast<std::size_t>(PRINT_ZONE_WIDTH - column % PRINT_ZONE_WIDTH), ' '), where);
}

void endFileLine(Console& console, Place where) {
  OpenFile& file = outputFile(console, where);
  if (file.device == FileDevice::Screen) {
    endLine(console);
    file.lineColumn = 0;
    return;
  }
  writeBytes(console, "\r\n", where);
  if (file.device == FileDevice::Serial) flushPending(console, file, where);
}

void closeFile(Console& console, Place where) {
  std::unique_ptr<OpenFile> file = std::move(console.file);
  if (file && !file->output) file_parts::keepSpareReadAhead(*file, console.spareReadAhead);
  if (!file || file->failed || !file->output) return;
  // Should the commit fail or be broken off, the file is dropped with what was written.
  file->failed = true;
  commitOutput(console, *file, where);
}

void discardFile(Console& console) { console.file.reset(); }

}  // namespace mirto
