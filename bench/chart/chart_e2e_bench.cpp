// The chart as the user gets it: from the key "4" to the last byte of the chart in a
// pseudo-terminal, and the bytes sent for it, as sixel, as kitty and as cells, for windows of several
// sizes; gnuplot drawing the same chart (the same log axis, grid and 13 points) as a whole
// process in the same pseudo-terminal beside it, and the floor: the same bytes replayed by a small
// program of the benchmark's own (bench/support/frame_replay.c) at the same key. Next to them, the
// renderers alone.
//
// The windows are COLUMNSxROWS@CELLWIDTHxCELLHEIGHT, separated by blanks, in the environment
// variable MIRTO_BENCH_WINDOWS; by default 80x25 cells of 8x8 and 10x20 pixels, and larger
// windows up to 1920x1000 pixels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chart/response_chart.h"
#include "console/terminal/graphics_view.h"
#include "console/terminal/kitty_image.h"
#include "console/terminal/sixel_encoder.h"
#include "shell/main_menu.h"
#include "support/pty_session.h"
#include "support/scripted_terminal.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using mirto::testing::PtyOptions;
using mirto::testing::PtySession;

// Output that has stopped growing for this long is taken as the end of the frame.
constexpr auto QUIET = 100ms;
// How long the menu is read before "4" is pressed: a person takes a good deal longer, and
// mirto paints the chart ahead meanwhile. The floor waits as long.
constexpr auto READING = 50ms;

struct Window {
  int columns, rows, cellWidth, cellHeight;
  int width() const { return columns * cellWidth; }
  int height() const { return rows * cellHeight; }
};

std::vector<Window> windowsToMeasure() {
  const char* listed = std::getenv("MIRTO_BENCH_WINDOWS");
  std::istringstream words(listed ? listed : "80x25@8x8 80x25@10x20 80x25@16x16 120x40@12x20 160x50@12x20");
  std::vector<Window> windows;
  std::string word;
  while (words >> word) {
    Window w{};
    if (std::sscanf(word.c_str(), "%dx%d@%dx%d", &w.columns, &w.rows, &w.cellWidth, &w.cellHeight) == 4) {
      windows.push_back(w);
    } else {
      std::fprintf(stderr, "not a window: %s (COLUMNSxROWS@CELLWIDTHxCELLHEIGHT)\n", word.c_str());
    }
  }
  return windows;
}

// The measurement typed on the data entry screen: its 13 responses in dB, band by band.
constexpr const char* RESPONSES[] = {"0.5", "-1.5", "1.5", "5", "-5", "0", "2.25", "-0.5", "3", "-3", "1", "-1", "0"};
constexpr double BAND_HERTZ[] = {31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 10000, 12500, 16000, 20000};

// How the chart goes out: the terminal answers sixel, kitty's query, or neither.
enum class Picture { Sixel, Cells, Kitty };

const char* pictureName(Picture picture) {
  return picture == Picture::Sixel ? "sixel" : picture == Picture::Kitty ? "kitty" : "cells";
}

bool chartShown(PtySession& session, Window window, Picture picture, std::size_t from) {
  std::string_view after = std::string_view(session.output()).substr(from);
  if (picture == Picture::Sixel) {
    std::size_t start = after.find("\x1bP");
    return start != std::string_view::npos && after.find("\x1b\\", start) != std::string_view::npos;
  }
  if (picture == Picture::Kitty) {
    // The image's last chunk, m=0, ended.
    std::size_t start = after.find("\x1b_Ga=T");
    if (start == std::string_view::npos) return false;
    std::size_t last = after.find("m=0;", start);
    return last != std::string_view::npos && after.find("\x1b\\", last) != std::string_view::npos;
  }
  // The last frequency label, row 25 from column 68. In a window of f times the cells each
  // character stands at the top left of its f-by-f block, f - 1 blanks from the next.
  const int f = std::min({window.columns / 80, window.rows / 25, 4});
  std::string label;
  for (char c : std::string_view("10,000")) {
    if (!label.empty()) label.append(static_cast<std::size_t>(f - 1), ' ');
    label.push_back(c);
  }
  return session.text(24 * f + 1, 67 * f + 1, static_cast<int>(label.size())) == label;
}

bool enterMeasurement(PtySession& session) {
  session.send("1");
  if (!session.waitForText(2, 1, "Enter Plot Title :? ")) return false;
  session.send("Test amplifier\r");
  for (const char* response : RESPONSES) session.send(std::string(response) + "\r");
  if (!session.waitForText(20, 1, "Do you need to add text")) return false;
  session.send("n");
  return session.waitForText(12, 13, "Enter Selection");
}

// Waits until the output has been quiet for QUIET and `done` holds; the time of the last
// byte, or nothing on a time-out.
template <typename Done>
std::optional<Clock::time_point> lastByteOnceQuiet(PtySession& session, Clock::time_point from, Done done) {
  std::size_t seen = session.output().size();
  auto lastByte = from;
  bool finished = session.waitForScreen(
      [&](PtySession& s) {
        auto now = Clock::now();
        if (s.output().size() != seen) {
          seen = s.output().size();
          lastByte = now;
        }
        return now - lastByte > QUIET && done(s);
      },
      10s);
  if (!finished) return std::nullopt;
  return lastByte;
}

PtyOptions windowOptions(Window window, Picture picture) {
  PtyOptions options;
  options.answerSixel = picture == Picture::Sixel;
  options.answerKitty = picture == Picture::Kitty;
  options.columns = window.columns;
  options.rows = window.rows;
  options.cellWidth = window.cellWidth;
  options.cellHeight = window.cellHeight;
  return options;
}

std::string windowName(Window w) {
  return std::to_string(w.width()) + "x" + std::to_string(w.height()) + "px/" + std::to_string(w.columns) + "x" +
         std::to_string(w.rows) + "cells";
}

// What mirto wrote up to the key "4" and what it wrote for the chart, in two files for the
// floor; taken once from a run of mirto. Empty where that run failed.
struct ChartFrames {
  std::string before, chart;
};

// The captured frames stay out of the folder the benchmark was started in.
std::filesystem::path scratchFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirto-chart-frames-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()) != nullptr ? pattern : ".");
  }();
  return folder;
}

ChartFrames capturedChart(Window window, Picture picture) {
  static std::map<std::string, ChartFrames> captured;
  const std::string key = std::string(pictureName(picture)) + "-" + windowName(window);
  if (auto found = captured.find(key); found != captured.end()) return found->second;
  ChartFrames files;
  PtySession session(windowOptions(window, picture));
  if (session.waitForText(12, 13, "Enter Selection") && enterMeasurement(session)) {
    const std::size_t before = session.output().size();
    session.send("4");
    if (lastByteOnceQuiet(session, Clock::now(),
                          [&](PtySession& s) { return chartShown(s, window, picture, before); })) {
      std::string name = key;
      for (char& c : name) c = c == '/' ? '-' : c;
      const std::filesystem::path here = scratchFolder();
      files = {(here / (name + "-before.bin")).string(), (here / (name + "-chart.bin")).string()};
      std::ofstream(files.before, std::ios::binary) << session.output().substr(0, before);
      std::ofstream(files.chart, std::ios::binary) << session.output().substr(before);
    }
  }
  captured[key] = files;
  return files;
}

// Presses "4" once the menu has been read and times it to the chart's last byte, as the
// iteration's time; false (the benchmark skipped with `failure`) where the chart does not come.
bool timeKeyToChart(benchmark::State& state, PtySession& session, Window window, Picture picture, const char* failure) {
  std::this_thread::sleep_for(READING);
  const std::size_t before = session.output().size();
  const auto pressed = Clock::now();
  session.send("4");
  auto lastByte =
      lastByteOnceQuiet(session, pressed, [&](PtySession& s) { return chartShown(s, window, picture, before); });
  if (!lastByte) {
    state.SkipWithError(failure);
    return false;
  }
  state.SetIterationTime(std::chrono::duration<double>(*lastByte - pressed).count());
  return true;
}

void chartReplayed(benchmark::State& state, Window window, Picture picture) {
  const ChartFrames frames = capturedChart(window, picture);
  if (frames.chart.empty()) {
    state.SkipWithError("mirto's chart could not be taken");
    return;
  }
  long peakKilobytes = 0;
  for (auto _ : state) {
    PtyOptions options = windowOptions(window, picture);
    options.command = {FRAME_REPLAY, frames.before, frames.chart};
    PtySession session(options);
    if (!session.waitForText(12, 13, "Enter Selection")) {
      state.SkipWithError("the replayed menu did not appear");
      return;
    }
    if (!timeKeyToChart(state, session, window, picture, "the replayed chart did not appear")) return;
    session.send("x");
    session.waitForExit();
    peakKilobytes = session.peakResidentKilobytes();
  }
  state.counters["peak_kib"] = static_cast<double>(peakKilobytes);
}

void chartInTerminal(benchmark::State& state, Window window, Picture picture) {
  std::size_t bytes = 0, textBytes = 0;
  long peakKilobytes = 0;
  for (auto _ : state) {
    PtySession session(windowOptions(window, picture));
    if (!session.waitForText(12, 13, "Enter Selection") || !enterMeasurement(session)) {
      state.SkipWithError("the measurement could not be typed in");
      return;
    }
    const std::size_t before = session.output().size();
    if (!timeKeyToChart(state, session, window, picture, "the chart did not appear")) return;
    bytes = session.output().size() - before;
    textBytes = session.screen().visibleTextBytes();
    session.send("x");
    session.waitForText(12, 13, "Enter Selection");
    session.send("6");
    session.waitForExit();
    peakKilobytes = session.peakResidentKilobytes();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["text_bytes"] = static_cast<double>(textBytes);
  state.counters["peak_kib"] = static_cast<double>(peakKilobytes);
}

// The chart's own look in gnuplot's terms: 10 Hz to 30 kHz on a log axis with a line at every
// whole multiple of each decade, -5 to +5 dB with a line at every dB, the 13 points joined.
std::string gnuplotScript(const std::string& terminal, Window window) {
  std::string script = "set terminal " + terminal + " size " + std::to_string(window.width()) + "," +
                       std::to_string(window.height()) +
                       "\nset output\n"
                       "set logscale x\nset xrange [10:30000]\nset yrange [-5:5]\n"
                       "set xtics (\"10\" 10, \"100\" 100, \"1,000\" 1000, \"10,000\" 10000)\n"
                       "set mxtics 10\nset ytics 1\nset grid xtics mxtics ytics\nunset key\n"
                       "plot '-' with lines\n";
  for (std::size_t b = 0; b < std::size(BAND_HERTZ); ++b) {
    script += std::to_string(BAND_HERTZ[b]) + " " + RESPONSES[b] + "\n";
  }
  return script + "e\n";
}

// The bytes a command writes to a pipe: what gnuplot sends, without the carriage returns the
// terminal's output processing adds to its line feeds (the program's raw mode adds none).
std::size_t bytesWritten(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return 0;
  std::size_t bytes = 0;
  char buffer[65536];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) bytes += n;
  ::pclose(pipe);
  return bytes;
}

void gnuplotInTerminal(benchmark::State& state, const std::string& terminal, Window window) {
  const std::string scriptPath = "mirto-bench-chart.gp";
  std::ofstream(scriptPath) << gnuplotScript(terminal, window);
  std::size_t bytes = 0;
  long peakKilobytes = 0;
  for (auto _ : state) {
    PtyOptions options;
    options.columns = window.columns;
    options.rows = window.rows;
    options.command = {"gnuplot", scriptPath};
    options.workingDirectory = ".";
    const auto start = Clock::now();
    PtySession session(options);
    if (session.waitForExit(10s) != 0) {
      state.SkipWithError(("gnuplot failed: " + session.errorOutput()).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    peakKilobytes = session.peakResidentKilobytes();
  }
  bytes = bytesWritten("gnuplot " + scriptPath);
  std::remove(scriptPath.c_str());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["peak_kib"] = static_cast<double>(peakKilobytes);
}

void registerTerminalBenchmarks() {
  for (Window window : windowsToMeasure()) {
    for (Picture picture : {Picture::Sixel, Picture::Cells, Picture::Kitty}) {
      const std::string name = std::string(pictureName(picture)) + "/" + windowName(window);
      benchmark::RegisterBenchmark(("BM_ChartInPty/" + name).c_str(),
                                   [=](benchmark::State& state) { chartInTerminal(state, window, picture); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
      benchmark::RegisterBenchmark(("BM_ChartReplayInPty/" + name).c_str(),
                                   [=](benchmark::State& state) { chartReplayed(state, window, picture); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
    for (const char* terminal : {"sixelgd", "sixeltek", "pbm monochrome"}) {
      std::string name = terminal;
      name = name.substr(0, name.find(' '));
      benchmark::RegisterBenchmark(("BM_Gnuplot/" + name + "/" + windowName(window)).c_str(),
                                   [=](benchmark::State& state) { gnuplotInTerminal(state, terminal, window); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
}

// The chart of the measurement the terminal benchmarks type in, drawn on the in-memory console.
const mirto::Screen& startUpChart() {
  static const mirto::Screen screen = [] {
    mirto::testing::ScriptedTerminal keys;
    keys.type("x");
    mirto::Console console{keys};
    mirto::Program program;
    mirto::startUp(console, program);
    program.set.title = "Test amplifier";
    for (std::size_t b = 0; b < std::size(RESPONSES); ++b) program.set.responses[b] = std::stof(RESPONSES[b]);
    mirto::showResponseChart(console, program.set, program.dialog);
    return console.screen;
  }();
  return screen;
}

// The chart as one picture of `scale` times 640x200, by `encode`, and the bytes it takes.
template <typename Encode>
void encodedChart(benchmark::State& state, Encode encode) {
  const int scale = static_cast<int>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string picture = encode(startUpChart(), 640 * scale, 200 * scale);
    bytes = picture.size();
    benchmark::DoNotOptimize(picture);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_EncodeSixel(benchmark::State& state) {
  encodedChart(state, [](const mirto::Screen& s, int w, int h) { return mirto::encodeSixel(s, w, h); });
}
BENCHMARK(BM_EncodeSixel)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_EncodeKitty(benchmark::State& state) {
  encodedChart(state, [](const mirto::Screen& s, int w, int h) { return mirto::encodeKitty(s, w, h); });
}
BENCHMARK(BM_EncodeKitty)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_GraphicsCells(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mirto::graphicsCells(startUpChart()));
}
BENCHMARK(BM_GraphicsCells)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  registerTerminalBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
