// The commands of the command line, one row each, as a build tool lists its tools: the name,
// the line the global help gives it, its synopsis, its own help, its grammar and the function
// that runs it. The command line parses the arguments against the row's grammar, so `run`
// meets only options the command knows, and the operand count its grammar allows.
//
// A new command NAME is a file of its own, NAME_command.cpp (added to src/cli/CMakeLists.txt),
// that defines its row:
//
//     const Command NAME_COMMAND{"name", "summary", "synopsis", "help", {grammar}, runName};
//
// and two lines: its declaration below and its place in commandTable() (command_table.cpp).
#pragma once

#include <span>
#include <string_view>

#include "cli/options.h"

namespace mirto::cli {

struct Command {
  std::string_view name;
  std::string_view summary;   // one line of at most 60 characters for the global help
  std::string_view synopsis;  // from "mirto NAME"; further lines indented to stand under it
  std::string_view help;      // what it does, then "Options:" and "Example:", each line ended
  Grammar grammar;
  int (*run)(const Options& options);
};

extern const Command EXPORT_COMMAND;
extern const Command IMPORT_COMMAND;
extern const Command CHART_COMMAND;
extern const Command REPORT_COMMAND;
extern const Command PRINT_COMMAND;
extern const Command SWEEP_COMMAND;
extern const Command MEASURE_COMMAND;
extern const Command DEVICES_COMMAND;
extern const Command AVERAGE_COMMAND;
extern const Command CHECK_COMMAND;
extern const Command LIMITS_COMMAND;

// Every command, in the order the global help lists them.
std::span<const Command* const> commandTable();

// The row named `name`; nullptr for none.
const Command* findCommand(std::string_view name);

}  // namespace mirto::cli
