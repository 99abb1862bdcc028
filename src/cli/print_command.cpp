// `mirto print FILE.dat...`: the measurements' pages to the print queue, one PDF job.
#include <cstdint>

#include "cli/chart_pages.h"
#include "cli/command_table.h"
#include "cli/set_files.h"
#include "console/cp437.h"
#include "console/error_numbers.h"
#include "console/headless_terminal.h"
#include "console/printer.h"

namespace mirto::cli {

namespace {

// All files are read and the whole PDF is built before anything is sent, so an exception from the
// last file leaves no job with only the earlier pages.
int runPrint(const Options& options) {
  std::vector<MeasurementSet> sets;
  for (const std::string& operand : options.operands) sets.push_back(readDataSet(operand));
  const std::string pdf = chartPagesPdf(sets);
  // Console works over a terminal, and this command has no screen to give it. `nobody` is declared
  // first because the console refers to it and must be destroyed before it.
  HeadlessTerminal nobody;
  Console console(nobody);
  std::string queue;
  try {
    queue = sendPrintJob(console, pdf, "application/pdf", Place::PrinterJob);
  } catch (const FatalError& error) {
    // The error's own detail is preferred; the text for its number serves only where the detail is
    // empty.
    throw CommandFailure{"cannot print: " +
                         (error.detail().empty() ? commandLineReason(error.number()) : error.detail())};
  }
  if (!options.flag("--quiet")) {
    // One set makes one page, so the count of sets is the count of pages: 1 gives "1 page", 3 give
    // "3 pages".
    const std::string pages = sets.size() == 1 ? "1 page" : std::to_string(sets.size()) + " pages";
    writeOutput("-", pages + " sent to the print queue '" + shownText(queue) + "'\n");
  }
  return 0;
}

}  // namespace

// At least one operand is required, so runPrint has a set to print; SIZE_MAX leaves the count
// without an upper limit.
const Command PRINT_COMMAND{
    "print",
    "each measurement's page (chart and values) to the printer",
    "mirto print FILE.dat... [--quiet]",
    "One page for each data file, in their order: its title, its chart, the table of its\n"
    "13 responses and its 15 printed lines, sent to the print queue as one PDF job. The\n"
    "queue is the one lp uses: LPDEST, else PRINTER, else the default destination.\n"
    "\n"
    "Options:\n"
    "  --quiet   no line on success (else: the pages and the queue that took them)\n"
    "\n"
    "Example:\n"
    "  PRINTER=lab mirto print left.dat right.dat\n",
    {.valued = {},
     .flags = {"--quiet"},
     .leastOperands = 1,
     .mostOperands = SIZE_MAX,
     .operands = "one or more input files"},
    runPrint,
};

}  // namespace mirto::cli
