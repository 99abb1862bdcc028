// `mirto limits GOLDEN.dat...`: a limits file learned from units known to be good.
#include "cli/command_table.h"
#include "cli/set_files.h"
#include "console/cp437.h"
#include "console/error_report.h"
#include "model/band_average.h"
#include "model/band_limits.h"

namespace mirto::cli {

namespace {

// Upper bound for the operands in the grammar below: 65536 files.
constexpr std::size_t MOST_FILES = 1u << 16;
// A margin wider than the whole chart is no tolerance.
constexpr double WIDEST_MARGIN_DB = 100;

// The margin in dB, 0 where the option is absent. A negative one is refused, since it would narrow
// the limits and could shut out the very units they are learned from.
double marginOf(const Options& options) {
  if (!options.has("--margin")) return 0;
  const double margin = numberOption(options, "--margin");
  if (margin < 0 || margin > WIDEST_MARGIN_DB) {
    throw UsageError{"--margin takes a number of dB from 0 to 100; not " + quoted(options.value("--margin"))};
  }
  return margin;
}

// Settles the options first, then reads every unit, and writes only when all are read, so one
// unreadable file means no limits file.
int runLimits(const Options& options) {
  const double margin = marginOf(options);
  const std::optional<int> relativeTo = relativeToBand(options);
  const std::string output = options.value("-o", "-");
  refuseOutputThatIsAnInput(output, options.operands);
  std::vector<MeasurementSet> golden;
  // One set per operand; the grammar's minimum of one keeps the list from being empty when the
  // limits are learned.
  for (const std::string& operand : options.operands) golden.push_back(readDataSet(operand));
  std::string text = "# learned from " + std::to_string(golden.size()) + (golden.size() == 1 ? " unit" : " units");
  // The margin is repeated as typed, so "--margin 0.50" reads "widened by 0.50 dB". The fallback
  // "0" has to agree with what marginOf returns without the option.
  text += ", widened by " + options.value("--margin", "0") + " dB\n";
  // Each unit's file name becomes a "# " comment line, so the limits file itself records what it
  // was learned from.
  for (const std::string& operand : options.operands) text += "# " + shownText(operand) + "\n";
  writeOutput(output, text + bandLimitsText(learnBandLimits(golden, margin, relativeTo)));
  // Nothing is reported when the limits go to standard output; otherwise the line goes to standard
  // error.
  if (output != "-") reportError(output + ": the limits of " + std::to_string(BAND_COUNT) + " bands");
  return 0;
}

}  // namespace

// --relative-to is optional: without it an empty value reaches learnBandLimits.
const Command LIMITS_COMMAND{
    "limits",
    "a limits file learned from units known to be good",
    "mirto limits GOLDEN.dat... [--margin DB] [--relative-to HZ] [-o MASK.csv]",
    "A limits file for the check command from the data files of units known to be\n"
    "good: each band's lowest and highest level among them, widened by the margin\n"
    "either side, to a thousandth of a dB (rounded outward where rounding would shut\n"
    "out a unit). The file is CSV: band_hz, lower_db, upper_db (its form: check\n"
    "--help).\n"
    "\n"
    "Options:\n"
    "  --margin DB       how far beyond the units' levels the limits lie (default 0)\n"
    "  --relative-to HZ  limits of the levels less this band's, so that a unit's gain\n"
    "                    does not matter, only its shape\n"
    "  -o FILE           the limits file to write; '-' is standard output (the default)\n"
    "\n"
    "Example:\n"
    "  mirto limits golden1.dat golden2.dat golden3.dat --margin 0.5 -o amplifier.csv\n",
    {.valued = {"-o", "--margin", "--relative-to"},
     .flags = {},
     .leastOperands = 1,
     .mostOperands = MOST_FILES,
     .operands = "one or more data files"},
    runLimits,
};

}  // namespace mirto::cli
