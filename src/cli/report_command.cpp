// `mirto report FILE.dat`: the tabular report.
#include <unistd.h>

#include "cli/command_table.h"
#include "cli/set_files.h"
#include "cli/text_fields.h"
#include "console/cp437.h"

namespace mirto::cli {

namespace {

int runReport(const Options& options) {
  const bool raw = options.flag("--cp437");
  // The raw bytes hold the file's control codes as they are; a terminal would obey them.
  if (raw && isatty(STDOUT_FILENO)) {
    throw UsageError{"standard output is a terminal: --cp437 gives raw bytes only into a file or a pipe"};
  }
  const MeasurementSet set = readDataSet(options.operands[0]);
  const std::string bytes = tabularReportBytes(set);
  if (raw) {
    writeOutput("-", bytes);
    return 0;
  }
  std::string text;
  for (std::string_view line : splitLines(bytes)) text += cp437ToLocale(line) + "\n";
  writeOutput("-", text);
  return 0;
}

}  // namespace

const Command REPORT_COMMAND{
    "report",
    "the tabular report in the locale's encoding",
    "mirto report FILE.dat [--cp437]",
    "The tabular report of the data file, as the screens print it, on standard output\n"
    "in the locale's encoding.\n"
    "\n"
    "Options:\n"
    "  --cp437   the report's bytes as the program saves them (CP437, CR LF), into a\n"
    "            file or a pipe only (refused when standard output is a terminal)\n"
    "\n"
    "Example:\n"
    "  mirto report amp.dat > amp.txt\n",
    {.valued = {}, .flags = {"--cp437"}, .leastOperands = 1, .mostOperands = 1, .operands = "one input file"},
    runReport,
};

}  // namespace mirto::cli
