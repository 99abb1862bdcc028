// The chart as a user sees it: the real binary in xterm -ti vt340, mlterm (sixel) and kitty
// (its own graphics protocol) under Xvfb, the window captured with xwd and compared pixel for
// pixel with the model picture at the scale the window's cells call for, the curve white and
// the grid light grey.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "chart/response_chart.h"
#include "cli/chart_image.h"
#include "shell/main_menu.h"
#include "support/pty_session.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

using namespace std::chrono_literals;

// A child process, ended with SIGTERM when it goes out of scope.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv, int keepFd = -1, const std::string& log = "/dev/null") {
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_RDWR);
      int errors = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null, STDIN_FILENO);
      dup2(errors >= 0 ? errors : null, STDOUT_FILENO);
      dup2(errors >= 0 ? errors : null, STDERR_FILENO);
      for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepFd) close(fd);
      }
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  // An X server that is resetting when the SIGTERM comes may miss it: after a grace time, SIGKILL.
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (auto deadline = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < deadline;) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(20ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool running() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;  // ended and reaped
    return pid_ > 0;
  }

 private:
  pid_t pid_ = -1;
};

// Runs a command with DISPLAY set and gives its standard output.
std::string run(const std::string& display, const std::string& command);

// An X server of the test's own, on a display number drawn at random from a range far from
// the usual ones: servers of other sessions that share /tmp take the low numbers, and one
// that ends removes the socket of its number whoever holds it now.
class XServer {
 public:
  explicit XServer(const std::string& log) {
    std::mt19937 random(static_cast<unsigned>(getpid()) ^
                        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 20 && display_.empty(); ++attempt) {
      const std::string display = ":" + std::to_string(std::uniform_int_distribution<int>(300, 9000)(random));
      server_.emplace(std::vector<std::string>{"Xvfb", display, "-screen", "0", "2000x1400x24", "-nolisten", "tcp"}, -1,
                      log);
      for (auto deadline = std::chrono::steady_clock::now() + 10s;
           server_->running() && std::chrono::steady_clock::now() < deadline;) {
        if (!run(display, "xdotool getdisplaygeometry").empty()) {
          display_ = display;
          break;
        }
        std::this_thread::sleep_for(50ms);
      }
      if (display_.empty()) server_.reset();
    }
  }
  const std::string& display() const { return display_; }
  bool running() { return server_ && server_->running(); }

 private:
  std::optional<Child> server_;
  std::string display_;
};

// Runs a command with DISPLAY set and gives its standard output.
std::string run(const std::string& display, const std::string& command) {
  std::string out;
  FILE* pipe = popen(("DISPLAY=" + display + " " + command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A window's picture as brightness 0-255, read from xwd's format (a header of 32-bit fields,
// the colour map, then the pixels, here 32 bits each).
struct Grey {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  bool lit(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] > 64; }
};

std::uint32_t field(const std::string& bytes, int index) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(bytes[index * 4 + i]);
  return v;
}

std::optional<Grey> capture(const std::string& display, const std::string& window) {
  std::string bytes = run(display, "xwd -silent -id " + window);
  if (bytes.size() < 100) return std::nullopt;
  const std::uint32_t headerSize = field(bytes, 0), width = field(bytes, 4), height = field(bytes, 5);
  const std::uint32_t byteOrder = field(bytes, 7), bitsPerPixel = field(bytes, 11), bytesPerLine = field(bytes, 12);
  const std::uint32_t colours = field(bytes, 19);
  const std::size_t data = headerSize + colours * 12;
  if (bitsPerPixel != 32 || bytes.size() < data + static_cast<std::size_t>(bytesPerLine) * height) return std::nullopt;
  Grey grey;
  grey.width = static_cast<int>(width);
  grey.height = static_cast<int>(height);
  grey.pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(&bytes[data + y * bytesPerLine + x * 4]);
      // Green is the middle byte in either byte order.
      grey.pixels[y * width + x] = byteOrder == 0 ? p[1] : p[2];
    }
  }
  return grey;
}

Screen modelChart() {
  testing::ScriptedTerminal keys;
  keys.type("x");
  Console console{keys};
  Program program;
  startUp(console, program);
  showResponseChart(console, program.set, program.dialog);
  return console.screen;
}

// One terminal: its program and font options, its size in cells and the picture the model
// calls for there.
enum class Emulator { Xterm, Mlterm, Kitty };

struct Case {
  const char* what;
  std::vector<std::string> font;
  int columns, rows;
  int cellWidth, cellHeight;  // the font's cell, checked against the window
  int pictureWidth, pictureHeight;
  bool lastRowAsText;
  Emulator emulator = Emulator::Xterm;
  // `mirto chart FILE` with a prompt after it, as a shell shows it, in place of the screens.
  bool chartCommand = false;
};

// The data file `mirto chart` draws, and its chart as the model has it.
constexpr const char* CHART_FILE = "xterm-chart.dat";

std::string chartFilePath() { return std::string(::testing::TempDir()) + CHART_FILE; }

Screen modelChartOfFile() {
  MeasurementSet set;
  fillBandMantissas(set);
  set.title = "In the scrolling text";
  std::string file = "[MIRTODATA]   03-14-1989    09:05:30\r\n" + set.title + "\r\n";
  const char* mantissas[BAND_COUNT] = {"3.15", "6.3", "1.25", "2.5", "5", "1", "2", "4", "8", "1", "1.25", "1.6", "2"};
  for (int b = 1; b <= BAND_COUNT; ++b) {
    set.response(b) = static_cast<float>(b % 5 - 2);
    file += std::string(" ") + mantissas[b - 1] + "  " + std::to_string(b % 5 - 2) + "\r\n";
  }
  for (int n = 1; n <= PRINTED_TEXT_LINES; ++n) file += "\r\n";
  std::ofstream(chartFilePath(), std::ios::binary) << file;
  return cli::chartScreen(set);
}

std::vector<std::string> terminalCommand(const Case& c) {
  const std::string geometry = std::to_string(c.columns) + "x" + std::to_string(c.rows);
  std::vector<std::string> argv;
  if (c.emulator == Emulator::Xterm) {
    argv = {"xterm", "-ti", "vt340", "-b", "0", "-bw", "0", "-geometry", geometry, "-title", "mirto-under-test"};
    // The shell's text in the screens' colours, so that the window is dark where the picture is.
    if (c.chartCommand) argv.insert(argv.end(), {"-bg", "black", "-fg", "white"});
  } else if (c.emulator == Emulator::Mlterm) {
    argv = {"mlterm", "--geometry=" + geometry, "--sbmod=none", "--border=0", "--title=mirto-under-test"};
  } else {
    // kitty draws with OpenGL: Mesa's software renderer under Xvfb (LIBGL_ALWAYS_SOFTWARE).
    argv = {"kitty",
            "--config",
            "NONE",
            "-o",
            "linux_display_server=x11",
            "-o",
            "remember_window_size=no",
            "-o",
            "initial_window_width=" + std::to_string(c.columns) + "c",
            "-o",
            "initial_window_height=" + std::to_string(c.rows) + "c",
            "-o",
            "window_padding_width=0",
            "-o",
            "placement_strategy=top-left",
            "--title",
            "mirto-under-test"};
  }
  argv.insert(argv.end(), c.font.begin(), c.font.end());
  if (c.chartCommand) {
    argv.insert(argv.end(), {"-e", "sh", "-c", std::string("\"$0\" chart \"$1\"; printf '$ '; exec sleep 60"),
                             testing::mirtoBinary(), chartFilePath()});
  } else {
    argv.insert(argv.end(), {"-e", testing::mirtoBinary()});
  }
  return argv;
}

// The expected picture: the model enlarged by whole factors, or shrunk across with a pixel on
// where any of its source pixels is.
bool expectedLit(const Screen& model, const Case& c, int x, int y) {
  if (x >= c.pictureWidth || y >= c.pictureHeight) return false;
  const int modelRows = c.lastRowAsText ? GRAPHICS_HEIGHT - CELL_PIXELS : GRAPHICS_HEIGHT;
  const int sourceY = y * modelRows / c.pictureHeight;
  if (c.pictureWidth >= GRAPHICS_WIDTH) return model.pixel(x * GRAPHICS_WIDTH / c.pictureWidth, sourceY);
  for (int sx = 0; sx < GRAPHICS_WIDTH; ++sx) {
    if (sx * c.pictureWidth / GRAPHICS_WIDTH == x && model.pixel(sx, sourceY)) return true;
  }
  return false;
}

// The differences between the window and the model; the last text row, where it goes as
// xterm's own characters, only has to show something under each label and nothing elsewhere.
int differences(const Grey& shot, const Screen& model, const Case& c, std::string* first) {
  int wrong = 0;
  const int textTop = c.lastRowAsText ? (c.rows - 1) * c.cellHeight : c.chartCommand ? c.pictureHeight : shot.height;
  auto note = [&](int x, int y, const char* what) {
    if (++wrong <= 5 && first) *first += "(" + std::to_string(x) + "," + std::to_string(y) + ") " + what + "\n";
  };
  for (int y = 0; y < std::min(textTop, shot.height); ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const bool want = expectedLit(model, c, x, y);
      if (shot.lit(x, y) != want) note(x, y, want ? "should be lit" : "should be dark");
      // The curve white over the light grey grid: whole picture pixels of one ink only (the
      // shrunk ones may mix).
      if (!want || c.pictureWidth < GRAPHICS_WIDTH) continue;
      const int modelRows = c.lastRowAsText ? GRAPHICS_HEIGHT - CELL_PIXELS : GRAPHICS_HEIGHT;
      const bool curve = model.ink(x * GRAPHICS_WIDTH / c.pictureWidth, y * modelRows / c.pictureHeight) != PLAIN_INK;
      const int level = shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
      if (curve ? level < 230 : (level < 140 || level > 200)) note(x, y, curve ? "should be white" : "should be grey");
    }
  }
  if (c.chartCommand) {
    // The prompt in the row below the picture, none of the picture scrolled away for it.
    bool prompt = false;
    for (int y = c.pictureHeight; y < std::min(c.pictureHeight + 2 * c.cellHeight, shot.height); ++y)
      for (int x = 0; x < c.cellWidth; ++x) prompt = prompt || shot.lit(x, y);
    if (!prompt) note(0, c.pictureHeight, "no prompt below the picture");
  }
  if (c.lastRowAsText) {
    for (int column = 0; column < c.columns; ++column) {
      const bool label = column < SCREEN_COLUMNS && model.cells[SCREEN_ROWS - 1][column] > ' ';
      bool any = false;
      for (int y = textTop; y < shot.height; ++y)
        for (int x = column * c.cellWidth; x < (column + 1) * c.cellWidth; ++x) any = any || shot.lit(x, y);
      if (any != label) note(column * c.cellWidth, textTop, label ? "label cell blank" : "blank cell shows ink");
    }
  }
  return wrong;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class XtermChart : public ::testing::TestWithParam<Case> {};

TEST_P(XtermChart, WindowShowsTheModelPicture) {
  const Case& c = GetParam();
  const bool kitty = c.emulator == Emulator::Kitty;
  if (kitty && run("", "command -v kitty").empty()) GTEST_SKIP() << "kitty is not installed";
  XServer x(std::string(::testing::TempDir()) + "xvfb-" + c.what + ".log");
  if (x.display().empty()) GTEST_SKIP() << "no X server could start (Xvfb)";
  if (c.chartCommand) modelChartOfFile();
  const std::vector<std::string> argv = terminalCommand(c);
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  const std::string log = std::string(::testing::TempDir()) + "xterm-" + c.what + ".log";
  // A terminal that could not open the display (now and then the server refuses a client
  // with EAGAIN) is started again.
  std::optional<Child> terminal;
  std::string window;
  for (int attempt = 0; attempt < 3 && window.empty(); ++attempt) {
    terminal.emplace(argv, -1, log);
    for (auto deadline = std::chrono::steady_clock::now() + 15s;
         window.empty() && terminal->running() && std::chrono::steady_clock::now() < deadline;) {
      window = run(x.display(), "xdotool search --name mirto-under-test");
      if (!window.empty()) window = window.substr(0, window.find('\n'));
      else std::this_thread::sleep_for(50ms);
    }
  }
  if (kitty && window.empty()) GTEST_SKIP() << "kitty could not open a window (no OpenGL?); its messages in " << log;
  ASSERT_FALSE(window.empty()) << "xterm did not map its window on " << x.display()
                               << (x.running() ? "" : " (the X server has ended)") << "; its messages in " << log;
  std::optional<Grey> shot;
  for (auto deadline = std::chrono::steady_clock::now() + 10s; !shot && std::chrono::steady_clock::now() < deadline;) {
    shot = capture(x.display(), window);
    if (!shot) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(shot) << "no screenshot of the window";
  // kitty's window may be a pixel larger than its cells.
  const int slack = kitty ? 2 : 0;
  ASSERT_GE(shot->width, c.columns * c.cellWidth) << "the font's cell";
  ASSERT_LE(shot->width, c.columns * c.cellWidth + slack) << "the font's cell";
  ASSERT_GE(shot->height, c.rows * c.cellHeight) << "the font's cell";
  ASSERT_LE(shot->height, c.rows * c.cellHeight + slack) << "the font's cell";

  if (!c.chartCommand) run(x.display(), "xdotool windowfocus --sync " + window + " type 4");
  const Screen model = c.chartCommand ? modelChartOfFile() : modelChart();
  std::string first;
  bool matched = false;
  for (auto deadline = std::chrono::steady_clock::now() + 20s;
       !matched && std::chrono::steady_clock::now() < deadline;) {
    shot = capture(x.display(), window);
    first.clear();
    matched = shot && differences(*shot, model, c, &first) == 0;
    if (!matched) std::this_thread::sleep_for(100ms);
  }
  if (!matched && shot) {
    const std::string dump = std::string(::testing::TempDir()) + "xterm-" + std::to_string(c.columns) + "x" +
                             std::to_string(c.rows) + "-" + std::to_string(c.cellWidth) + "x" +
                             std::to_string(c.cellHeight) + ".xwd";
    std::ofstream(dump, std::ios::binary) << run(x.display(), "xwd -silent -id " + window);
    ADD_FAILURE() << "the window does not show the model (" << dump << "); first differences:\n" << first;
  }
  if (const char* keep = std::getenv("MIRTO_SCREENSHOT_DIR")) {
    std::ofstream(std::string(keep) + "/" + c.what + ".xwd", std::ios::binary)
        << run(x.display(), "xwd -silent -id " + window);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, XtermChart,
    ::testing::Values(
        // 6x13: narrower than the bitmap, so shrunk across, and one factor down.
        Case{"fixed_80x25", {"-fn", "fixed"}, 80, 25, 6, 13, 480, 200, false},
        // 8x16: the picture's cells are the window's; row 25 as characters.
        Case{"8x16_80x25", {"-fn", "8x16"}, 80, 25, 8, 16, 640, 384, true},
        Case{"Monospace10_80x25", {"-fa", "Monospace", "-fs", "10"}, 80, 25, 8, 17, 640, 400, false},
        Case{"Monospace14_80x25", {"-fa", "Monospace", "-fs", "14"}, 80, 25, 12, 24, 640, 400, false},
        Case{"10x20_80x25", {"-fn", "10x20"}, 80, 25, 10, 20, 640, 400, false},
        // 1360x850, but xterm's largest graphic is 1000x1000 pixels.
        Case{"Monospace10_170x50", {"-fa", "Monospace", "-fs", "10"}, 170, 50, 8, 17, 640, 400, false},
        // 1280x800 with room for the graphic: 800 rows would reach into row 50, so three
        // times 200 down.
        Case{"8x16_160x50",
             {"-fn", "8x16", "-xrm", "XTerm*maxGraphicSize: 2000x2000"},
             160,
             50,
             8,
             16,
             1280,
             600,
             false},
        // mlterm shows an image down to its last row.
        Case{"mlterm16_80x25", {"--fontsize=16"}, 80, 25, 10, 19, 640, 400, false, Emulator::Mlterm},
        Case{"mlterm20_80x25", {"--fontsize=20"}, 80, 25, 12, 23, 640, 400, false, Emulator::Mlterm},
        Case{"mlterm16_160x50", {"--fontsize=16"}, 160, 50, 10, 19, 1280, 800, false, Emulator::Mlterm},
        // kitty shows the kitty image down to its last row, in the whole window.
        Case{"kitty10_80x25", {"-o", "font_size=10"}, 80, 25, 8, 17, 640, 400, false, Emulator::Kitty},
        Case{"kitty10_160x50", {"-o", "font_size=10"}, 160, 50, 8, 17, 1280, 800, false, Emulator::Kitty},
        // `mirto chart`: its 1280x800 within the 1000x1000 pixels xterm takes as a graphic and
        // the window's rows above the prompt.
        Case{"chart_10x20_80x25", {"-fn", "10x20"}, 80, 25, 10, 20, 640, 400, false, Emulator::Xterm, true},
        Case{"chart_10x20_80x21_just_tall_enough",
             {"-fn", "10x20"},
             80,
             21,
             10,
             20,
             640,
             400,
             false,
             Emulator::Xterm,
             true},
        Case{"chart_8x16_160x60", {"-fn", "8x16"}, 160, 60, 8, 16, 640, 400, false, Emulator::Xterm, true},
        Case{"chart_8x16_160x60_larger_graphics",
             {"-fn", "8x16", "-xrm", "XTerm*maxGraphicSize: 2000x2000"},
             160,
             60,
             8,
             16,
             1280,
             800,
             false,
             Emulator::Xterm,
             true},
        Case{"chart_kitty10_80x25", {"-o", "font_size=10"}, 80, 25, 8, 17, 640, 400, false, Emulator::Kitty, true}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.what); });

}  // namespace
}  // namespace mirto
