#include "cli/command_line.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <new>

#include "cli/command_table.h"
#include "cli/set_files.h"
#include "console/error_report.h"

namespace mirto {

namespace {

using cli::Command;

constexpr int FILE_FAILURE = 1;
constexpr int WRONG_ARGUMENT = 2;

std::string globalHelp() {
  std::string text =
      "Usage: mirto\n"
      "       mirto COMMAND [ARGUMENTS]\n"
      "       mirto --help | --version\n"
      "\n"
      "Without arguments, mirto runs its screens in the terminal.\n"
      "\n"
      "Commands:\n";
  for (const Command* command : cli::commandTable()) {
    std::string name(command->name);
    name.resize(std::max<std::size_t>(name.size() + 1, 9), ' ');
    text += "  " + name + std::string(command->summary) + "\n";
  }
  return text +
         "\n"
         "Try 'mirto COMMAND --help' for a command's options and an example.\n"
         "Printing: PRINTER (or LPDEST) names the print queue, as for lp.\n"
         "Exit status: 0 done, 1 a file could not be read or written (check: a unit\n"
         "failed its limits), 2 a wrong argument, 3 measure --limits: the unit failed.\n";
}

std::string commandHelp(const Command& command) {
  return "Usage: " + std::string(command.synopsis) + "\n\n" + std::string(command.help);
}

int printed(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : FILE_FAILURE;
}

int runCommand(const std::vector<std::string>& arguments) {
  const Command* command = cli::findCommand(arguments.front());
  if (command == nullptr) throw cli::UsageError{"unknown command or option " + cli::quoted(arguments.front())};
  try {
    const cli::Options options =
        cli::parseOptions(arguments.front(), {arguments.begin() + 1, arguments.end()}, command->grammar);
    if (options.help) return printed(commandHelp(*command));
    return command->run(options);
  } catch (cli::UsageError& error) {
    if (error.command.empty()) error.command = command->name;
    throw;
  }
}

constexpr const char* VERSION_TEXT =
    "mirto " MIRTO_VERSION
    "\n"
    "Copyright (C) 2026 The MIRTO developers\n"
    "License GPL-3.0-or-later: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

int runCommandLine(const std::vector<std::string>& arguments) {
  // The commands keep the C locale: of the user's they take only its character set (texts and
  // file names in its encoding), which localeCodeset asks the environment for when a text
  // needs it, so that a command that converts none (chart -o) loads no locale at all. And
  // LC_NUMERIC taken from the environment would put a decimal comma into the numbers printed.
  // A file size limit is a write error that leaves no file behind, not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string& first = arguments.front();
  if (first == "--help" || first == "-h" || first == "help") return printed(globalHelp());
  if (first == "--version") return printed(VERSION_TEXT);
  try {
    return runCommand(arguments);
  } catch (const cli::UsageError& error) {
    reportError(error.message);
    const std::string help = error.command.empty() ? "mirto --help" : "mirto " + error.command + " --help";
    std::fputs(("Try '" + help + "'.\n").c_str(), stderr);
    return WRONG_ARGUMENT;
  } catch (const cli::CommandFailure& failure) {
    reportError(failure.message);
    return FILE_FAILURE;
  } catch (const FatalError& error) {
    // One of the program's own errors outside a file: reported as the screens report it.
    reportError(fatalErrorMessage(error));
    return FILE_FAILURE;
  } catch (const std::bad_alloc&) {
    // What was taken is given back as the stack unwinds, so the one line can still be written.
    reportError("not enough memory");
    return FILE_FAILURE;
  }
}

}  // namespace mirto
