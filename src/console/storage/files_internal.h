// What the parts of the file services share: names, opening, writing, reading, listing.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "console/storage/files.h"

namespace mirto::file_parts {

inline constexpr std::size_t MAX_TEXT_LENGTH = 255;

char lowerCase(char c);
bool equalIgnoringCase(std::string_view a, std::string_view b);

struct SplitName {
  std::string directory;  // for opendir: "." when the name has no directory part
  std::string prefix;     // what goes before an entry's name to reach it: "" or "dir/"
  std::string entry;
};

SplitName splitName(std::string_view name);
void checkFileName(std::string_view name, Place where);
[[noreturn]] void raiseSystemError(int systemError, Place where);

// A descriptor that closes itself.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  ~Descriptor();
  int get() const { return descriptor_; }
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_ = -1;
};

// Where a name leads: the folder that holds its entry, open (as a path descriptor) and checked
// on the way there, and the entry's name in it, after every symbolic link was followed. The
// file is created, replaced or opened relative to that folder, never through the name again.
struct Location {
  Descriptor folder;
  std::string entry;
  bool exists = false;
  struct stat status {};  // of the entry, when it exists: never a link
};

// How a part of a name finds its entry: as the screens' DOS-like names do, the entry spelled
// as it stands or else one that equals it ignoring case; or only the entry spelled exactly so,
// as a command line's names do.
enum class NameMatch { IgnoringCase, Exact };

// Each part of the name as it stands, else (IgnoringCase) the folder's entry that equals it
// ignoring case, and links followed as the kernel protects them: a link in a sticky folder that
// everyone may write is refused (error 75) unless its owner is the user or the folder's owner,
// and the match that ignores case never picks another user's entry in such a folder.
Location locate(std::string_view name, Place where, NameMatch match = NameMatch::IgnoringCase);
// The folder a name leads to, the same way, open for reading.
Descriptor openFolderNamed(std::string_view name, Place where);
// A file the program replaces must be writable, and must not be marked read-only.
void checkReplaceable(const Location& target, Place where);
// The entry of `target` opened with `flags` (never following a link).
int openEntry(const Location& target, int flags, Place where);
// A name without a folder in it, opened with `flags` in the current folder as it stands: never
// following a link, without waiting (O_NONBLOCK is left set). -1 where that fails for any reason:
// the name is then found by locate, which knows links, names that differ in case and the errors.
int openInCurrentFolder(std::string_view name, int flags);
mode_t newFileMode();

inline constexpr const char* IS_A_FOLDER = "is a folder";

void openDiskForOutput(OpenFile& file, std::string_view name, Place where, NameMatch match);
// A file opened in the current folder is read first into the spare read-ahead, where there is one.
void openDiskForInput(OpenFile& file, std::string_view name, Place where, NameMatch match,
                      std::unique_ptr<char[]>& spareReadAhead);
void openDevice(OpenFile& file, const std::string& serialPath, Place where);

// The first read of a file just opened (with O_NONBLOCK), into its read-ahead, the spare one
// where there is one: false, and nothing read, where it gives no bytes, so that the file must
// be asked what it is first.
bool readAheadAtOpen(OpenFile& file, std::unique_ptr<char[]>& spare);
// The read-ahead of an input file being closed, kept as the spare where it has the size that
// readAheadAtOpen gives.
void keepSpareReadAhead(OpenFile& file, std::unique_ptr<char[]>& spare);
// Asks the open input file what it is: a folder is refused (error 75); a regular file gives its
// size; anything else may wait, and is read with O_NONBLOCK cleared.
void takeStatusOfInput(OpenFile& file, Place where);

// A name ".mirto-save-", the process number, "-" and eight random letters.
std::string temporaryName();
// A new file of such a name in `folder`, open for writing and noted for the signal handlers;
// -1 and errno when it cannot be made.
int createNamedTemporary(int folder, std::string& name);
void notePendingTemporary(int folder, const std::string& name);
void forgetPendingTemporary();
// Removes the user's own temporary files of `folder` whose makers have ended.
void removeLeftTemporaries(int folder);

// Ends the program when Ctrl+Break was pressed, dropping an output file first.
void honourBreak(Console& console, OpenFile& file);

}  // namespace mirto::file_parts
