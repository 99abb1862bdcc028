/*
 * Turns the options of `sweep` into a plan, computes the samples, encodes them as WAV in memory
 * and writes the bytes in one go. The options are checked before a sample is computed and the
 * writing comes last, so a refused option or a failed encoding leaves an existing output as it
 * was. Wrong use throws ArgumentError, a failure to encode or write CommandFailure.
 */
#include "cli/sweep_command.h"

#include <charconv>
#include <cmath>

#include "cli/set_files.h"
#include "measure/audio_file.h"

namespace mirto::cli {

double numberOption(const std::string& option, const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "48k" is caught by `end`. It also
  // accepts "inf" and "nan", which isfinite turns away.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    throw ArgumentError{option + " takes a number; not '" + text + "'"};
  }
  return value;
}

measure::SweepPlan sweepPlanOf(const CommandOptions& options) {
  measure::SweepSettings settings;
  // An option that is not given leaves the default of SweepSettings in place.
  const auto take = [&](const char* option, double& into) {
    if (options.has(option)) into = numberOption(option, options.value(option));
  };
  take("--seconds", settings.seconds);
  take("--rate", settings.rate);
  take("--from", settings.from);
  take("--to", settings.to);
  take("--level", settings.levelDbfs);
  if (settings.rate != std::round(settings.rate))
    throw ArgumentError{"--rate takes a whole number of samples a second"};
  const measure::SweepPlan plan = measure::planSweep(settings);
  if (auto problem = measure::sweepProblem(plan))
    throw ArgumentError{"the sweep cannot measure the 13 bands: " + *problem};
  return plan;
}

int sweepCommand(const CommandOptions& options) {
  if (!options.operands.empty()) throw ArgumentError{"'sweep' takes no input file"};
  if (!options.has("-o")) throw ArgumentError{"'sweep' needs the file to write: -o SWEEP.wav"};
  const std::string bits = options.value("--bits", "32");
  if (bits != "32" && bits != "24") throw ArgumentError{"--bits takes 32 (float) or 24; not '" + bits + "'"};
  const measure::SweepPlan plan = sweepPlanOf(options);
  const std::string output = options.value("-o");
  std::string bytes;
  try {
    // stoi cannot fail here, as only "32" and "24" get past the check above.
    bytes = measure::encodeWav(measure::sweepSamples(plan), plan.rate, std::stoi(bits), measure::describeSweep(plan));
  } catch (const measure::AudioFileError& error) {
    throw CommandFailure{output + ": " + error.reason};
  }
  writeOutput(output, bytes);
  return 0;
}

}  // namespace mirto::cli
