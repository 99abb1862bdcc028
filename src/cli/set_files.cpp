/*
 * Carries bytes between a subcommand and its files or standard streams, and turns a FatalError of
 * the file services into a one-line CommandFailure that begins with the name of the input or
 * output. A path of "-" branches off early to the standard streams; a named path is first checked
 * against the keyboard and the screen, then opened. Data files and reports are read and written
 * through a Console, which the functions here make on a headless terminal for the length of one
 * call. Callers are to ask refuseOutputThatIsAnInput before the first write.
 */
#include "cli/set_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "cli/options.h"
#include "console/error_report.h"
#include "console/storage/file_bytes.h"
#include "console/storage/files.h"
#include "console/headless_terminal.h"
#include "files/data_file.h"
#include "files/tabular_report.h"

namespace mirto::cli {

namespace {

CommandFailure failure(const std::string& path, const std::string& reason) {
  return CommandFailure{path + ": " + reason};
}

// The error's own detail wins where it has one; otherwise its number is put into words.
CommandFailure failure(const std::string& path, const FatalError& error) {
  return failure(path, error.detail().empty() ? commandLineReason(error.number()) : error.detail());
}

// Standard input handed to `take` a block at a time until its end, or until `take` says no more.
template <typename Take>
void readStandardInput(Take take) {
  // The one block is reused, so a view handed to `take` holds only until the next read; a taker
  // that keeps bytes must copy them.
  std::string block(1 << 16, '\0');
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, block.data(), block.size());
    if (got == 0) return;
    // A signal that arrives before any byte is no failure: the read is simply made again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw failure(STANDARD_INPUT, commandLineReason(fileErrorNumber(errno)));
    if (!take(std::string_view(block.data(), static_cast<std::size_t>(got)))) return;
  }
}

// The keyboard and the screen belong to the screens; a command has neither.
void refuseScreenDevices(const std::string& path) {
  const FileDevice device = deviceOfName(path);
  if (device == FileDevice::Keyboard || device == FileDevice::Screen) {
    throw failure(path, "the keyboard and the screen are devices of the screens, not of a command");
  }
}

// Writes through the program's own file services, so that an output is made as a save is: in a
// temporary file, renamed over its name once whole. `write` writes the file and closes it.
template <typename Write>
void writeThroughConsole(const std::string& path, Write write) {
  refuseScreenDevices(path);
  HeadlessTerminal nobody;
  Console console(nobody);
  console.names = FileNames::OnDisk;
  try {
    openFile(console, path, "O");
    write(console);
  } catch (const FatalError& error) {
    // Discarded before the failure is thrown, so that no part-written output stays behind.
    discardFile(console);
    throw failure(path, error);
  }
  // The output is already in place here, so a late error on closing is a warning and the command
  // still succeeds.
  if (console.lateCloseError != 0) {
    reportWarning(path + ": written, but closing it then reported: " +
                  commandLineReason(fileErrorNumber(console.lateCloseError)));
  }
}

}  // namespace

namespace {

MeasurementSet readDataSetWith(Console& console, const std::string& path) {
  MeasurementSet set;
  fillBandMantissas(set);
  refuseScreenDevices(path);
  const std::string name = inputName(path);
  try {
    if (path == "-") {
      openStandardInput(console);
    } else {
      openFile(console, path, "I");
    }
    // The header has to be read before the body, and its marker is tested in between, so that a
    // foreign file is refused as such and not for some odd value in its body.
    if (!hasDataMarker(readDataHeader(console))) throw failure(name, "not a MIRTO data file");
    readDataBody(console, set);
  } catch (const FatalError& error) {
    throw failure(name, error);
  }
  // Lets go of the file once the set is complete, for readDataSets opens the next path on this
  // same console.
  discardFile(console);
  return set;
}

}  // namespace

MeasurementSet readDataSet(const std::string& path) {
  HeadlessTerminal nobody;
  Console console(nobody);
  console.names = FileNames::OnDisk;
  return readDataSetWith(console, path);
}

std::vector<MeasurementSet> readDataSets(const std::vector<std::string>& paths) {
  // One console for them all: each would clear a screen of 146 kB that reading never uses.
  HeadlessTerminal nobody;
  Console console(nobody);
  console.names = FileNames::OnDisk;
  std::vector<MeasurementSet> sets;
  // The first file that fails ends the whole call by its exception; the sets read before it are
  // dropped.
  for (const std::string& path : paths) sets.push_back(readDataSetWith(console, path));
  return sets;
}

void refuseOutputThatIsAnInput(const std::string& output, const std::vector<std::string>& inputs,
                               std::string_view option) {
  if (output == "-") return;
  std::vector<std::string> files = inputs;
  // Standard input has no name on disk to compare, so each "-" is taken out of a copy of the list.
  std::erase(files, "-");
  HeadlessTerminal nobody;
  Console console(nobody);
  console.names = FileNames::OnDisk;
  try {
    // Qualified, to name the console's check and not this function, which bears the same name.
    mirto::refuseOutputThatIsAnInput(console, output, files);
  } catch (const FatalError& error) {
    throw failure(output, error.detail() + "; name another output with " + std::string(option));
  }
}

void writeOutput(const std::string& path, std::string_view bytes) {
  if (path == "-") {
    // fwrite may leave bytes in the buffer of stdout, so a full disk or a closed pipe may show
    // only at the flush; both results count.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
      throw failure("standard output", "cannot be written");
    }
    return;
  }
  writeThroughConsole(path, [&](Console& console) {
    writeField(console, bytes);
    // Closed inside the callback, so that an error in closing still reaches the handler that
    // discards the file.
    closeFile(console);
  });
}

void writeDataSet(const std::string& path, const MeasurementSet& set) {
  if (path == "-") {
    HeadlessTerminal nobody;
    Console console(nobody);
    // Built whole in memory first: standard output cannot be taken back, so nothing goes there
    // until the set is complete.
    std::string bytes;
    openMemoryFile(console, bytes);
    writeDataFile(console, set);
    writeOutput("-", bytes);
    return;
  }
  writeThroughConsole(path, [&](Console& console) { writeDataFile(console, set); });
}

std::string readInput(const std::string& path, std::size_t limit) {
  std::string bytes;
  if (path == "-") {
    readStandardInput([&](std::string_view block) {
      // Keeps at most one byte beyond the limit, as proof that the input is too large. With a
      // limit of 100 and 90 bytes held, a long block adds 11, and the 101 bytes end the reading.
      // The subtraction cannot wrap, for no further block comes once the size has passed the
      // limit.
      bytes.append(block.substr(0, limit + 1 - bytes.size()));
      return bytes.size() <= limit;
    });
    if (bytes.size() > limit) throw failure(STANDARD_INPUT, "larger than " + std::to_string(limit >> 20) + " MiB");
    return bytes;
  }
  refuseScreenDevices(path);
  try {
    bytes = readFileBytes(path, limit);
  } catch (const FatalError& error) {
    throw failure(path, error);
  }
  if (bytes.size() > limit) throw failure(path, "larger than " + std::to_string(limit >> 20) + " MiB");
  return bytes;
}

void readInputAt(const std::string& path, std::size_t limit, const std::function<void(InputFile&)>& read) {
  refuseScreenDevices(path);
  const std::string name = inputName(path);
  const std::string tooLarge = "larger than " + std::to_string(limit >> 20) + " MiB";
  try {
    // An optional, since the two branches construct the file differently and it must outlive them;
    // constructed inside the try, so that a failure to open also names the input.
    std::optional<InputFile> opened;
    if (path == "-") {
      opened.emplace(StandardInput{}, limit);
    } else {
      opened.emplace(path, limit);
    }
    InputFile& file = *opened;
    // The size is asked of a regular file alone. A pipe is judged after `read` has run, by whether
    // it had to go past the limit.
    if (file.regular() && file.size() > limit) throw failure(name, tooLarge);
    read(file);
    if (file.overLimit()) throw failure(name, tooLarge);
  } catch (const FatalError& error) {
    throw failure(name, error);
  }
}

void readInputBlocks(const std::string& path, const std::function<void(std::string_view)>& take) {
  if (path == "-") {
    // No limit applies here: the constant true keeps the loop going to the end of the input, and
    // `take` can stop it only by throwing.
    readStandardInput([&](std::string_view block) {
      take(block);
      return true;
    });
    return;
  }
  refuseScreenDevices(path);
  try {
    readFileBlocks(path, take);
  } catch (const FatalError& error) {
    throw failure(path, error);
  }
}

std::string tabularReportBytes(const MeasurementSet& set) {
  HeadlessTerminal nobody;
  Console console(nobody);
  std::string bytes;
  openMemoryFile(console, bytes);
  writeTabularReport(console, set);
  return bytes;
}

void refuseBinaryOntoTerminal(const std::string& output, std::string_view what) {
  if (output == "-" && isatty(STDOUT_FILENO) == 1) {
    throw UsageError{"standard output is a terminal: " + std::string(what) + " goes only into a file or a pipe"};
  }
}

std::string inputName(const std::string& path) { return path == "-" ? STANDARD_INPUT : path; }

std::string fileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string defaultDataName(const std::string& input) {
  std::string name = fileName(input);
  const auto dot = name.find_last_of('.');
  // A dot in first place is part of the name and begins no extension: ".profile" becomes
  // ".profile.dat", while "left.front.txt" loses only its last part and becomes "left.front.dat".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name + ".dat";
}

}  // namespace mirto::cli
