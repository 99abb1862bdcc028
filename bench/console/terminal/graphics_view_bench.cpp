// The sixel image of a chart at the picture sizes of common windows, against replaying its
// bytes through a pseudo-terminal in raw mode (the program's write, the terminal's read),
// and its size in bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "console/terminal/sixel_encoder.h"

namespace {

// A picture with what the chart has: a frame, a grid of 10 rows and 31 columns, a curve.
mirto::Screen chartLikePicture() {
  mirto::Screen screen;
  screen.mode = mirto::DisplayMode::Graphics;
  for (int y = 17; y <= 187; y += 17)
    for (int x = 100; x <= 622; ++x) screen.setPixel(x, y);
  for (int x = 100; x <= 622; x += 17)
    for (int y = 17; y <= 187; ++y) screen.setPixel(x, y);
  for (int x = 100; x <= 622; ++x) screen.setPixel(x, 100 + (x * 37 % 60) - 30);
  return screen;
}

// Arguments: the picture's width and height (whole factors of 640x200, as windows give them).
void BM_SixelEncode(benchmark::State& state) {
  const mirto::Screen screen = chartLikePicture();
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string sixel = mirto::encodeSixel(screen, width, height);
    bytes = sixel.size();
    benchmark::DoNotOptimize(sixel);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_SixelReplay(benchmark::State& state) {
  const mirto::Screen screen = chartLikePicture();
  const std::string sixel =
      mirto::encodeSixel(screen, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  int terminal = -1, program = -1;
  if (openpty(&terminal, &program, nullptr, nullptr, nullptr) != 0) return;
  termios modes{};
  tcgetattr(program, &modes);
  cfmakeraw(&modes);
  tcsetattr(program, TCSANOW, &modes);
  std::string back(sixel.size(), '\0');
  for (auto _ : state) {
    for (std::size_t done = 0; done < sixel.size();) {
      const ssize_t n = write(program, sixel.data() + done, std::min<std::size_t>(sixel.size() - done, 2048));
      if (n <= 0) break;
      for (ssize_t got = 0; got < n;) {
        const ssize_t r = read(terminal, back.data(), static_cast<std::size_t>(n - got));
        if (r <= 0) break;
        got += r;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  close(terminal);
  close(program);
  state.counters["bytes"] = static_cast<double>(sixel.size());
}

#define SIXEL_SIZES \
  ->Args({640, 200})->Args({640, 400})->Args({1280, 400})->Args({1280, 800})->Args({1920, 1000})->Args({5120, 3200})
BENCHMARK(BM_SixelEncode) SIXEL_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixelReplay) SIXEL_SIZES->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
