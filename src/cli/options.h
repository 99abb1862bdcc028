// The arguments of one command as the command line parsed them against the command's grammar,
// the one usage error, and the readers every command shares for its options' values. A reader
// throws UsageError for a value it cannot take, so that a command reads all of its options
// before it reads a file or plays a sound.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "measure/sweep.h"

namespace mirto::cli {

// A wrong argument: one line on standard error, then where to look, and exit status 2. The
// message quotes what the user wrote through `quoted`, so no control byte reaches a terminal.
struct UsageError : ProgramException {
  explicit UsageError(std::string line, std::string commandName = {})
      : message(std::move(line)), command(std::move(commandName)) {}
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
  std::string command;  // whose help to point to; empty: the global one
};

// Text the user wrote, for a message: in single quotes, control bytes escaped.
std::string quoted(std::string_view text);

// What a command accepts: options that take a value, flags, and how many operands.
struct Grammar {
  std::vector<std::string_view> valued;
  std::vector<std::string_view> flags;
  std::size_t leastOperands = 1;
  std::size_t mostOperands = 1;
  std::string_view operands = "one input file";  // for the message of a wrong count
};

class Options {
 public:
  std::string command;
  std::vector<std::string> operands;
  bool help = false;

  bool has(std::string_view option) const { return values_.find(option) != values_.end(); }
  // The last value given for `option`, or `otherwise`.
  std::string value(std::string_view option, const std::string& otherwise = "") const;
  // Every value given for `option`, in order.
  std::vector<std::string> values(std::string_view option) const;
  bool flag(std::string_view name) const { return flags_.find(name) != flags_.end(); }

  void addValue(std::string_view option, std::string text);
  void addFlag(std::string_view name) { flags_.emplace(name); }

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> values_;
  std::set<std::string, std::less<>> flags_;
};

// `arguments` after the command's name, against `grammar`. UsageError for an option the
// grammar lacks, a missing value, a wrong count of operands (unless --help is among them), and
// standard input ("-") named twice.
Options parseOptions(const std::string& command, const std::vector<std::string>& arguments, const Grammar& grammar);

// ---------------------------------------------------------------------------------------------
// The shared readers of option values

// The whole of the text as a finite number.
double numberOption(const Options& options, std::string_view option);
// A whole number from `least` to `most`.
int wholeNumberOption(const Options& options, std::string_view option, int least, int most);
// A number of dB that a stored response can hold.
double decibelOption(const Options& options, std::string_view option);
// One of `choices`.
std::string choiceOption(const Options& options, std::string_view option, const std::vector<std::string_view>& choices,
                         std::string_view otherwise);
// --relative-to HZ: the band whose nominal frequency is HZ (31.5, 63 ... 20000); nullopt
// where the option is not given.
std::optional<int> relativeToBand(const Options& options);

struct PixelScale {
  int across = 2;
  int down = 4;
};
// --scale AxD, each a whole number from 1 to 16.
std::optional<PixelScale> scaleOption(const Options& options);

// --seconds, --rate, --from, --to, --level: the sweep they describe, refused where it cannot
// measure the bands.
measure::SweepPlan sweepPlanOf(const Options& options);

// UsageError where any of `options` is given: they belong to `where`.
void refuseOptions(const Options& options, const std::vector<std::string_view>& names, std::string_view where);

}  // namespace mirto::cli
