// `mirto export FILE.dat`: the data file as a CSV table.
#include "cli/command_table.h"
#include "cli/csv_table.h"
#include "cli/set_files.h"

namespace mirto::cli {

namespace {

// Goes from options to output in an order that matters: the clash of names is refused first, then
// the input is read, and writeOutput is called only once the whole table exists as a string.
int runExport(const Options& options) {
  const std::string output = options.value("-o", "-");
  refuseOutputThatIsAnInput(output, options.operands);
  // Indexing the first operand relies on the grammar below, which asks for exactly one.
  const MeasurementSet set = readDataSet(options.operands[0]);
  writeOutput(output, exportCsv(set));
  return 0;
}

}  // namespace

// Only -o takes a value; left out, it becomes "-", so a bare export goes to standard output.
const Command EXPORT_COMMAND{
    "export",
    "the data file as a CSV table",
    "mirto export FILE.dat [-o OUT.csv]",
    "The data file as CSV (RFC 4180, UTF-8, LF line ends): a header, then band,\n"
    "frequency_hz, response_db rows for the 13 bands, each value the shortest decimal\n"
    "that reads back to the stored one, then the title and text lines 1 to 15 as\n"
    "'# ' comments. Import reads such a table back.\n"
    "\n"
    "Options:\n"
    "  -o FILE   write to FILE; '-', the default, is standard output\n"
    "\n"
    "Example:\n"
    "  mirto export amp.dat -o amp.csv\n",
    {.valued = {"-o"}, .flags = {}, .leastOperands = 1, .mostOperands = 1, .operands = "one input file"},
    runExport,
};

}  // namespace mirto::cli
