// A file opened for reading at any offset, for a reader that needs only part of a large file:
// a regular file is read where it is asked, never held; a device or a pipe, which cannot be
// read at an offset, is held as far as it has been read, up to a limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"

namespace mirto {

// The tag of the input that is the process's standard input.
struct StandardInput {};

class InputFile {
 public:
  // Opened as readFileBytes finds a name, spelled exactly as given; the file system's refusals
  // as its error numbers, like readFileBytes's. `limit`: the most bytes held of a file that is
  // not regular.
  InputFile(const std::string& path, std::size_t limit, Place where = Place::ReadFile);
  // Standard input, read through a descriptor of its own.
  InputFile(StandardInput, std::size_t limit, Place where = Place::ReadFile);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool regular() const { return regular_; }
  // A regular file's size; for another, the limit and one byte more: its end is not known.
  std::uint64_t size() const { return size_; }
  // Up to `count` bytes from `offset` into `into`; fewer at the end, or past the limit of a file
  // that is not regular.
  std::size_t readAt(std::uint64_t offset, char* into, std::size_t count);
  // A file that is not regular held more than the limit.
  bool overLimit() const { return overLimit_; }

 private:
  void holdUpTo(std::uint64_t end);

  int descriptor_ = -1;
  Place where_;
  bool regular_ = false;
  std::uint64_t size_ = 0;
  std::size_t limit_ = 0;
  std::string held_;
  bool ended_ = false;
  bool overLimit_ = false;
};

}  // namespace mirto
