// Files, directory listing and clock: file number 1 and its operations.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace mirto {

struct OpenFile {};

// Closes file number 1; nothing happens when no file is open.
void closeFile(Console& console);

}  // namespace mirto
