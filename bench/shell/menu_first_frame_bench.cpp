// Time from spawn to the main menu fully drawn, and the bytes of that first frame, in an 80x25
// pseudo-terminal; `dialog --menu` with the same six items in the same harness for comparison;
// and the program's peak resident memory. Medians of 40 runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/pty_session.h"

using mirto::testing::PtyOptions;
using mirto::testing::PtySession;

namespace {

constexpr int RUNS = 40;

struct Run {
  double milliseconds;
  std::size_t bytes;
  long peakKilobytes;
};

bool menuDrawn(PtySession& session) {
  return session.text(12, 13, 15) == "Enter Selection" && session.text(8, 13, 24) == "6 . . . . Exit to MS/DOS" &&
         session.text(1, 27, 27) == "Frequency Response Plotting" && !session.cursorVisible();
}

bool dialogDrawn(PtySession& session) {
  bool items = false, buttons = false;
  for (int r = 1; r <= 25; ++r) {
    std::string row = session.row(r);
    items = items || row.find("Exit to MS/DOS") != std::string::npos;
    buttons = buttons || row.find("Cancel") != std::string::npos;
  }
  return items && buttons;
}

Run measure(const std::vector<std::string>& command, bool (*drawn)(PtySession&), const char* quitKeys) {
  PtyOptions options;
  options.command = command;
  const auto start = std::chrono::steady_clock::now();
  PtySession session(options);
  if (!session.waitForScreen(drawn)) {
    std::fprintf(stderr, "the first screen did not appear\n");
    return {0, 0, 0};
  }
  const auto end = std::chrono::steady_clock::now();
  const std::size_t bytes = session.output().size();
  session.send(quitKeys);
  session.waitForExit();
  return {std::chrono::duration<double, std::milli>(end - start).count(), bytes, session.peakResidentKilobytes()};
}

template <typename T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void report(const char* name, const std::vector<std::string>& command, bool (*drawn)(PtySession&), const char* quit) {
  std::vector<double> times;
  std::vector<std::size_t> bytes;
  std::vector<long> memory;
  for (int i = 0; i < RUNS; ++i) {
    Run run = measure(command, drawn, quit);
    times.push_back(run.milliseconds);
    bytes.push_back(run.bytes);
    memory.push_back(run.peakKilobytes);
  }
  std::printf("%-14s spawn to first screen %7.3f ms   first frame %6zu bytes   peak RSS %6ld KiB\n", name,
              median(times), median(bytes), median(memory));
}

}  // namespace

// An argument names another build of the program to measure in place of this one's.
int main(int argc, char** argv) {
  std::printf("80x25 pseudo-terminal, medians of %d runs\n", RUNS);
  std::vector<std::string> program;
  if (argc > 1) program.push_back(argv[1]);
  report("mirto", program, menuDrawn, "6");
  report("dialog --menu",
         {"dialog", "--menu", "Frequency Response Plotting", "14", "40", "6", "1", "Enter New Data", "2", "Save Data",
          "3", "Load Data", "4", "Plot Data", "5", "Program Setup", "6", "Exit to MS/DOS"},
         dialogDrawn, "\r");
  return 0;
}
