/*
 * Loads band limits from a named file or standard input, under the same 1 MiB bound. Text that
 * readBandLimits refuses becomes a CommandFailure of the form "mask.csv:4: reason".
 */
#include "cli/limits_file.h"

#include <unistd.h>

#include <cerrno>

#include "cli/set_files.h"

namespace mirto::cli {

namespace {

// Far more than 13 bands and their comments: a larger input is no limits file.
constexpr std::size_t LARGEST_LIMITS_FILE = 1u << 20;

std::string standardInput() {
  std::string bytes;
  char block[65536];
  for (;;) {
    // A pipe may deliver less than a full block, so only 0 means the end.
    const ssize_t got = ::read(STDIN_FILENO, block, sizeof block);
    if (got == 0) return bytes;
    // A signal can interrupt the read before any byte came; that is no failure, so it is tried
    // again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw CommandFailure{"standard input: cannot be read"};
    bytes.append(block, static_cast<std::size_t>(got));
    // Checked after each block, so an endless input is stopped at most one block past the limit.
    if (bytes.size() > LARGEST_LIMITS_FILE) throw CommandFailure{"standard input: larger than 1 MiB"};
  }
}

}  // namespace

BandLimits readLimitsFile(const std::string& path) {
  const std::string text = path == "-" ? standardInput() : readInput(path, LARGEST_LIMITS_FILE);
  const std::string shown = path == "-" ? "standard input" : path;
  try {
    return readBandLimits(text);
  } catch (const LimitsRefusal& refusal) {
    throw CommandFailure{shown + ":" + std::to_string(refusal.line) + ": " + refusal.reason};
  }
}

// Whether the option was given is passed separately, so the path is not looked at when it was not.
std::optional<BandLimits> limitsOption(const std::string& path, bool given) {
  if (!given) return std::nullopt;
  return readLimitsFile(path);
}

}  // namespace mirto::cli
