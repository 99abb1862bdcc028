/*
 * Runs the interactive program without arguments, otherwise the command line on them.
 */
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "shell/run_program.h"

int main(int argc, char** argv) {
  if (argc <= 1) return mirto::runProgram();
  return mirto::runCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
