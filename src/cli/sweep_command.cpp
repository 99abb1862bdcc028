// `mirto sweep -o SWEEP.wav`: the exponential sweep as a mono WAV file.
#include <cstdio>

#include "cli/command_table.h"
#include "cli/set_files.h"
#include "console/cp437.h"
#include "console/error_report.h"
#include "measure/audio_file.h"

namespace mirto::cli {

namespace {

// "sweep 10 Hz to 23520 Hz, 10 s at 48000 Hz, -12 dBFS; 11 s with the silence after it,
// written to sweep.wav"
void reportSweep(const measure::SweepPlan& plan, const std::string& output) {
  char length[32];
  // The total counts the silence too: 528000 samples at 48000 Hz print as "11", since %g drops
  // trailing zeros. The cast keeps the division from cutting off a fraction.
  std::snprintf(length, sizeof length, "%g", static_cast<double>(plan.totalSamples) / plan.rate);
  const std::string description = measure::describeSweep(plan);
  // Starts the line at the word "sweep", leaving out what the description has before it. The
  // description must contain that word, or substr throws std::out_of_range. The line goes to
  // standard error, so it cannot mix with a WAV file sent to standard output.
  reportError(description.substr(description.find("sweep ")) + "; " + length +
              " s with the silence after it, written to " + shownText(output == "-" ? "standard output" : output));
}

int runSweep(const Options& options) {
  if (!options.has("-o")) throw UsageError{"'sweep' needs the file to write: -o SWEEP.wav"};
  // Asked before the sweep is computed, so that a refused output costs no work.
  refuseBinaryOntoTerminal(options.value("-o"), "a WAV file");
  const std::string bits = options.value("--bits", "32");
  // Compared as text, so "032" or "24 " is refused too, and the std::stoi below meets nothing but
  // these three numbers.
  if (bits != "32" && bits != "24" && bits != "16")
    throw UsageError{"--bits takes 32 (float), 24 or 16; not " + quoted(bits)};
  const measure::SweepPlan plan = sweepPlanOf(options);
  const std::string output = options.value("-o");
  std::string bytes;
  try {
    // Samples, rate and description come from one plan, so the text stored in the file agrees with
    // its sound. The whole file is encoded in memory before writeOutput opens anything, and a
    // failure here leaves an existing output as it was.
    bytes = measure::encodeWav(measure::sweepSamples(plan), plan.rate, std::stoi(bits), measure::describeSweep(plan));
  } catch (const measure::AudioFileError& error) {
    throw CommandFailure{output + ": " + error.reason};
  }
  writeOutput(output, bytes);
  // Reached only when writeOutput has returned, so the line never announces a file that could not
  // be written.
  if (!options.flag("--quiet")) reportSweep(plan, output);
  return 0;
}

}  // namespace

// The option lists here, the help text and what runSweep and sweepPlanOf read must change
// together: a new option needs its place in `valued` or `flags` as well as in the help.
const Command SWEEP_COMMAND{
    "sweep",
    "an exponential sine sweep as a WAV file, to play and record",
    "mirto sweep -o SWEEP.wav [--seconds S] [--rate HZ] [--from HZ] [--to HZ] [--level DBFS]\n"
    "                   [--bits 32|24|16]",
    "An exponential sine sweep as a mono WAV file, with a second of silence after it,\n"
    "to be played through the device and recorded; measure turns the recording into a\n"
    "data file. The file's description records the sweep, so measure knows it again.\n"
    "\n"
    "Options:\n"
    "  -o FILE         the WAV file to write; '-' is standard output, a pipe or a file\n"
    "  --seconds S     the sweep's length, 1 to 600 seconds (default 10)\n"
    "  --rate HZ       its sample rate (default 48000; 48000 or more covers the 20 kHz\n"
    "                  band)\n"
    "  --from HZ       where it starts (default 10)\n"
    "  --to HZ         where it ends (default and at most 0.49 x the rate)\n"
    "  --level DBFS    its peak level, -60 to 0 (default -12)\n"
    "  --bits B        the samples: 32 (float, the default), 24 or 16\n"
    "  --quiet         no line on standard error of what was written\n"
    "\n"
    "Example:\n"
    "  mirto sweep -o sweep.wav --seconds 5\n",
    {.valued = {"-o", "--seconds", "--rate", "--from", "--to", "--level", "--bits"},
     .flags = {"--quiet"},
     .leastOperands = 0,
     .mostOperands = 0,
     .operands = "no input file"},
    runSweep,
};

}  // namespace mirto::cli
