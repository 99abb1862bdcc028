// `mirto report FILE.dat`: the tabular report; `--pdf`: the measurements' pages.
#include <unistd.h>

#include <cstdint>

#include "cli/chart_pages.h"
#include "cli/command_table.h"
#include "cli/set_files.h"
#include "cli/text_fields.h"
#include "console/cp437.h"

namespace mirto::cli {

namespace {

// --pdf: each data file's page into one document, written whole or not at all.
int runPdfReport(const Options& options) {
  // Refused rather than ignored, since the pages have no CP437 form.
  refuseOptions(options, {"--cp437"}, "the text report");
  // No -o and `-o -` both come out as "-", standard output, so the terminal test below covers the
  // two alike.
  const std::string output = options.value("-o", "-");
  if (output == "-" && isatty(STDOUT_FILENO)) {
    throw UsageError{"standard output is a terminal: --pdf writes a PDF document, name it with -o FILE.pdf"};
  }
  // Checked before the data files are read and well before the write, which would otherwise
  // replace a measurement with its own report.
  refuseOutputThatIsAnInput(output, options.operands);
  std::vector<MeasurementSet> sets;
  for (const std::string& operand : options.operands) sets.push_back(readDataSet(operand));
  // The document is complete in memory before the output is touched, so a file that fails to read
  // leaves an earlier PDF as it was.
  writeOutput(output, chartPagesPdf(sets));
  return 0;
}

// Both forms share one grammar, which must admit several operands for --pdf. The text form
// therefore checks its own count here: two files without --pdf pass the parser and are refused by
// this function.
int runReport(const Options& options) {
  if (options.flag("--pdf")) return runPdfReport(options);
  if (options.operands.size() != 1) {
    throw UsageError{"the text report takes one input file; several make pages with --pdf"};
  }
  const bool raw = options.flag("--cp437");
  // The raw bytes hold the file's control codes as they are; a terminal would obey them.
  if (raw && isatty(STDOUT_FILENO)) {
    throw UsageError{"standard output is a terminal: --cp437 gives raw bytes only into a file or a pipe"};
  }
  const MeasurementSet set = readDataSet(options.operands[0]);
  const std::string bytes = tabularReportBytes(set);
  // The raw form leaves before the conversion below: the bytes go out exactly as
  // tabularReportBytes made them, line ends included.
  if (raw) {
    writeOutput(options.value("-o", "-"), bytes);
    return 0;
  }
  std::string text;
  // Each line is converted to the locale's encoding on its own, then ended with a plain LF in
  // place of the saved form's CR LF.
  for (std::string_view line : splitLines(bytes)) text += cp437ToLocale(line) + "\n";
  const std::string output = options.value("-o", "-");
  refuseOutputThatIsAnInput(output, options.operands);
  writeOutput(output, text);
  return 0;
}

}  // namespace

// -o takes a value and so stands in `valued`; the other two are flags. An option must be listed
// here as well as read in the functions above, because parsing refuses one that the grammar lacks.
const Command REPORT_COMMAND{
    "report",
    "the tabular report, or each measurement's page as PDF",
    "mirto report FILE.dat [--cp437] [-o FILE]\n"
    "       mirto report FILE.dat... --pdf -o FILE.pdf",
    "The tabular report of the data file, as the screens print it, on standard output\n"
    "in the locale's encoding. With --pdf, one page for each data file instead, as\n"
    "mirto print sends them: the title, the chart, the 13 responses and the 15 printed\n"
    "lines, in one PDF document.\n"
    "\n"
    "Options:\n"
    "  --cp437   the report's bytes as the program saves them (CP437, CR LF), into a\n"
    "            file or a pipe only (refused when standard output is a terminal)\n"
    "  --pdf     the pages as a PDF document, into a file or a pipe only\n"
    "  -o FILE   the output file, written whole or not at all (- or none: standard output)\n"
    "\n"
    "Example:\n"
    "  mirto report amp.dat > amp.txt\n"
    "  mirto report left.dat right.dat --pdf -o book.pdf\n",
    {.valued = {"-o"},
     .flags = {"--cp437", "--pdf"},
     .leastOperands = 1,
     .mostOperands = SIZE_MAX,
     .operands = "one or more input files"},
    runReport,
};

}  // namespace mirto::cli
