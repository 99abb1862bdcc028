// Files, directory listing and clock: file number 1 and its operations.
//
// At most one file is open, always as file number 1 (Console::file). A disk file opened for
// output is written to an anonymous file in the same directory (a named hidden one where the
// file system has none) and linked in over its name only when it is closed, so that a failed or
// killed save never leaves a part-written file behind. Names are CP437 inside the program and in
// the locale's encoding on disk; they match as on a file system that ignores case, in every part
// of a path, and blanks at their end are dropped. A name that begins with a device name
// ("LPT1:", "SCRN:", ...) opens that device instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace mirto {

inline constexpr int PRINT_ZONE_WIDTH = 14;
// Byte 26 (Ctrl-Z) ends a file that is read, wherever it stands.
inline constexpr char END_OF_FILE_BYTE = 26;
// A line of a file read that has not ended after this many bytes ends there, so that a device
// or a file that never ends a line cannot hold the program.
inline constexpr std::size_t MAX_FILE_LINE_BYTES = 1024 * 1024;

// Memory: the bytes of an output kept by the program itself (openMemoryFile), no device at all.
enum class FileDevice { Disk, Printer, Screen, Keyboard, Null, Serial, Memory };

// The device a file name opens: Disk for an ordinary name. `serialPath` receives the port's
// device file for COM1: and COM2:.
FileDevice deviceOfName(std::string_view name, std::string* serialPath = nullptr);

// The error number of a refusal of the file system (an errno value), from the table of
// files_errors.h.
int fileErrorNumber(int systemError);

// A name as typed (CP437) as the file system spells it, and back: blanks at the end dropped,
// the locale's encoding on disk. Error 64 for a character the locale cannot spell.
std::string diskFileName(std::string_view typedName, Place where);
std::string programFileName(std::string_view diskName);

// Removes the named temporary file of a save that has not finished, if there is one.
// Async-signal-safe: for the handlers of the signals that end the program.
void removeUnfinishedSave() noexcept;

// File number 1. Its members are the file operations' business only.
struct OpenFile {
  FileDevice device = FileDevice::Disk;
  bool output = false;
  int descriptor = -1;
  int lineColumn = 0;          // characters written on the current line
  std::string pending;         // written bytes not yet handed on
  int folder = -1;             // output to disk: the folder the file goes into, as checked
  std::string targetEntry;     // output to disk: the name the file gets there at closeFile
  bool targetExists = false;   // output to disk: closeFile replaces a file
  bool anonymous = false;      // output to disk: written to a file without a name yet
  std::string temporaryEntry;  // output to disk: the named file it is written to meanwhile
  bool mayBlock = false;       // a device or FIFO: reading or writing it may wait
  std::size_t bufferStart = 0;
  std::size_t bufferEnd = 0;
  std::size_t lineLength = 0;   // input: bytes taken since the current line started
  bool atEnd = false;           // input: end of file (or byte 26) met
  bool failed = false;          // output: a write failed; closing drops the file
  std::string* sink = nullptr;  // output to memory: receives the bytes when the file is closed

  std::unique_ptr<char[]> buffer;           // input: bytes read ahead
  std::size_t bufferSize = 0;               // input: the room in buffer
  std::optional<std::uint64_t> sizeAtOpen;  // input from a regular file: its size when asked
  std::uint64_t bytesRead = 0;              // input: read from the file so far
  bool readToSize = false;                  // input: read whole, to that size
  bool statusPending = false;               // input: read at the open, not yet asked what it is
  bool lineFeedsMayFollow = false;          // input: a line ended in CR at the end of the bytes read

  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  // Drops whatever was not committed: a temporary file is removed, a printer job discarded.
  ~OpenFile();
};

// "O" creates the file or empties it, for writing; "I" opens an existing file for reading.
void openFile(Console& console, std::string_view name, std::string_view mode, Place where = Place::OpenFile);

// Opens file number 1 for input from the process's standard input (a command's "-"), through a
// descriptor of its own.
void openStandardInput(Console& console, Place where = Place::OpenFile);

// Opens file number 1 for output into `sink`, which receives every byte written once the file
// is closed, as a disk file gets its name: the writers of files serve the command line without
// a file of their own.
void openMemoryFile(Console& console, std::string& sink, Place where = Place::OpenFile);

// A text byte for byte; a number in the number format, sign position and trailing blank too.
void writeField(Console& console, std::string_view text, Place where = Place::WriteFile);
void writeField(Console& console, float value, Place where = Place::WriteFile);
// Blanks up to the next multiple of 14 columns of the file line; a full 14 at a multiple.
void printZone(Console& console, Place where = Place::WriteFile);
// Carriage return and line feed; the file line starts again at column 0.
void endFileLine(Console& console, Place where = Place::WriteFile);

// The characters up to the next carriage return (which goes with the line feeds after it), at
// most 255 of them: the rest of a longer line is skipped. Error 62 at the end of the file.
// Ctrl+Break is honoured while a file is read or written: the program ends.
std::string readLine(Console& console, Place where = Place::ReadFile);
// The next item as a number (its textValue) or as a text, with the blanks after it and one
// comma or one line end. Error 62 when the file ends before the item starts.
float readNumberItem(Console& console, Place where = Place::ReadFile);
std::string readTextItem(Console& console, Place where = Place::ReadFile);

// Closes file number 1: an output file gets its name, a printer file goes out as one job.
// Nothing happens when no file is open.
void closeFile(Console& console, Place where = Place::CloseFile);
// Closes file number 1 without keeping what was written to it (after a failed save).
void discardFile(Console& console);

// Error 75 when the disk file `output` is one of `inputs`: the same file (device and inode)
// once names are matched and links followed as openFile finds them, so that a command never
// writes over what it reads. Called before anything is written. A name that leads to no file,
// or to a device, is nothing to compare; opening it tells what is wrong with it.
void refuseOutputThatIsAnInput(const Console& console, std::string_view output, const std::vector<std::string>& inputs,
                               Place where = Place::OpenFile);

// The names of the current directory that match the wildcard pattern, 18 columns each, then
// the free space in bytes and "Bytes free". Error 53 when nothing matches.
void listFiles(Console& console, std::string_view pattern, Place where = Place::ListFiles);

// «03-14-1989» and «09:05:30», from the console's clock.
std::string currentDate(const Console& console);
std::string currentTime(const Console& console);

}  // namespace mirto
