// Every example command that README.md and the manual page give, run as written on the real
// binary, so that a document cannot keep an example the program no longer takes.
//
// Where the examples are:
// - README.md: every line of a code block (indented or fenced) that begins with "$ ", the
//   shell's prompt: "$ mirto sweep -o sweep.wav". Lines without it (a synopsis, a comment, what
//   a command printed) are not run.
// - doc/mirto.1: every line of an .EX/.EE or .nf/.fi block that, its roff escapes read, begins
//   with "mirto " or with NAME=value words before "mirto ", after an optional "$ ".
// - each command's --help: the lines under "Example:" or "Examples:".
// A line holds one command as the shell splits it (blanks, single and double quotes,
// backslashes): NAME=value words for its environment, "mirto", its arguments, then perhaps a
// "#" comment; an unquoted "*" or "?" names the files it matches when the example runs, and
// "> FILE" at the end sends standard output to FILE. Pipes, other redirections and expansions
// are not examples of this program and fail the test. A comment holding "exit status N" says
// the command ends with status N; without one it must end with 0.
// A document's examples run in their order in one scratch folder, so that one may use what an
// earlier one wrote. A file an example reads that no earlier example wrote is made first as a
// user would make it (FIXTURES below). An example that sets PRINTER or LPDEST, or prints, runs
// against a print scheduler of the test's own that has the queue it names. One that measures
// live runs against a sound server of the test's own in this file's build for the sound label
// (documented_examples_sound_test), where a loaded machine's timing is allowed for; the e2e
// build skips it with a message. Where a server cannot start, its examples are skipped with a
// message.
#include <fnmatch.h>
#include <glob.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/file_fixtures.h"
#include "measure/audio_fixtures.h"
#include "measure/pulse_loopback.h"
#include "support/cups_scheduler.h"
#include "support/run_binary.h"

#ifndef EXAMPLES_SUITE
#define EXAMPLES_SUITE DocumentedExamples
#endif
#ifndef LIVE_EXAMPLES
#define LIVE_EXAMPLES 0
#endif

namespace mirto {
namespace {

using testing::CommandResult;
using testing::runBinary;

struct Example {
  std::string document;  // "README.md:123"
  std::string text;      // the line as the document gives it
  std::vector<std::string> environment;
  std::vector<std::string> arguments;
  std::vector<bool> patterns;  // which arguments are file name patterns
  std::string output;          // the file standard output goes to, if any
  int status = 0;
  std::string fault;  // why the line is no command this test can run
};

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

// The shell's words of `line` and the comment after them.
struct Words {
  std::vector<std::string> words;
  std::vector<bool> patterns;
  std::string comment;
  std::string fault;
};

// Reads one quoted or unquoted run at `at`; false at a character the shell would take for an
// operator.
bool readWordPart(const std::string& line, std::size_t& at, std::string& word, bool& pattern, std::string& fault) {
  const char c = line[at];
  if (c == '\'' || c == '"') {
    const std::size_t end = line.find(c, at + 1);
    if (end == std::string::npos) {
      fault = "an unclosed quote";
      return false;
    }
    word += line.substr(at + 1, end - at - 1);
    at = end + 1;
    return true;
  }
  if (std::string("|&;<()$`").find(c) != std::string::npos || (c == '>' && !word.empty())) {
    fault = std::string("'") + c + "' is shell syntax, not an argument";
    return false;
  }
  if (c == '*' || c == '?') pattern = true;
  if (c == '\\' && at + 1 < line.size()) ++at;
  word += line[at++];
  return true;
}

Words shellWords(const std::string& line) {
  Words result;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
      continue;
    }
    if (line[at] == '#') {
      result.comment = line.substr(at + 1);
      break;
    }
    std::string word;
    bool pattern = false;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
      if (!readWordPart(line, at, word, pattern, result.fault)) return result;
    }
    result.words.push_back(word);
    result.patterns.push_back(pattern);
  }
  return result;
}

bool isAssignment(const std::string& word) {
  static const std::regex assignment("[A-Za-z_][A-Za-z0-9_]*=.*");
  return std::regex_match(word, assignment);
}

Example parsedExample(const std::string& place, const std::string& text) {
  Example example;
  example.document = place;
  example.text = text;
  const Words words = shellWords(text);
  example.fault = words.fault;
  std::size_t first = 0;
  while (first < words.words.size() && isAssignment(words.words[first])) {
    example.environment.push_back(words.words[first++]);
  }
  if (example.fault.empty() && (first == words.words.size() || words.words[first] != "mirto")) {
    example.fault = "not a mirto command";
  }
  std::size_t end = words.words.size();
  if (end >= first + 2 && words.words[end - 2] == ">") {
    example.output = words.words[end - 1];
    end -= 2;
  }
  if (first < end) {
    example.arguments.assign(words.words.begin() + first + 1, words.words.begin() + end);
    example.patterns.assign(words.patterns.begin() + first + 1, words.patterns.begin() + end);
  }
  for (const std::string& argument : example.arguments) {
    if (argument.starts_with(">") && example.fault.empty()) example.fault = "a redirection before the arguments' end";
  }
  std::smatch status;
  if (std::regex_search(words.comment, status, std::regex("exit status ([0-9]+)"))) {
    example.status = std::stoi(status[1]);
  }
  return example;
}

std::vector<Example> readmeExamples(const std::string& path) {
  std::vector<Example> examples;
  bool fenced = false;
  int number = 0;
  for (const std::string& line : lines(fileText(path))) {
    ++number;
    if (line.starts_with("```")) {
      fenced = !fenced;
      continue;
    }
    const std::string indented = line.starts_with("    ") ? line.substr(line.find_first_not_of(' ')) : "";
    const std::string block = fenced ? line : indented;
    if (block.starts_with("$ ")) {
      examples.push_back(parsedExample("README.md:" + std::to_string(number), block.substr(2)));
    }
  }
  return examples;
}

// A line of roff as the reader sees it, for the escapes an example uses.
std::string unescapedRoff(std::string line) {
  static const std::vector<std::pair<std::string, std::string>> ESCAPES{{"\\-", "-"},    {"\\(aq", "'"},
                                                                        {"\\(dq", "\""}, {"\\(em", "--"},
                                                                        {"\\&", ""},     {"\\e", "\\"}};
  for (const auto& [escape, text] : ESCAPES) {
    for (std::size_t at = line.find(escape); at != std::string::npos; at = line.find(escape, at + text.size())) {
      line.replace(at, escape.size(), text);
    }
  }
  return line;
}

std::vector<Example> manualExamples(const std::string& path) {
  std::vector<Example> examples;
  bool inExample = false;
  int number = 0;
  for (const std::string& line : lines(fileText(path))) {
    ++number;
    if (line == ".EX" || line == ".EE" || line == ".nf" || line == ".fi") {
      inExample = line == ".EX" || line == ".nf";
      continue;
    }
    if (!inExample) continue;
    std::string text = unescapedRoff(line);
    if (text.starts_with("$ ")) text.erase(0, 2);
    const Words words = shellWords(text);
    std::size_t first = 0;
    while (first < words.words.size() && isAssignment(words.words[first])) ++first;
    if (first < words.words.size() && words.words[first] == "mirto") {
      examples.push_back(parsedExample("doc/mirto.1:" + std::to_string(number), text));
    }
  }
  return examples;
}

// The commands `mirto --help` lists.
std::vector<std::string> commandNames() {
  const CommandResult help = runBinary({"--help"});
  std::vector<std::string> names;
  static const std::regex row("^  ([a-z]+)  ");
  bool listed = false;
  for (const std::string& line : lines(help.out)) {
    std::smatch name;
    if (line == "Commands:") listed = true;
    if (listed && std::regex_search(line, name, row)) names.push_back(name[1]);
  }
  return names;
}

std::vector<Example> helpExamples(const std::vector<std::string>& commands) {
  std::vector<Example> examples;
  for (const std::string& command : commands) {
    bool inExamples = false;
    for (const std::string& line : lines(runBinary({command, "--help"}).out)) {
      if (line == "Example:" || line == "Examples:") inExamples = true;
      if (inExamples && line.starts_with("  ") && line.find("mirto ") != std::string::npos) {
        examples.push_back(parsedExample("mirto " + command + " --help", line.substr(2)));
      }
    }
  }
  return examples;
}

// ---- The files examples read, made as a user would.

void writeText(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

void expectRun(const std::vector<std::string>& arguments) {
  const CommandResult run = runBinary(arguments);
  ASSERT_EQ(run.status, 0) << "making a fixture: mirto " << ::testing::PrintToString(arguments) << "\n" << run.err;
}

// A measurement imported from a frequency/level table: `level` dB, and `tilt` dB per decade
// above 1 kHz.
void importedMeasurement(const std::string& name, const std::string& title, double tilt, double level = 0) {
  std::ostringstream table;
  table << "Hz,dB\n";
  for (double frequency : {20.0, 100.0, 1000.0, 5000.0, 20000.0}) {
    table << frequency << "," << level + (frequency > 1000 ? tilt * std::log10(frequency / 1000) : 0.0) << "\n";
  }
  writeText(name + ".csv", table.str());
  expectRun({"import", name + ".csv", "-o", name, "--title", title});
  std::filesystem::remove(name + ".csv");
}

// What a sound card records of `sweep.wav` through a device of DEVICE_GAIN: a
// quarter second of latency, a second after it, and noise 80 dB below the sweep's peak.
constexpr double DEVICE_GAIN = 0.5;
const double DEVICE_GAIN_DB = 20 * std::log10(DEVICE_GAIN);

void recordedSweep(const std::string& name, int channels) {
  if (!std::filesystem::exists("sweep.wav")) expectRun({"sweep", "-o", "sweep.wav"});
  const testing::AudioFixture sweep = testing::readAudioFixture("sweep.wav");
  ASSERT_GT(sweep.rate, 0) << "sweep.wav unreadable";
  const std::vector<float> mono = testing::placed(sweep.samples, sweep.rate, 0.25, DEVICE_GAIN, 1.0, 1e-4 * 0.25);
  std::vector<float> interleaved;
  for (float sample : mono) interleaved.insert(interleaved.end(), static_cast<std::size_t>(channels), sample);
  testing::writeAudioFixture(name, interleaved, sweep.rate, channels);
}

// The files the documents' examples read before any example wrote them.
const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> FIXTURES{
    {"left.dat", [](const std::string& name) { importedMeasurement(name, "Amplifier, left channel", -0.2); }},
    {"right.dat", [](const std::string& name) { importedMeasurement(name, "Amplifier, right channel", -0.4); }},
    {"amp.dat", [](const std::string& name) { importedMeasurement(name, "Amplifier", -0.3); }},
    // Golden units and units under test at the level of the recordings below, whose limits
    // those recordings pass.
    {"golden1.dat", [](const std::string& name) { importedMeasurement(name, "Golden 1", -0.2, DEVICE_GAIN_DB); }},
    {"golden2.dat", [](const std::string& name) { importedMeasurement(name, "Golden 2", -0.3, DEVICE_GAIN_DB); }},
    {"golden3.dat", [](const std::string& name) { importedMeasurement(name, "Golden 3", -0.4, DEVICE_GAIN_DB); }},
    {"golden-l.dat", [](const std::string& name) { importedMeasurement(name, "Golden, left", -0.2, DEVICE_GAIN_DB); }},
    {"golden-r.dat", [](const std::string& name) { importedMeasurement(name, "Golden, right", 0.2, DEVICE_GAIN_DB); }},
    {"unit1.dat", [](const std::string& name) { importedMeasurement(name, "Unit 1", -0.2, DEVICE_GAIN_DB); }},
    {"unit2.dat", [](const std::string& name) { importedMeasurement(name, "Unit 2", -0.4, DEVICE_GAIN_DB); }},
    {"seat1.dat", [](const std::string& name) { importedMeasurement(name, "Seat 1", -1); }},
    {"seat2.dat", [](const std::string& name) { importedMeasurement(name, "Seat 2", -2); }},
    {"seat3.dat", [](const std::string& name) { importedMeasurement(name, "Seat 3", -3); }},
    {"recording.wav", [](const std::string& name) { recordedSweep(name, 1); }},
    {"rec.wav", [](const std::string& name) { recordedSweep(name, 1); }},
    {"unit.wav", [](const std::string& name) { recordedSweep(name, 1); }},
    {"seat1.wav", [](const std::string& name) { recordedSweep(name, 1); }},
    {"seat2.wav", [](const std::string& name) { recordedSweep(name, 1); }},
    {"seat3.wav", [](const std::string& name) { recordedSweep(name, 1); }},
    {"card.wav", [](const std::string& name) { recordedSweep(name, 1); }},
    {"stereo.wav", [](const std::string& name) { recordedSweep(name, 2); }},
    {"both.wav", [](const std::string& name) { recordedSweep(name, 2); }},
    {"amp.wav", [](const std::string& name) { recordedSweep(name, 2); }},
    {"mic.txt", [](const std::string& name) { writeText(name, "# microphone\n20 -0.5\n1000 0\n20000 1.5\n"); }},
    {"speaker.txt", [](const std::string& name) { writeText(name, "Hz dB\n20 78\n1000 85\n20000 83\n"); }},
    // Within 1 dB of the 1 kHz band's level, which the measurements above keep.
    {"amplifier.csv",
     [](const std::string& name) {
       std::string limits = "# relative to 1000\nband_hz,lower_db,upper_db\n";
       for (const char* band :
            {"31.5", "63", "125", "250", "500", "1000", "2000", "4000", "8000", "10000", "12500", "16000", "20000"}) {
         limits += std::string(band) + ",-1,1\n";
       }
       writeText(name, limits);
     }},
};

bool noFileMatches(const std::string& pattern) {
  glob_t matches{};
  const bool none = ::glob(pattern.c_str(), 0, nullptr, &matches) != 0;
  ::globfree(&matches);
  return none;
}

// A pattern that matches no file yet gets every fixture it names.
void makeMissingInputs(const Example& example) {
  for (std::size_t i = 0; i < example.arguments.size(); ++i) {
    const std::string& argument = example.arguments[i];
    const bool pattern = example.patterns[i] && noFileMatches(argument);
    for (const auto& [name, make] : FIXTURES) {
      const bool named = pattern ? ::fnmatch(argument.c_str(), name.c_str(), 0) == 0 : argument == name;
      if (named && !std::filesystem::exists(name)) make(name);
    }
  }
}

// ---- The servers some examples need, started at the first that does.

std::optional<std::string> variable(const Example& example, const std::string& name) {
  for (const std::string& entry : example.environment) {
    if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

class Servers {
 public:
  // The environment `example` runs in, or why it cannot run here.
  std::vector<std::string> environmentFor(const Example& example, std::string& skip) {
    std::vector<std::string> environment = example.environment;
    if (needsPrinting(example)) {
      if (!printer_) printer_ = std::make_unique<testing::CupsScheduler>();
      if (!printer_->started()) skip = "no print scheduler of the test's own: " + printer_->whyNot();
      addQueue(variable(example, "PRINTER").value_or(variable(example, "LPDEST").value_or("")));
      environment.push_back(printer_->serverVariable());
    }
    if (std::find(example.arguments.begin(), example.arguments.end(), "--live") != example.arguments.end() ||
        (!example.arguments.empty() && example.arguments[0] == "devices")) {
      if (!LIVE_EXAMPLES) {
        skip = "measured live by documented_examples_sound_test (label sound)";
        return environment;
      }
      if (!sound_) startSound();
      if (!sound_->failure().empty()) skip = "no sound server of the test's own: " + sound_->failure();
      for (const std::string& entry : sound_->clientEnvironment()) environment.push_back(entry);
    }
    return environment;
  }

 private:
  static bool needsPrinting(const Example& example) {
    return variable(example, "PRINTER") || variable(example, "LPDEST") ||
           (!example.arguments.empty() && example.arguments[0] == "print");
  }
  // A two-channel sink, the default one: what is played comes back on both inputs of its
  // monitor, for the examples that name an input channel beside the loopback's.
  void startSound() {
    sound_ = std::make_unique<testing::PulseLoopback>(std::vector<std::string>{
        "module-null-sink sink_name=stereo rate=48000 channels=2 format=float32le norewinds=1"});
    if (!sound_->failure().empty()) return;
    EXPECT_EQ(sound_->control({"set-default-sink", "stereo"}), 0);
    EXPECT_EQ(sound_->control({"set-default-source", "stereo.monitor"}), 0);
  }
  void addQueue(const std::string& queue) {
    if (queue.empty() || !printer_->started()) return;
    if (std::find(queues_.begin(), queues_.end(), queue) != queues_.end()) return;
    const std::string device = "file://" + (std::filesystem::current_path() / ("printed-" + queue)).string();
    EXPECT_TRUE(printer_->runQueueCommand("lpadmin", {"-p", queue, "-E", "-v", device}))
        << "the queue '" << queue << "' not made";
    queues_.push_back(queue);
  }
  std::unique_ptr<testing::CupsScheduler> printer_;
  std::unique_ptr<testing::PulseLoopback> sound_;
  std::vector<std::string> queues_;
};

// The arguments with each pattern replaced by the names it matches, as the shell does (the
// pattern itself where none does).
std::vector<std::string> expanded(const Example& example) {
  std::vector<std::string> arguments;
  for (std::size_t i = 0; i < example.arguments.size(); ++i) {
    glob_t matches{};
    if (example.patterns[i] && ::glob(example.arguments[i].c_str(), 0, nullptr, &matches) == 0) {
      for (std::size_t m = 0; m < matches.gl_pathc; ++m) arguments.emplace_back(matches.gl_pathv[m]);
    } else {
      arguments.push_back(example.arguments[i]);
    }
    ::globfree(&matches);
  }
  return arguments;
}

void runEvery(const std::vector<Example>& examples) {
  ASSERT_FALSE(examples.empty()) << "no examples found: the convention above was not kept";
  Servers servers;
  for (const Example& example : examples) {
    SCOPED_TRACE(example.document + ": " + example.text);
    ASSERT_EQ(example.fault, "");
    makeMissingInputs(example);
    std::string skip;
    const std::vector<std::string> environment = servers.environmentFor(example, skip);
    if (!skip.empty()) {
      std::cout << "[ SKIPPED  ] " << example.document << ": " << skip << "\n";
      continue;
    }
    const CommandResult run = runBinary(expanded(example), environment);
    EXPECT_EQ(run.status, example.status) << run.err;
    if (!example.output.empty()) writeText(example.output, run.out);
  }
}

TEST(EXAMPLES_SUITE, EveryReadmeExampleRunsAsWritten) {
  const std::vector<Example> examples = readmeExamples(MIRTO_SOURCE_DIR "/README.md");
  testing::TempDirectory scratch;
  runEvery(examples);
}

TEST(EXAMPLES_SUITE, EveryExampleOfACommandsHelpRunsAsWritten) {
  const std::vector<Example> examples = helpExamples(commandNames());
  testing::TempDirectory scratch;
  runEvery(examples);
}

TEST(EXAMPLES_SUITE, EveryManualExampleRunsAsWritten) {
  const std::vector<Example> examples = manualExamples(MIRTO_SOURCE_DIR "/doc/mirto.1");
  testing::TempDirectory scratch;
  runEvery(examples);
}

// ---- Each command's manual entry against its own help.

std::set<std::string> optionsIn(const std::string& text) {
  static const std::regex fontChange(R"(\\f[BIRP])");
  const std::string plain = std::regex_replace(text, fontChange, " ");
  std::set<std::string> options;
  static const std::regex option("(^|[^A-Za-z0-9-])(--?[a-z][a-z0-9-]*)");
  for (auto match = std::sregex_iterator(plain.begin(), plain.end(), option); match != std::sregex_iterator();
       ++match) {
    if ((*match)[2] != "-h" && (*match)[2] != "--help") options.insert((*match)[2]);
  }
  return options;
}

// The manual's lines that give `command`'s synopsis (in SYNOPSIS) and its entries (in COMMAND
// LINE, each a .TP whose heading begins with "mirto COMMAND"), escapes read.
struct ManualEntry {
  std::string synopsis;
  std::string entries;
};

ManualEntry manualEntry(const std::vector<std::string>& manual, const std::string& command) {
  ManualEntry entry;
  std::string section;
  bool inSynopsis = false;
  bool inEntry = false;
  int depth = 0;  // of .RS indents, whose .TP items belong to the entry around them
  for (std::size_t i = 0; i < manual.size(); ++i) {
    const std::string& line = manual[i];
    if (line.starts_with(".SH ")) section = line.substr(4);
    if (section == "SYNOPSIS") {
      if (line.starts_with(".B mirto "))
        inSynopsis = line == ".B mirto " + command || line.starts_with(".B mirto " + command + " ");
      if (line == ".br") inSynopsis = false;
      if (inSynopsis) entry.synopsis += unescapedRoff(line) + "\n";
    }
    if (section != "COMMAND LINE") continue;
    depth += line == ".RS" ? 1 : line == ".RE" ? -1 : 0;
    if (depth == 0 && (line == ".TP" || line == ".PP") && i + 1 < manual.size()) {
      const std::string heading = unescapedRoff(manual[i + 1]);
      inEntry = line == ".TP" && std::regex_search(heading, std::regex("^\\\\fBmirto " + command + "( |\\\\fP)"));
    }
    if (inEntry) entry.entries += unescapedRoff(line) + "\n";
  }
  return entry;
}

TEST(EXAMPLES_SUITE, EachCommandsManualEntryGivesTheOptionsOfItsHelp) {
  const std::vector<std::string> manual = lines(fileText(MIRTO_SOURCE_DIR "/doc/mirto.1"));
  const std::vector<std::string> commands = commandNames();
  ASSERT_FALSE(commands.empty());
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const std::string helpText = runBinary({command, "--help"}).out;
    const std::size_t options = helpText.find("\nOptions:\n");
    ASSERT_NE(options, std::string::npos) << helpText;
    const std::set<std::string> help =
        optionsIn(helpText.substr(options, helpText.find("\nExample", options) - options));
    const ManualEntry entry = manualEntry(manual, command);
    EXPECT_EQ(optionsIn(entry.synopsis), help) << "the manual's SYNOPSIS";
    const std::set<std::string> described = optionsIn(entry.entries);
    for (const std::string& option : help) {
      EXPECT_TRUE(described.contains(option)) << option << " is not described under COMMAND LINE";
    }
  }
}

// The reader itself: what a document's line means as a command.
TEST(EXAMPLES_SUITE, ALineIsReadAsTheShellReadsIt) {
  const Example quoted = parsedExample("x", R"(LPDEST=lab mirto import "a b.txt" --title 'A, "B"' # exit status 1)");
  EXPECT_EQ(quoted.fault, "");
  EXPECT_EQ(quoted.environment, std::vector<std::string>{"LPDEST=lab"});
  EXPECT_EQ(quoted.arguments, (std::vector<std::string>{"import", "a b.txt", "--title", "A, \"B\""}));
  EXPECT_EQ(quoted.status, 1);
  EXPECT_EQ(parsedExample("x", "mirto report a.dat").status, 0);
  EXPECT_EQ(parsedExample("x", "mirto chart *.dat 'b*.dat'").patterns, (std::vector<bool>{false, true, false}));
  const Example redirected = parsedExample("x", "mirto report a.dat > a.txt");
  EXPECT_EQ(redirected.arguments, (std::vector<std::string>{"report", "a.dat"}));
  EXPECT_EQ(redirected.output, "a.txt");
  for (const char* shellOnly : {"mirto report a.dat | less", "mirto export a.dat > a.csv b", "mirto export a.dat 2>x",
                                "mirto chart $HOME/a.dat", "mirto import 'a.txt", "make run"}) {
    EXPECT_NE(parsedExample("x", shellOnly).fault, "") << shellOnly;
  }
  EXPECT_EQ(unescapedRoff(R"(mirto report a.dat \-\-pdf \-o \(aqb.pdf\(aq)"), "mirto report a.dat --pdf -o 'b.pdf'");
}

}  // namespace
}  // namespace mirto
