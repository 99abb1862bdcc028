// `mirto import FILE`: a data file from a frequency/level text file or a table of export.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "chart/chart_grid.h"
#include "cli/command_table.h"
#include "cli/import_input.h"
#include "cli/set_files.h"
#include "cli/text_fields.h"
#include "console/cp437.h"
#include "console/error_report.h"

namespace mirto::cli {

namespace {

// No line longer than 1 MiB is read, so no file holds more curves side by side than this.
constexpr int MOST_COLUMNS = 1 << 20;

// Turns the command line into the settings ImportInput works with. Skip, column and offset are
// assigned only where their option is given, so otherwise the defaults of ImportOptions stand.
ImportOptions importOptions(const Options& options) {
  ImportOptions import;
  if (options.has("--skip")) import.skip = wholeNumberOption(options, "--skip", 0, 1 << 30);
  // Curves are counted from 1, so 0 is outside the range passed here, while --skip may be 0.
  if (options.has("--column")) import.column = wholeNumberOption(options, "--column", 1, MOST_COLUMNS);
  import.average = choiceOption(options, "--average", {"third-octave"}, "") == "third-octave";
  import.relativeToBand = relativeToBand(options);
  if (options.has("--offset")) import.offset = decibelOption(options, "--offset");
  import.force = options.flag("--force");
  return import;
}

// Runs one input through ImportInput and gives its refusals the form of a command's failure, with
// the input's name in front.
ImportedSet imported(const std::string& input, const ImportOptions& options) {
  try {
    ImportInput reading(options);
    // Each block goes straight to take(), which may throw; a refusal thus ends the reading early,
    // without waiting for the end of the input.
    readInputBlocks(input, [&](std::string_view block) { reading.take(block); });
    return reading.finish();
  } catch (const ImportRefusal& refusal) {
    throw CommandFailure{inputName(input) + (refusal.line > 0 ? ":" + std::to_string(refusal.line) : "") + ": " +
                         refusal.reason + refusal.remedy};
  }
}

// Levels this far from 0 dB at every band (sound pressure levels, say) leave the +-5 dB
// chart empty.
constexpr float FAR_FROM_ZERO_DB = 20;

// The notice for levels far from 0 dB; none for levels the chart shows. The widest range,
// +-40 dB, is offered only where it holds them.
std::optional<std::string> farLevelsNotice(const MeasurementSet& set) {
  // Both iterators are dereferenced below, which needs at least one response; the set has one per
  // band.
  const auto [lowest, highest] = std::minmax_element(set.responses.begin(), set.responses.end());
  // Levels are far only when all of them lie on the same side: 70 to 95 dB gives a notice as the
  // lowest is above 20, while -30 to 25 dB gives none, as it spans zero.
  if (*lowest <= FAR_FROM_ZERO_DB && *highest >= -FAR_FROM_ZERO_DB) return std::nullopt;
  char levels[96];
  // snprintf cuts the text at the buffer's size, so extreme floats with dozens of digits shorten
  // the message and do not overrun it.
  std::snprintf(levels, sizeof levels, "the levels lie from %.1f to %.1f dB", static_cast<double>(*lowest),
                static_cast<double>(*highest));
  // Levels from 25 to 38 dB still fit the widest chart and get the second suggestion; 70 to 95 dB
  // get only --relative-to.
  const bool fitsWidest = *lowest >= -WIDEST_CHART_RANGE_DB && *highest <= WIDEST_CHART_RANGE_DB;
  return std::string(levels) + " and the chart shows +-5 dB: import with --relative-to 1000 for levels relative to " +
         "the 1 kHz band" + (fitsWidest ? ", or chart them with 'mirto chart --range auto'" : "");
}

// Checks all that can be judged from the options before it reads the input, then settles the
// title, writes the data file, and reports last. Warnings and the summary therefore speak of a
// file already written.
int runImport(const Options& options) {
  const std::string& input = options.operands[0];
  // Standard input has no name from which a data file's name could be derived, so -o must be
  // given. Naming "-" there is an explicit choice and passes.
  if (input == "-" && !options.has("-o")) {
    throw UsageError{"'import -' reads standard input: name the data file to write with -o (-o - for standard output)"};
  }
  // The default name is derived from the input's, so the check below also covers an input that
  // would be overwritten by its own default output.
  const std::string output = options.value("-o", defaultDataName(input));
  const ImportOptions import = importOptions(options);
  refuseOutputThatIsAnInput(output, options.operands);
  ImportedSet set = imported(input, import);
  // A title on the command line wins over everything, even over the one a table carries. Without
  // it a table keeps its own, a measurement file takes its file name, and a measurement from
  // standard input keeps the title the import left in the set.
  if (options.has("--title")) {
    set.set.title = commandLineText(options.value("--title"), "the title");
  } else if (!set.fromTable && input != "-") {
    set.set.title = commandLineText(fileName(input), "the title (the input's name)");
  }
  writeDataSet(output, set.set);
  const std::string shownInput = shownText(inputName(input));
  for (const std::string& note : set.notes) reportWarning(shownInput + ": " + note);
  if (const auto notice = farLevelsNotice(set.set)) reportWarning(shownInput + ": " + *notice);
  // The summary of a success goes through reportError too, to standard error: with "-o -" standard
  // output must hold nothing but the data file.
  reportError(shownInput + ": " + set.summary + "; " + std::to_string(BAND_COUNT) + " bands written to " +
              shownText(output == "-" ? "standard output" : output));
  return 0;
}

}  // namespace

// Options listed as valued take the argument after them; --force stands alone. An option read in
// importOptions or runImport has to be listed here as well.
const Command IMPORT_COMMAND{
    "import",
    "a data file from a frequency/level text file",
    "mirto import FILE [-o OUT.dat] [--title TEXT] [--skip N] [--column N]\n"
    "                    [--relative-to HZ] [--offset DB] [--average third-octave] [--force]",
    "A data file from a frequency/level text file as measurement programs write it\n"
    "(CSV, semicolons with decimal commas, tabs or blanks; '#', '*', ';', '%' comments;\n"
    "lines before and after the rows of numbers skipped), interpolated over log\n"
    "frequency at the 13 bands; also a table that export wrote. What was read goes to\n"
    "standard error.\n"
    "\n"
    "Options:\n"
    "  FILE              the text to read; '-' is standard input\n"
    "  -o FILE           the data file to write (default: the input's name ending\n"
    "                    in .dat, in the current folder); '-' is standard output\n"
    "  --title TEXT      the set's title (default: the input's name)\n"
    "  --skip N          leave the first N lines unread\n"
    "  --column N        the Nth curve of a file of several (default 1); columns\n"
    "                    titled as phase, group delay or impedance are no curves\n"
    "  --relative-to HZ  0 dB at the band of HZ Hz, such as 1000\n"
    "  --offset DB       DB added to every band\n"
    "  --average third-octave  each band the power mean over its third octave, not\n"
    "                    the level at its frequency\n"
    "  --force           take impedance for levels: a file whose header speaks of\n"
    "                    ohms, and impedance columns as curves\n"
    "\n"
    "Example:\n"
    "  mirto import speaker.txt -o speaker.dat --relative-to 1000\n",
    {.valued = {"-o", "--title", "--skip", "--column", "--relative-to", "--offset", "--average"},
     .flags = {"--force"},
     .leastOperands = 1,
     .mostOperands = 1,
     .operands = "one input file"},
    runImport,
};

}  // namespace mirto::cli
