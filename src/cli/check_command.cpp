// `mirto check FILE.dat... --limits MASK.csv`: each data file against a limits file, PASS or
// FAIL, the exit status telling a script whether all passed.
#include "cli/command_table.h"
#include "cli/limits_file.h"
#include "cli/set_files.h"
#include "console/cp437.h"

namespace mirto::cli {

namespace {

// 65,536 operands at most; runCheck holds the sets of all of them in memory at once.
constexpr std::size_t MOST_FILES = 1u << 16;
constexpr int SOME_FAILED = 1;

// Everything is read before anything is judged, and the report is written in one piece at the end.
// A reader that throws on the last file therefore leaves no partial report on standard output.
int runCheck(const Options& options) {
  // The grammar below lets --limits take a value but does not demand it, so its absence is caught
  // here; runCommand adds the command's name to the error.
  if (!options.has("--limits")) throw UsageError{"'check' needs the limits to check against: --limits MASK.csv"};
  const BandLimits limits = readLimitsFile(options.value("--limits"));
  std::vector<MeasurementSet> sets;
  for (const std::string& operand : options.operands) sets.push_back(readDataSet(operand));
  std::string report;
  bool allPassed = true;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    // sets[i] belongs to operands[i], as one set was pushed for each operand in order. The verdict
    // is taken before the && below, so files after a failed one are still checked and reported.
    const LimitsVerdict verdict = checkBandLimits(sets[i], limits);
    allPassed = allPassed && verdict.passed();
    report += shownText(options.operands[i]) + ": " + verdictText(verdict) + "\n";
  }
  writeOutput("-", report);
  return allPassed ? 0 : SOME_FAILED;
}

}  // namespace

// The minimum of one operand matters: with none, runCheck would leave allPassed true and return 0.
const Command CHECK_COMMAND{
    "check",
    "data files against a limits file: PASS or FAIL",
    "mirto check FILE.dat... --limits MASK.csv",
    "Each data file against the limits of a limits file, one line each on standard\n"
    "output: PASS and the band closest to a limit, or FAIL and every band outside\n"
    "with how far it lies above or below. Exit status 0 when every file passes, 1\n"
    "when some fail (or a file cannot be read), 2 for a wrong argument.\n"
    "\n"
    "A limits file is CSV: a band's frequency in Hz (31.5, 63 ... 20000), the lower\n"
    "and the upper limit in dB; a header row whose second column names 'nominal'\n"
    "makes the two numbers the nominal level and the tolerance either side. Lines\n"
    "beginning with '#' are comments; '# relative to 1000' makes the limits hold for\n"
    "the levels less the 1 kHz band's. Bands left out are not checked.\n"
    "\n"
    "Options:\n"
    "  --limits FILE    the limits file; '-' is standard input\n"
    "\n"
    "Example:\n"
    "  mirto check left.dat right.dat --limits amplifier.csv\n",
    {.valued = {"--limits"},
     .flags = {},
     .leastOperands = 1,
     .mostOperands = MOST_FILES,
     .operands = "one or more data files"},
    runCheck,
};

}  // namespace mirto::cli
