// The terminal asked once, outside the screens, which pictures it shows: for `mirto chart`
// without -o, which writes its picture into the terminal's scrolling text.
#pragma once

#include <optional>

#include "console/terminal/graphics_replies.h"

namespace mirto {

// Writes GRAPHICS_QUERY to standard output and reads the replies from the controlling terminal
// in raw mode until the DA1 reply or `timeoutMs`, then gives the terminal its modes back.
// Nothing when standard output is no terminal or the terminal cannot be read.
std::optional<GraphicsReplies> askTerminalForGraphics(int timeoutMs);

}  // namespace mirto
