// `mirto chart FILE.dat...`: the chart as a PNG or SVG picture, or on the terminal.
#include <unistd.h>

#include <cctype>

#include "chart/overlay_chart.h"
#include "cli/chart_image.h"
#include "cli/chart_terminal.h"
#include "cli/command_table.h"
#include "cli/limits_file.h"
#include "cli/set_files.h"

namespace mirto::cli {

namespace {

// Without --scale the factors keep the defaults of ImageOptions, 2 across and 4 down. The view is
// not set here: it depends on the data, and runChart fills it in after reading the sets.
ImageOptions imageOptions(const Options& options) {
  ImageOptions image;
  image.paper = options.flag("--paper");
  image.colour = !options.flag("--monochrome");
  if (const auto scale = scaleOption(options)) {
    image.across = scale->across;
    image.down = scale->down;
  }
  return image;
}

// Only the text is lowered, so `ending` has to be given in lower case. For "ROOM.SVG" and ".svg"
// the comparison starts at index 8 - 4 = 4, the dot.
bool endsWithIgnoringCase(const std::string& text, std::string_view ending) {
  // Without this the unsigned subtraction below would wrap round for a text shorter than the
  // ending.
  if (text.size() < ending.size()) return false;
  for (std::size_t i = 0; i < ending.size(); ++i) {
    // std::tolower is undefined for negative values, which a plain char above 127 can be; hence
    // the cast.
    if (std::tolower(static_cast<unsigned char>(text[text.size() - ending.size() + i])) != ending[i]) return false;
  }
  return true;
}

// An explicit --format wins over the name, so `-o room.svg --format png` writes a PNG. Standard
// output has no ending to go by and defaults to PNG.
std::string imageFormat(const Options& options, const std::string& output) {
  if (options.has("--format")) return choiceOption(options, "--format", {"png", "svg"}, "");
  if (endsWithIgnoringCase(output, ".svg")) return "svg";
  if (endsWithIgnoringCase(output, ".png") || output == "-") return "png";
  throw UsageError{quoted(output) + " ends neither in .png nor in .svg; say which with --format"};
}

// --range DB: 0 where the option is not given, -1 for auto.
constexpr int AUTO_RANGE = -1;
// The results 0 and AUTO_RANGE are markers rather than decibels, and viewOf turns them into a real
// range.
int rangeOption(const Options& options) {
  if (!options.has("--range")) return 0;
  if (options.value("--range") == "auto") return AUTO_RANGE;
  const auto number = options.value("--range");
  // The comparison is between texts, not numbers: "10" matches, while "+10", "010" and "10.0" are
  // refused.
  for (int range : CHART_RANGES_DB)
    if (number == std::to_string(range)) return range;
  // The values are written out by hand here and in the help text, so a change to CHART_RANGES_DB
  // has to be repeated in both.
  throw UsageError{"--range takes 5, 10, 20, 40 or auto; not " + quoted(number)};
}

// The range and the limits, once the sets are read: auto holds every curve and the limits.
ChartView viewOf(int range, const std::optional<BandLimits>& limits, const std::vector<MeasurementSet>& sets) {
  ChartView view;
  // Any --range, auto included, clips the curves; only leaving the option out does not. So
  // `--range 20` gives clipped with 20 dB, and no option gives unclipped with SCREEN_RANGE_DB.
  view.clipped = range != 0;
  view.rangeDb = range == AUTO_RANGE ? chartRangeFor(sets, limits) : range == 0 ? SCREEN_RANGE_DB : range;
  view.limits = limits;
  return view;
}

// The whole picture is built in memory before writeOutput is called, so a failure while drawing
// leaves the output alone. Any format but "svg" is made as PNG.
void writePicture(const std::vector<MeasurementSet>& sets, const ImageOptions& image, const std::string& format,
                  const std::string& output) {
  writeOutput(output, chartPicture(sets, image, format == "svg"));
}

// Options are checked first, then the limits and the data files are read, then the view is settled
// and the chart drawn. A wrong command line therefore fails before any data file is read.
int runChart(const Options& options) {
  ImageOptions image = imageOptions(options);
  const int range = rangeOption(options);
  // The command table already caps the files at MOST_CURVES; this lower cap holds only together
  // with --limits.
  if (options.has("--limits") && options.operands.size() > MOST_CURVES_WITH_LIMITS) {
    throw UsageError{"with --limits, 'chart' takes one to " + std::to_string(MOST_CURVES_WITH_LIMITS) +
                     " input files: the limits take the legend's last place"};
  }
  // Without -o the chart is drawn with terminal graphics or characters, which would be of no use
  // in a pipe or a file.
  if (!options.has("-o") && !isatty(STDOUT_FILENO)) {
    throw UsageError{"standard output is not a terminal: name the picture with -o FILE.png or -o FILE.svg"};
  }
  const std::string output = options.value("-o");
  // "terminal" is a third value that --format does not offer; it arises only where -o is missing,
  // and then `output` is not used.
  const std::string format = options.has("-o") ? imageFormat(options, output) : "terminal";
  const bool difference = options.flag("--difference");
  if (difference && options.operands.size() < 2) {
    throw UsageError{"--difference takes two or more input files: each one after the first minus the first"};
  }
  // SVG is text and may go to a terminal, so only PNG is checked.
  if (format == "png") refuseBinaryOntoTerminal(output, "a PNG picture");
  if (format != "terminal") refuseOutputThatIsAnInput(output, options.operands);
  const std::optional<BandLimits> limits = limitsOption(options.value("--limits"), options.has("--limits"));
  std::vector<MeasurementSet> sets = readDataSets(options.operands);
  // The differences replace the sets before viewOf runs, so that `--range auto` fits the curves
  // actually drawn and not the original levels.
  if (difference) sets = differenceSets(sets);
  image.view = viewOf(range, limits, sets);
  if (format == "terminal") {
    showChartOnTerminal(sets, image);
  } else {
    writePicture(sets, image, format, output);
  }
  return 0;
}

}  // namespace

// The operand limits here are the widest that hold for every call; runChart narrows them, to at
// least two files with --difference and to MOST_CURVES_WITH_LIMITS at most with --limits. Options
// read with value() belong in .valued, those read with flag() in .flags.
const Command CHART_COMMAND{
    "chart",
    "the chart as PNG or SVG, or on the terminal",
    "mirto chart FILE.dat... [-o OUT.png|OUT.svg|-] [--scale AxD] [--paper] [--monochrome]\n"
    "                   [--difference] [--format png|svg] [--range DB|auto] [--limits MASK.csv]",
    "The chart of up to 8 data files, each curve in a colour of its own with a legend:\n"
    "as a PNG picture (the 640x200 screen pixel for pixel, enlarged), as SVG, or on\n"
    "the terminal (sixel, kitty or character cells) without -o.\n"
    "\n"
    "Options:\n"
    "  -o FILE        the picture to write; '-' is standard output (PNG, or SVG with\n"
    "                 --format svg; PNG never onto a terminal)\n"
    "  --scale AxD    each screen pixel A across and D down, 1 to 16 (default 2x4:\n"
    "                 1280x800)\n"
    "  --paper        on white, the curve black and the grid grey, instead of on black\n"
    "  --monochrome   every curve in one colour, told apart by dashes (as NO_COLOR does\n"
    "                 on the terminal)\n"
    "  --difference   each file after the first minus the first\n"
    "  --format F     png or svg, where the output's name does not say\n"
    "  --range R      the response scale: +-5 (the screens'), 10, 20 or 40 dB, a line\n"
    "                 every 1, 2, 5 or 10 dB; auto, the smallest holding every curve\n"
    "                 and the limits. The curves stop at the frame.\n"
    "  --limits FILE  draw a limits file's lower and upper lines, dashed, with an\n"
    "                 entry in the legend (its form: check --help); '-' is standard\n"
    "                 input. Up to 7 files then.\n"
    "\n"
    "Examples:\n"
    "  mirto chart left.dat right.dat -o both.png --scale 1x2\n"
    "  mirto chart left.dat right.dat --limits amplifier.csv --range auto -o amp.png\n",
    {.valued = {"-o", "--scale", "--format", "--range", "--limits"},
     .flags = {"--paper", "--monochrome", "--difference"},
     .leastOperands = 1,
     .mostOperands = MOST_CURVES,
     .operands = "one to 8 input files"},
    runChart,
};

}  // namespace mirto::cli
