// The error numbers a message names after "Error". They are the numbers users of the old
// program know and the manual lists; never renumber an entry.
#pragma once

#include <array>
#include <string_view>

namespace mirto {

enum class ErrorNumber : int {
  IllegalFunctionCall = 5,
  Overflow = 6,
  DeviceTimeout = 24,   // the printer does not answer
  DeviceFault = 57,     // the printer or device refused the data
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

// What each number means, in the words a screen shows after the message when the program goes
// on. The manual's table of errors says the same.
struct ErrorMeaning {
  ErrorNumber number;
  std::string_view words;
};

inline constexpr std::array<ErrorMeaning, 15> ERROR_MEANINGS{{
    {ErrorNumber::IllegalFunctionCall, "Illegal function call."},
    {ErrorNumber::Overflow, "Number out of range."},
    {ErrorNumber::DeviceTimeout, "Printer not answering."},
    {ErrorNumber::FileNotFound, "File not found."},
    {ErrorNumber::FileAlreadyOpen, "File already open."},
    {ErrorNumber::DeviceFault, "Device error."},
    {ErrorNumber::DiskFull, "Disk full."},
    {ErrorNumber::InputPastEnd, "Input past end of file."},
    {ErrorNumber::BadFileName, "Bad file name."},
    {ErrorNumber::TooManyFiles, "Too many files."},
    {ErrorNumber::DiskWriteProtected, "Disk write-protected."},
    {ErrorNumber::DiskNotReady, "Disk not ready."},
    {ErrorNumber::DiskMediaError, "Disk media error."},
    {ErrorNumber::AccessDenied, "Access denied."},
    {ErrorNumber::PathNotFound, "Path not found."},
}};

// The words for a number; empty for a number the table does not hold.
constexpr std::string_view errorMeaning(int number) {
  for (const ErrorMeaning& entry : ERROR_MEANINGS)
    if (errorCode(entry.number) == number) return entry.words;
  return {};
}

}  // namespace mirto
