// The command line: --help, --version and the commands for scripts (command_table.h). None of
// them touches the terminal's screen but `chart` and `measure --live` on one; an error is one
// line on standard error.
#pragma once

#include <string>
#include <vector>

namespace mirto {

// Runs the command line `arguments` (without the program's name; not empty) and returns the
// exit status: 0 done, 1 a file could not be read or written, 2 a wrong argument.
int runCommandLine(const std::vector<std::string>& arguments);

}  // namespace mirto
