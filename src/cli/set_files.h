// What the subcommands read and write, through the program's own console: a data file read by
// the program's reader, outputs written by the same temporary-file-and-rename as saves.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "console/console.h"
#include "console/storage/input_file.h"
#include "model/measurement_set.h"

namespace mirto::cli {

// How messages name "-" as an input.
inline constexpr const char* STANDARD_INPUT = "standard input";

// A subcommand that cannot go on: the one line for standard error, without the program name.
struct CommandFailure : ProgramException {
  explicit CommandFailure(std::string line) : message(std::move(line)) {}
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
};

// The measurement set of a data file. CommandFailure naming the file when it cannot be read
// or is not a data file.
MeasurementSet readDataSet(const std::string& path);
// The measurement sets of data files, in their order, as readDataSet reads each.
std::vector<MeasurementSet> readDataSets(const std::vector<std::string>& paths);

// CommandFailure naming `output` when it is one of `inputs`, the same file on disk however it
// is named ("-", standard output, is none): every command asks before it writes anything.
// `option` is the option that names the output, for the words of the refusal.
void refuseOutputThatIsAnInput(const std::string& output, const std::vector<std::string>& inputs,
                               std::string_view option = "-o");

// `bytes` as the whole of the file `path` ("-": standard output). CommandFailure when it cannot
// be written; no part-written file stays then.
void writeOutput(const std::string& path, std::string_view bytes);

// The set as a data file, written as the save screen writes it ("-": to standard output).
void writeDataSet(const std::string& path, const MeasurementSet& set);

// The bytes of an input file ("-": standard input), at most `limit` of them. CommandFailure
// naming the file.
std::string readInput(const std::string& path, std::size_t limit);

// An input file open for reads at offsets handed to `read`, so that a reader takes only the part
// it needs; a regular file larger than `limit` is refused before it is read, another once more
// than `limit` bytes of it were needed. CommandFailure naming the file.
void readInputAt(const std::string& path, std::size_t limit, const std::function<void(InputFile&)>& read);

// The bytes of an input file ("-": standard input) handed to `take` a block at a time.
// CommandFailure naming the file.
void readInputBlocks(const std::string& path, const std::function<void(std::string_view)>& take);

// The tabular report as the program saves it: CP437 bytes, CR LF line ends.
std::string tabularReportBytes(const MeasurementSet& set);

// UsageError where `output` is standard output and that is a terminal: `what` (a WAV file,
// a PNG picture) holds bytes a terminal would take for commands.
void refuseBinaryOntoTerminal(const std::string& output, std::string_view what);

// How a message names the input `path`: "-" as standard input.
std::string inputName(const std::string& path);

// The last part of a path: what a data file made from it is titled.
std::string fileName(const std::string& path);
// The output of a command that makes a data file from `input` when no -o names one: the
// input's name with ".dat" in place of its extension, in the current directory.
std::string defaultDataName(const std::string& input);

}  // namespace mirto::cli
