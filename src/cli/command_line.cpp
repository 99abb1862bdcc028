/*
 * Turns the program's arguments into one command, runs it and gives back the exit status.
 * parseCommand checks the words against the table in grammars() and fills a Command; runCommand
 * hands that to the function for its name, which turns option texts into typed options, reads the
 * input, and writes the result through the cli helpers. Errors travel as exceptions up to
 * runCommandLine, which alone turns them into messages and a status: 2 for a wrong argument, 1 for
 * work that failed. The command functions rely on parseCommand's count of operands, so they must
 * not run on a Command that has not passed through it.
 */
#include "cli/command_line.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>

#include "cli/chart_image.h"
#include "cli/csv_table.h"
#include "cli/import_input.h"
#include "cli/measure_command.h"
#include "cli/response_import.h"
#include "cli/set_files.h"
#include "cli/sweep_command.h"
#include "cli/text_fields.h"
#include "console/cp437.h"
#include "console/error_report.h"
#include "files/data_file.h"
#include "chart/overlay_chart.h"
#include "cli/chart_terminal.h"

namespace mirto {

namespace {

using cli::CommandFailure;

// A wrong argument: the message, then the synopsis.
struct UsageError : ProgramException {
  explicit UsageError(std::string line) : message(std::move(line)) {}
  // The pointer leads into `message`, so it holds only as long as the exception object itself.
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
};

// The arguments after sorting, still as text: parseCommand settles which options exist and whether
// they have a value, and the command's own function judges what the value says.
struct Command {
  std::string name;
  std::vector<std::string> operands;
  std::map<std::string, std::string> values;  // options with a value: -o, --title, --scale, --format
  std::set<std::string> flags;                // --paper, --cp437
  bool help = false;

  // True for an option given with an empty value too, as in '--title=': given and empty is not the
  // same as left out.
  bool has(const std::string& option) const { return values.count(option) != 0; }
  // `otherwise` stands in only for an option that was left out; one given as empty comes back
  // empty. Without `otherwise` both read as an empty string, so callers that must tell them apart
  // ask has() first.
  std::string value(const std::string& option, const std::string& otherwise = "") const {
    auto found = values.find(option);
    return found == values.end() ? otherwise : found->second;
  }
};

// What one command accepts: `valued` options take a text, attached with '=' or as the next
// argument, and `flags` take none.
struct Grammar {
  std::set<std::string> valued;
  std::set<std::string> flags;
  bool checksItsOperands = false;  // else it takes exactly one input file
};

// The one list of command names and their options. A row added here also needs its branch in
// runCommand, which takes a name it does not test for as report, and its lines in synopsisText and
// usageText, which are written by hand.
const std::map<std::string, Grammar>& grammars() {
  static const std::map<std::string, Grammar> table{
      {"export", {{"-o"}, {}}},
      {"import", {{"-o", "--title", "--skip", "--column", "--relative-to", "--offset", "--average"}, {"--force"}}},
      {"chart", {{"-o", "--scale", "--format"}, {"--paper", "--monochrome", "--difference"}}},
      {"report", {{}, {"--cp437"}}},
      {"sweep", {{"-o", "--seconds", "--rate", "--from", "--to", "--level", "--bits"}, {}, true}},
      {"measure",
       {{"-o", "--sweep", "--title", "--reference", "--calibration", "--relative-to", "--channel", "--seconds",
         "--rate", "--from", "--to", "--level", "--device", "--save-recording"},
        {"--live"},
        true}},
  };
  return table;
}

// `arguments` must hold at least the command's name. The rest is sorted in one pass from left to
// right, and the operands are counted only after it, since options may stand before, between or
// after them.
Command parseCommand(const std::vector<std::string>& arguments) {
  Command command;
  command.name = arguments.front();
  auto grammar = grammars().find(command.name);
  if (grammar == grammars().end()) throw UsageError{"unknown command or option '" + command.name + "'"};
  bool operandsOnly = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    // A lone '-' is an operand, not an option, and after '--' every argument is one, so a file
    // named '-x.dat' can be given as '-- -x.dat'.
    if (operandsOnly || argument == "-" || !argument.starts_with("-")) {
      command.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      operandsOnly = true;
      continue;
    }
    // Tested before the grammar, so every command has it without a row entry. The pass goes on
    // after it: an unknown option further along is still an error, while the count of operands is
    // no longer checked.
    if (argument == "-h" || argument == "--help") {
      command.help = true;
      continue;
    }
    std::string value;
    bool attached = false;
    // Only long options are split, and at the first '=': '--title=a=b' gives the option '--title'
    // and the value 'a=b'. '-o=x' stays whole and is refused below as an unknown option.
    if (auto equals = argument.find('='); argument.starts_with("--") && equals != std::string::npos) {
      value = argument.substr(equals + 1);
      argument.resize(equals);
      attached = true;
    }
    // A flag with a value attached, such as '--paper=1', fails this test, is not among the valued
    // options either, and so ends in the error below.
    if (grammar->second.flags.count(argument) != 0 && !attached) {
      command.flags.insert(argument);
    } else if (grammar->second.valued.count(argument) != 0) {
      if (!attached) {
        // The next argument is taken whatever it looks like, so that '--offset -3' and '-o -'
        // work. Moving `i` here also keeps the loop from reading the value again as an operand or
        // option.
        if (++i == arguments.size()) throw UsageError{"option '" + argument + "' needs a value"};
        value = arguments[i];
      }
      // An option given twice keeps its last value.
      command.values[argument] = value;
    } else {
      throw UsageError{"'" + command.name + "' has no option '" + argument + "'"};
    }
  }
  // chart has a range of its own and must be tested before the general rule: its row leaves
  // checksItsOperands false, so the branch below would hold it to one file.
  if (command.name == "chart" && !command.help) {
    if (command.operands.empty() || command.operands.size() > MOST_CURVES) {
      throw UsageError{"'chart' takes one to " + std::to_string(MOST_CURVES) + " input files" +
                       (command.operands.empty() ? "" : ", not " + std::to_string(command.operands.size()))};
    }
  } else if (!command.help && !grammar->second.checksItsOperands && command.operands.size() != 1) {
    throw UsageError{"'" + command.name + "' takes one input file" +
                     (command.operands.empty() ? "" : ", not " + std::to_string(command.operands.size()))};
  }
  return command;
}

// ---------------------------------------------------------------------------------------------
// export, import

int exportCommand(const Command& command) {
  const std::string output = command.value("-o", "-");
  // Done before anything is read or written, so that a command naming its own input as output
  // stops with the file still whole.
  cli::refuseOutputThatIsAnInput(output, command.operands);
  const MeasurementSet set = cli::readDataSet(command.operands[0]);
  cli::writeOutput(output, cli::exportCsv(set));
  return 0;
}

// A whole number from `least` to `most` for an option; UsageError otherwise.
int wholeNumber(const Command& command, const std::string& option, int least, int most) {
  // Not a number, a fraction and a number out of range share one message. 2.5 fails because its
  // floor is 2, and a NaN fails because it is unequal even to itself. The range is tested before
  // the cast, so the cast stays within int as long as `most` does.
  const std::string text = command.value(option);
  const auto number = cli::fieldNumber(text);
  if (!number || *number != std::floor(*number) || *number < least || *number > most) {
    throw UsageError{option + " takes a whole number from " + std::to_string(least) + " to " + std::to_string(most) +
                     "; not '" + text + "'"};
  }
  return static_cast<int>(*number);
}

// Fields whose option was not given keep the defaults of ImportOptions. The input is not opened
// yet, so a wrong value is reported before any reading.
cli::ImportOptions importOptions(const Command& command) {
  cli::ImportOptions options;
  if (command.has("--skip")) options.skip = wholeNumber(command, "--skip", 0, 1 << 30);
  if (command.has("--column")) options.column = wholeNumber(command, "--column", 1, 15);
  if (command.has("--average")) {
    if (command.value("--average") != "third-octave") {
      throw UsageError{"--average takes third-octave; not '" + command.value("--average") + "'"};
    }
    options.average = true;
  }
  if (command.has("--relative-to")) {
    const auto hertz = cli::fieldNumber(command.value("--relative-to"));
    // Without a number the loop does not start, and with a number that is no band's nominal
    // frequency nothing matches; both leave relativeToBand unset for the test below. The
    // comparison is exact: 1000 finds its band, 1001 does not, and nothing is rounded to the
    // nearest.
    for (int b = 1; b <= BAND_COUNT && hertz; ++b) {
      if (*hertz == cli::nominalFrequency(b)) options.relativeToBand = b;
    }
    if (!options.relativeToBand) {
      throw UsageError{"--relative-to takes a band's frequency in Hz (31.5, 63, 125 ... 1000 ... 16000, 20000); not '" +
                       command.value("--relative-to") + "'"};
    }
  }
  if (command.has("--offset")) {
    const auto decibels = cli::fieldNumber(command.value("--offset"));
    if (!decibels || !cli::fitsSingle(*decibels)) {
      throw UsageError{"--offset takes a number of dB; not '" + command.value("--offset") + "'"};
    }
    options.offset = *decibels;
  }
  options.force = command.flags.count("--force") != 0;
  return options;
}

// Nothing is written until the whole input has been read and accepted, so a refused input leaves
// the output as it was.
int importCommand(const Command& command) {
  const std::string& input = command.operands[0];
  const std::string output = command.value("-o", cli::defaultDataName(input));
  const cli::ImportOptions options = importOptions(command);
  cli::refuseOutputThatIsAnInput(output, command.operands);
  cli::ImportedSet imported;
  try {
    // The blocks go to one ImportInput in the order they are read; finish() may come only after
    // the last of them, as it yields the set for the whole input.
    cli::ImportInput reading(options);
    cli::readInputBlocks(input, [&](std::string_view block) { reading.take(block); });
    imported = reading.finish();
  } catch (const cli::ImportRefusal& refusal) {
    throw CommandFailure{input + (refusal.line > 0 ? ":" + std::to_string(refusal.line) : "") + ": " + refusal.reason};
  }
  // --title wins over everything; next comes the title a table brought with it, left alone here;
  // the input's name serves only where neither exists.
  if (command.has("--title")) {
    imported.set.title = cli::commandLineText(command.value("--title"), "the title");
  } else if (!imported.fromTable) {
    imported.set.title = cli::commandLineText(cli::fileName(input), "the title (the input's name)");
  }
  cli::writeDataSet(output, imported.set);
  const std::string shownInput = shownText(input);
  // The notes and the summary follow the write, so they are not shown for a set that could not be
  // written. The summary goes through reportError although nothing failed: the status stays 0.
  for (const std::string& note : imported.notes) reportWarning(shownInput + ": " + note);
  reportError(shownInput + ": " + imported.summary + "; " + std::to_string(BAND_COUNT) + " bands written to " +
              shownText(output));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// chart

cli::ImageOptions imageOptions(const Command& command) {
  // Starts from the defaults of ImageOptions, 2 across and 4 down in colour on black, which stay
  // where no option changes them.
  cli::ImageOptions options;
  options.paper = command.flags.count("--paper") != 0;
  options.colour = command.flags.count("--monochrome") == 0;
  if (command.has("--scale")) {
    const std::string scale = command.value("--scale");
    int across = 0, down = 0;
    char end = 0;
    // The %c is there to catch a rest: '2x4' fills two fields and passes, '2x4k' fills three and
    // '2' only one, and both are refused. The sizes are compared only after the count, when both
    // have been read.
    if (std::sscanf(scale.c_str(), "%dx%d%c", &across, &down, &end) != 2 || across < 1 || down < 1 || across > 16 ||
        down > 16) {
      throw UsageError{"--scale takes AxD, whole numbers from 1 to 16, such as 2x4; not '" + scale + "'"};
    }
    options.across = across;
    options.down = down;
  }
  return options;
}

// Only `text` is lowered, so `ending` must be given in lower case. The cast is needed because
// tolower takes no negative values other than EOF, which bytes above 127 can be where char is
// signed.
bool endsWithIgnoringCase(const std::string& text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  for (std::size_t i = 0; i < ending.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - ending.size() + i])) != ending[i]) return false;
  }
  return true;
}

// --format decides over the name, so '-o chart.png --format svg' writes SVG. Standard output has
// no ending to go by and gets PNG unless --format says otherwise.
std::string imageFormat(const Command& command, const std::string& output) {
  if (command.has("--format")) {
    const std::string format = command.value("--format");
    if (format != "png" && format != "svg") throw UsageError{"--format takes png or svg; not '" + format + "'"};
    return format;
  }
  if (endsWithIgnoringCase(output, ".svg")) return "svg";
  if (endsWithIgnoringCase(output, ".png") || output == "-") return "png";
  throw UsageError{"'" + output + "' ends neither in .png nor in .svg; say which with --format"};
}

// Everything that can be wrong with the arguments is tested before the first data file is read.
// The sets are then read in the order of the operands, which fixes the order of the curves and
// which set the others are compared with.
int chartCommand(const Command& command) {
  const cli::ImageOptions options = imageOptions(command);
  // Without -o the chart is drawn on the terminal, so there must be one. '-o -' is not held to
  // this and sends the picture's bytes to standard output.
  if (!command.has("-o") && !isatty(STDOUT_FILENO)) {
    throw UsageError{"standard output is not a terminal: name the picture with -o FILE.png or -o FILE.svg"};
  }
  const std::string output = command.value("-o");
  // 'terminal' is a third format for use in this function only: --format cannot name it, and
  // imageFormat is asked only when there is an output to name.
  const std::string format = command.has("-o") ? imageFormat(command, output) : "terminal";
  const bool difference = command.flags.count("--difference") != 0;
  if (difference && command.operands.size() < 2) {
    throw UsageError{"--difference takes two or more input files: each one after the first minus the first"};
  }
  if (format != "terminal") cli::refuseOutputThatIsAnInput(output, command.operands);
  std::vector<MeasurementSet> sets;
  for (const std::string& operand : command.operands) sets.push_back(cli::readDataSet(operand));
  // One set fewer comes out than went in, so this must precede the tests of sets.size(): two files
  // leave a single difference, which is drawn as one plain chart without a legend.
  if (difference) sets = differenceSets(sets);
  if (format == "terminal") {
    cli::showChartOnTerminal(sets, options);
    return 0;
  }
  // Dashes take the place of colour. chartSvg makes the same choice from options.colour when it
  // draws the curves anew, so the screen and the vector lines agree.
  const Screen screen = sets.size() == 1 ? cli::chartScreen(sets.front()) : cli::chartScreen(sets, !options.colour);
  if (format == "svg") {
    // SVG needs both: its curves come from `sets` and its characters from `screen`, so the two
    // must belong together. PNG is made from the screen's pixels alone.
    cli::writeOutput(output, cli::chartSvg(sets, screen, options));
  } else {
    cli::writeOutput(output, cli::chartPng(screen, options));
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// report

int reportCommand(const Command& command) {
  // The raw bytes hold the file's control codes as they are; a terminal would obey them.
  if (command.flags.count("--cp437") != 0 && isatty(STDOUT_FILENO)) {
    throw UsageError{"standard output is a terminal: --cp437 gives raw bytes only into a file or a pipe"};
  }
  const MeasurementSet set = cli::readDataSet(command.operands[0]);
  const std::string bytes = cli::tabularReportBytes(set);
  if (command.flags.count("--cp437") != 0) {
    cli::writeOutput("-", bytes);
    return 0;
  }
  std::string text;
  // The conversion goes line by line and ends each one with a plain newline, so the line ends of
  // the output are set here rather than by the report's bytes.
  for (std::string_view line : cli::splitLines(bytes)) text += cp437ToLocale(line) + "\n";
  cli::writeOutput("-", text);
  return 0;
}

// The last return stands for report without testing the name; that holds because parseCommand lets
// through only the names in grammars().
int runCommand(const Command& command) {
  if (command.name == "export") return exportCommand(command);
  if (command.name == "import") return importCommand(command);
  if (command.name == "chart") return chartCommand(command);
  if (command.name == "sweep" || command.name == "measure") {
    // These two check their operands themselves, as their rows say, so the list may be empty here.
    // Their values and flags are passed on as text.
    const cli::CommandOptions options{command.operands, command.values, command.flags};
    return command.name == "sweep" ? cli::sweepCommand(options) : cli::measureCommand(options);
  }
  return reportCommand(command);
}

}  // namespace

// Printed after a wrong argument as well as at the head of the help, so it is kept to the bare
// forms of the commands.
std::string synopsisText() {
  return "Usage: mirto\n"
         "       mirto export FILE.dat [-o OUT.csv]\n"
         "       mirto import FILE [-o OUT.dat] [--title TEXT] [--skip N] [--column N]\n"
         "                    [--relative-to HZ] [--offset DB] [--average third-octave] [--force]\n"
         "       mirto chart FILE.dat... [-o OUT.png|OUT.svg|-] [--scale AxD] [--paper] [--monochrome]\n"
         "                   [--difference] [--format png|svg]\n"
         "       mirto report FILE.dat [--cp437]\n"
         "       mirto sweep -o SWEEP.wav [--seconds S] [--rate HZ] [--from HZ] [--to HZ] [--level DBFS]\n"
         "                   [--bits 32|24]\n"
         "       mirto measure RECORDING.wav --sweep SWEEP.wav [-o OUT.dat] [--title TEXT]\n"
         "                   [--reference REF.wav] [--calibration FILE] [--relative-to HZ] [--channel N]\n"
         "       mirto measure --live [sweep options] [-o OUT.dat] [--device NAME] [--save-recording FILE.wav]\n"
         "       mirto --help | --version\n";
}

// The limits and defaults named here are plain text, not taken from the code: '2x4' repeats
// ImageOptions and 'up to 8' repeats MOST_CURVES, and a change there must be made here too.
std::string usageText() {
  return synopsisText() +
         "\n"
         "Without arguments, mirto runs its screens in the terminal.\n"
         "\n"
         "Commands:\n"
         "  export   the data file as CSV: band, frequency_hz, response_db rows for the\n"
         "           13 bands, then the title and text lines 1 to 15 as '# ' comments\n"
         "  import   a data file from a frequency/level text file (CSV, semicolons with\n"
         "           decimal commas, tabs or blanks; '#', '*', ';', '%' comments; lines\n"
         "           before and after the rows of numbers skipped), interpolated over log\n"
         "           frequency at the 13 bands; also a table that export wrote\n"
         "  chart    the chart as PNG or SVG, or on the terminal without -o; up to 8\n"
         "           files on one chart, each curve in a colour of its own, with a legend\n"
         "  report   the tabular report in the locale's encoding\n"
         "  sweep    an exponential sine sweep as a mono WAV file, with a second of silence\n"
         "           after it (defaults: 10 s, 48000 Hz, 10 Hz to 24 kHz, -12 dBFS, float)\n"
         "  measure  the 13 band levels of a recording of that sweep played through the\n"
         "           device, as a data file: each band the mean of |H|^2 over its third\n"
         "           octave, 0 dB for unity gain; text lines 1 and 2 the conditions, peak\n"
         "           and signal to noise ratio, lines 3 to 15 the 2nd and 3rd harmonic\n"
         "           distortion per band; --live plays the sweep and records the input\n"
         "\n"
         "Options:\n"
         "  -o FILE         write to FILE; '-' is standard output (export: the default;\n"
         "                  import: the input's name ending in .dat)\n"
         "  --title TEXT    the title of the imported set (default: the input's name)\n"
         "  --skip N        import: leave the first N lines unread\n"
         "  --column N      import: the Nth curve of a file of several (default 1)\n"
         "  --relative-to HZ  import: 0 dB at the band of HZ Hz, such as 1000\n"
         "  --offset DB     import: DB added to every band\n"
         "  --average third-octave  import: each band the power mean over its third\n"
         "                  octave, not the level at its frequency\n"
         "  --force         import: a file whose header speaks of ohms or impedance too\n"
         "  --scale AxD     each screen pixel A across and D down (default 2x4: 1280x800)\n"
         "  --paper         on white, the curve black and the grid grey, instead of on black\n"
         "  --monochrome    every curve in one colour, told apart by dashes (as NO_COLOR\n"
         "                  does on the terminal)\n"
         "  --difference    each file after the first minus the first\n"
         "  --format F      png or svg, where the output's name does not say\n"
         "  --cp437         the report's bytes as the program saves them, into a file or a\n"
         "                  pipe only (refused when standard output is a terminal)\n"
         "  --seconds S     the sweep's length, 1 to 600 seconds\n"
         "  --rate HZ       its sample rate (48000 or more covers the 20 kHz band)\n"
         "  --from HZ, --to HZ  where it starts and ends (to: at most 0.49 x the rate)\n"
         "  --level DBFS    its peak level, -60 to 0\n"
         "  --bits B        the sweep file's samples: 32 (float) or 24\n"
         "  --sweep FILE    the sweep file that was played (measure)\n"
         "  --reference F   a recording of the sweep without the device; its response cancels\n"
         "  --calibration F a microphone's calibration, frequency/dB text as import reads\n"
         "  --relative-to HZ  shift the levels so that this band reads 0 dB\n"
         "  --channel N     the channel of a recording with several (1 is the first)\n"
         "  --live          play the sweep and record the input on the sound device\n"
         "  --device NAME   the sound device to measure with (default: the system's)\n"
         "  --save-recording F  keep the live recording as a WAV file\n"
         "  -h, --help      this text\n"
         "  --version       the program's version\n"
         "\n"
         "Printing: PRINTER (or LPDEST) names the print queue, as for lp.\n"
         "Exit status: 0 done, 1 a file could not be read or written, 2 a wrong argument.\n";
}

// `arguments` must not be empty, as the first is read without a test; running without arguments is
// the caller's case. The value returned is the process's exit status.
int runCommandLine(const std::vector<std::string>& arguments) {
  // Must come before any text is converted or shown, since report puts its lines into the locale's
  // encoding through cp437ToLocale.
  std::setlocale(LC_ALL, "");
  // A file size limit is a write error that leaves no file behind, not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string& first = arguments.front();
  // These words count only in first place and are tested before parsing, so whatever follows them
  // is not looked at.
  if (first == "--help" || first == "-h" || first == "help") {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (first == "--version") {
    // The parts are joined by the compiler, so MIRTO_VERSION has to be defined as a string
    // literal.
    std::fputs("mirto " MIRTO_VERSION "\n", stdout);
    return 0;
  }
  // Parsing and running share one try, because a command's own function can still find a wrong
  // argument, such as a bad --scale, and that has to end like one found by the parser.
  try {
    const Command command = parseCommand(arguments);
    // Help is answered before the command runs, so 'mirto chart --help' needs no file.
    if (command.help) {
      std::fputs(usageText().c_str(), stdout);
      return 0;
    }
    return runCommand(command);
  } catch (const UsageError& error) {
    reportError(error.message);
    std::fputs((synopsisText() + "Try 'mirto --help' for more.\n").c_str(), stderr);
    return 2;
  } catch (const cli::ArgumentError& error) {
    // UsageError is local to this source, so ArgumentError is its counterpart for the code under
    // cli; it gives the same synopsis and the same status 2.
    std::fprintf(stderr, "mirto: %s\n%sTry 'mirto --help' for more.\n", error.message.c_str(), synopsisText().c_str());
    return 2;
  } catch (const CommandFailure& failure) {
    // The arguments were in order and the work failed, so the message stands alone, without the
    // synopsis.
    reportError(failure.message);
    return 1;
  } catch (const FatalError& error) {
    // One of the program's own errors outside a file: reported as the screens report it.
    reportError(fatalErrorMessage(error));
    return 1;
  }
}

}  // namespace mirto
