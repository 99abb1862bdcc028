// `mirto average A.dat B.dat ...`: several measurements (positions, units) as one data file.
#include <algorithm>
#include <cstdio>

#include "cli/command_table.h"
#include "cli/set_files.h"
#include "cli/text_fields.h"
#include "console/error_report.h"
#include "model/band_average.h"

namespace mirto::cli {

namespace {

// As many sets as a command line holds.
constexpr std::size_t MOST_SETS = 1u << 16;

// Everything that can be refused from the command line alone is checked before the first data file
// is read. The output is written after the averages and the spreads both exist, so an exception on
// the way there leaves it untouched.
int runAverage(const Options& options) {
  if (!options.has("-o")) throw UsageError{"'average' needs the data file to write: -o AVG.dat"};
  // Without --mean the fallback "power" is compared with "db" and gives the power mean.
  const BandMean mean = choiceOption(options, "--mean", {"power", "db"}, "power") == "db" ? BandMean::Decibel
                                                                                          : BandMean::Power;
  // Left empty without --title, and averageSets gets it that way, so an absent title stays
  // distinct from a given one.
  std::optional<std::string> title;
  if (options.has("--title")) title = commandLineText(options.value("--title"), "the title");
  const std::string output = options.value("-o");
  // This has to come before writeDataSet, which would otherwise replace a measurement with the
  // average made from it.
  refuseOutputThatIsAnInput(output, options.operands);
  // The two lists grow in step: names[i] belongs to sets[i].
  std::vector<MeasurementSet> sets;
  std::vector<std::string> names;
  for (const std::string& operand : options.operands) {
    sets.push_back(readDataSet(operand));
    names.push_back(commandLineText(fileName(operand), "a file's name"));
  }
  // Levels are combined band by band, so the sets have to agree on frequencies before averageSets
  // and bandSpreads run.
  if (const auto b = bandAtAnotherFrequency(sets)) {
    throw CommandFailure{"the sets' band " + std::to_string(*b) +
                         " lies at different frequencies; only sets of the same bands average"};
  }
  const MeasurementSet average = averageSets(sets, names, mean, title);
  const auto spreads = bandSpreads(sets);
  writeDataSet(output, average);
  // Dereferencing the result needs at least one spread. With one band from -3 to 1.5 dB and
  // another from 0 to 4 dB, the first wins, 4.5 against 4, and is reported as "4.50".
  const BandSpread widest = *std::max_element(spreads.begin(), spreads.end(), [](BandSpread a, BandSpread b) {
    return a.highest - a.lowest < b.highest - b.lowest;
  });
  char spread[32];
  std::snprintf(spread, sizeof spread, "%.2f", static_cast<double>(widest.highest - widest.lowest));
  // The summary goes through reportError although the command has succeeded; the exit status is
  // still 0.
  reportError(output + ": " + (mean == BandMean::Power ? "the power mean" : "the mean of the dB levels") + " of " +
              std::to_string(sets.size()) + " sets, the widest spread " + spread + " dB");
  return 0;
}

}  // namespace

// An option that runAverage reads has to stand in .valued too, and the minimum of two operands is
// what gives the mean and the spread something to compare.
const Command AVERAGE_COMMAND{
    "average",
    "several data files as one: each band's mean and spread",
    "mirto average FILE.dat FILE.dat... -o AVG.dat [--mean power|db] [--title TEXT]",
    "The band levels of several data files (a loudspeaker at several microphone\n"
    "positions, or several units of one device) as one data file: each band the\n"
    "power mean, 10 log10 of the mean of 10^(L/10), or with --mean db the mean of the\n"
    "levels. Text line 1 names the inputs, line 2 gives the widest spread, lines 3\n"
    "to 15 each band's lowest and highest level. The sets must have the same bands.\n"
    "\n"
    "Options:\n"
    "  -o FILE          the data file to write\n"
    "  --mean M         power (the default) or db\n"
    "  --title TEXT     the set's title (default: the first file's)\n"
    "\n"
    "Example:\n"
    "  mirto average seat1.dat seat2.dat seat3.dat -o room.dat --title 'Listening area'\n",
    {.valued = {"-o", "--mean", "--title"},
     .flags = {},
     .leastOperands = 2,
     .mostOperands = MOST_SETS,
     .operands = "two or more input files"},
    runAverage,
};

}  // namespace mirto::cli
