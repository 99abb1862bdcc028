// The program's lines on standard error: "mirto: " and one line of text. Every message the
// program writes there goes through here, whole (a NUL in it cuts nothing).
#pragma once

#include <string_view>

namespace mirto {

void reportError(std::string_view message);

// "mirto: warning: " and the message: the program goes on.
void reportWarning(std::string_view message);

}  // namespace mirto
