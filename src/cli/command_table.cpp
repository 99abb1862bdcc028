/*
 * Holds the one list of commands that the global help and the lookup by exact name both walk.
 */
#include "cli/command_table.h"

namespace mirto::cli {

std::span<const Command* const> commandTable() {
  // Pointers rather than copies, so the table does not depend on the rows being initialised first.
  static const Command* const TABLE[] = {
      &EXPORT_COMMAND,  &IMPORT_COMMAND,  &CHART_COMMAND,   &REPORT_COMMAND, &PRINT_COMMAND,  &SWEEP_COMMAND,
      &MEASURE_COMMAND, &DEVICES_COMMAND, &AVERAGE_COMMAND, &CHECK_COMMAND,  &LIMITS_COMMAND,
  };
  return TABLE;
}

const Command* findCommand(std::string_view name) {
  for (const Command* command : commandTable()) {
    if (command->name == name) return command;
  }
  return nullptr;
}

}  // namespace mirto::cli
