// A directory of the fuzz run's own, made the current one: data files live in the current
// directory. In memory where the system offers it, since every input is a file written anew.
// Removed when the run ends normally; a crash leaves it for a look at the files.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline void enterScratchDirectory() {
  static std::string directory;
  const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  directory = std::string(base) + "/mirto-fuzz-XXXXXX";
  if (!mkdtemp(directory.data()) || chdir(directory.c_str()) != 0) std::abort();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  });
}
