// The error numbers a message names after "Error". They are the numbers users of the old
// program know and the manual lists; never renumber an entry.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace mirto {

enum class ErrorNumber : int {
  IllegalFunctionCall = 5,
  Overflow = 6,
  DeviceTimeout = 24,  // the printer does not answer
  DeviceFault = 57,    // the printer or device refused the data
  FileNotFound = 53,
  FileAlreadyOpen = 55,
  DiskFull = 61,
  InputPastEnd = 62,
  BadFileName = 64,
  TooManyFiles = 67,
  DiskWriteProtected = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  AccessDenied = 75,
  PathNotFound = 76,
};

constexpr int errorCode(ErrorNumber number) { return static_cast<int>(number); }

// What each number means: in the words a screen shows after the message when the program goes
// on (the manual's table of errors says the same), and in the words a command's message on
// standard error gives after the file's name.
struct ErrorMeaning {
  ErrorNumber number;
  std::string_view words;
  std::string_view commandWords;
};

inline constexpr std::array<ErrorMeaning, 15> ERROR_MEANINGS{{
    {ErrorNumber::IllegalFunctionCall, "Illegal function call.", "illegal function call"},
    {ErrorNumber::Overflow, "Number out of range.", "holds a number beyond the single-precision range"},
    {ErrorNumber::DeviceTimeout, "Printer not answering.", "the printer does not answer"},
    {ErrorNumber::FileNotFound, "File not found.", "no such file"},
    {ErrorNumber::FileAlreadyOpen, "File already open.", "a file is open already"},
    {ErrorNumber::DeviceFault, "Device error.", "the device refused the data"},
    {ErrorNumber::DiskFull, "Disk full.", "disk full or file size limit reached"},
    {ErrorNumber::InputPastEnd, "Input past end of file.", "ends before the data file is complete"},
    {ErrorNumber::BadFileName, "Bad file name.", "not a usable file name"},
    {ErrorNumber::TooManyFiles, "Too many files.", "too many open files"},
    {ErrorNumber::DiskWriteProtected, "Disk write-protected.", "read-only file system"},
    {ErrorNumber::DiskNotReady, "Disk not ready.", "device not ready"},
    {ErrorNumber::DiskMediaError, "Disk media error.", "input/output error"},
    {ErrorNumber::AccessDenied, "Access denied.", "permission denied"},
    {ErrorNumber::PathNotFound, "Path not found.", "no such directory"},
}};

constexpr const ErrorMeaning* findErrorMeaning(int number) {
  for (const ErrorMeaning& entry : ERROR_MEANINGS)
    if (errorCode(entry.number) == number) return &entry;
  return nullptr;
}

// The screen's words for a number; empty for a number the table does not hold.
constexpr std::string_view errorMeaning(int number) {
  const ErrorMeaning* entry = findErrorMeaning(number);
  return entry ? entry->words : std::string_view{};
}

// A command's words for a number; "error N" for a number the table does not hold.
inline std::string commandLineReason(int number) {
  const ErrorMeaning* entry = findErrorMeaning(number);
  return entry ? std::string(entry->commandWords) : "error " + std::to_string(number);
}

}  // namespace mirto
