// The error numbers a message names after "Error". They are the numbers users of the old
// program know and the manual lists; never renumber an entry.
#pragma once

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

}  // namespace mirto
