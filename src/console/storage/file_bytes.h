// Whole files in one piece, for the command line: a file read as bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace mirto {

// The bytes of the file `path`, named exactly as given (no match ignoring case); at most `limit` + 1 of them, so that a
// caller can tell a file that is too large. The file system's refusals as its error numbers, like openFile's.
std::string readFileBytes(const std::string& path, std::size_t limit, Place where = Place::ReadFile);

// The bytes of the file `path` handed to `take` a block at a time, in order, so that a large
// file is never held whole. Errors as readFileBytes's.
void readFileBlocks(const std::string& path, const std::function<void(std::string_view)>& take,
                    Place where = Place::ReadFile);

}  // namespace mirto
