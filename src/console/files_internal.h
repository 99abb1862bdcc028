// What the parts of the file services share: names, opening, writing, reading, listing.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "console/files.h"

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

struct ResolvedName {
  std::string path;
  bool exists = false;
  struct stat status {};
};

ResolvedName resolveName(std::string_view name, Place where);
void checkReplaceable(const ResolvedName& target, Place where);
std::string followLinks(const std::string& path, Place where);
mode_t newFileMode();

void openDiskForOutput(OpenFile& file, std::string_view name, Place where);
void openDiskForInput(OpenFile& file, std::string_view name, Place where);
void openDevice(OpenFile& file, const std::string& serialPath, Place where);

// A name ".mirto-save-", the process number, "-" and eight random letters after `prefix`.
std::string temporaryName(const std::string& prefix);
// A new file of such a name after `prefix`, open for writing and noted for the signal
// handlers; -1 and errno when it cannot be made.
int createNamedTemporary(const std::string& prefix, std::string& path);
void notePendingTemporary(const std::string& path);
void forgetPendingTemporary();
// Removes the temporary files of `directory` whose makers have ended.
void removeLeftTemporaries(const std::string& directory);

// Ends the program when Ctrl+Break was pressed, dropping an output file first.
void honourBreak(Console& console, OpenFile& file);

}  // namespace mirto::file_parts
