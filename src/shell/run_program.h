#pragma once

namespace mirto {

// The whole program on the real terminal; returns the exit status.
int runProgram();

}  // namespace mirto
