// The command line: --help, --version and the subcommands for scripts (export, import, chart,
// report). None of them touches the terminal's screen; an error is one line on standard error.
#pragma once

#include <string>
#include <vector>

namespace mirto {

// The usage text that --help prints, and its first lines, which a wrong argument prints.
std::string usageText();
std::string synopsisText();

// Runs the command line `arguments` (without the program's name; not empty) and returns the
// exit status: 0 done, 1 a file could not be read or written, 2 a wrong argument.
int runCommandLine(const std::vector<std::string>& arguments);

}  // namespace mirto
