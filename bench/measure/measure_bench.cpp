// The analysis of a 10 s, 48 kHz recording of the sweep beside its floor: the FFTs of the same
// lengths that the method needs, through FFTW alone; and `mirto measure` of the same recording
// spawned whole, as a user runs it, with the peak memory of its process. MIRTO_BENCH_MEASURE_FILES
// names a folder where the sweep and the recording are left as raw float32, for the numpy peer.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "measure/audio_file.h"
#include "measure/band_levels.h"
#include "measure/fft.h"
#include "measure/sweep.h"
#include "measure/sweep_analysis.h"
#include "spawned.h"

namespace {

using namespace mirto::measure;

struct Scene {
  SweepPlan plan = planSweep(SweepSettings{});
  std::vector<float> sweep = sweepSamples(plan);
  std::vector<float> recording;

  Scene() {
    // The sweep 0.2 s late at half its level, half a second more recorded, noise 70 dB below.
    std::mt19937_64 generator(3);
    std::normal_distribution<double> noise(0.0, 0.25 * std::pow(10.0, -70.0 / 20));
    const auto lag = static_cast<std::size_t>(0.2 * plan.rate);
    recording.assign(lag + sweep.size() + static_cast<std::size_t>(0.5 * plan.rate), 0.0f);
    for (std::size_t i = 0; i < recording.size(); ++i) {
      const double played = i >= lag && i - lag < sweep.size() ? 0.5 * sweep[i - lag] : 0.0;
      recording[i] = static_cast<float>(played + noise(generator));
    }
    if (const char* folder = std::getenv("MIRTO_BENCH_MEASURE_FILES")) {
      std::ofstream(std::string(folder) + "/sweep.f32", std::ios::binary)
          .write(reinterpret_cast<const char*>(sweep.data()), static_cast<std::streamsize>(sweep.size() * 4));
      std::ofstream(std::string(folder) + "/recording.f32", std::ios::binary)
          .write(reinterpret_cast<const char*>(recording.data()), static_cast<std::streamsize>(recording.size() * 4));
    }
  }
};

const Scene& scene() {
  static const Scene made;
  return made;
}

long residentKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  }
  return 0;
}

// The peak of resident memory that one analysis adds, in KiB: the high-water mark is reset first.
long analysisPeakKib() {
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = residentKib("VmRSS:");
  const SweepMeasurement measurement = analyseRecording(scene().plan, scene().sweep, scene().recording);
  benchmark::DoNotOptimize(measurement.lag);
  return residentKib("VmHWM:") - before;
}

void BM_MeasureRecording(benchmark::State& state) {
  const Scene& s = scene();
  for (auto _ : state) {
    // Timed as a user's run pays it: the transforms planned afresh, as the one measurement of a
    // run plans them.
    forgetFftPlans();
    const SweepMeasurement measurement = analyseRecording(s.plan, s.sweep, s.recording);
    auto levels = bandLevelsDb(measurement.response.linear, measurement.response.binWidth);
    auto distortion = bandDistortion(measurement.response, s.plan);
    benchmark::DoNotOptimize(levels);
    benchmark::DoNotOptimize(distortion);
  }
  const double n = static_cast<double>(fastFftLength(s.sweep.size() + s.recording.size()));
  state.counters["peak_kib"] = static_cast<double>(analysisPeakKib());
  // The budget: three times the recording's samples in doubles, and a real and a complex
  // buffer of the deconvolution's FFT length.
  state.counters["budget_kib"] = (3.0 * static_cast<double>(s.recording.size()) * 8 + 2 * n * 8) / 1024;
}
BENCHMARK(BM_MeasureRecording)->Unit(benchmark::kMillisecond);

// Two forward and two inverse transforms of the deconvolution's length, nine forward ones of
// the segments' length (the linear part, two harmonics and their noise, the noise's own), each
// length planned afresh as the analysis's one run in a process plans it.
void BM_MeasureFftFloor(benchmark::State& state) {
  const Scene& s = scene();
  // The analysis's plans would keep FFTW's tables of these lengths alive, sparing the floor's
  // planning the work a run's pays.
  forgetFftPlans();
  const int n = static_cast<int>(fastFftLength(s.sweep.size() + s.recording.size()));
  int m = 1;
  while (m < 2 * static_cast<int>(s.plan.rate)) m <<= 1;
  double* samples = fftw_alloc_real(static_cast<std::size_t>(n));
  fftw_complex* spectrum = fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
  double* segment = fftw_alloc_real(static_cast<std::size_t>(m));
  fftw_complex* segmentSpectrum = fftw_alloc_complex(static_cast<std::size_t>(m / 2 + 1));
  for (auto _ : state) {
    fftw_plan forward = fftw_plan_dft_r2c_1d(n, samples, spectrum, FFTW_ESTIMATE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(n, spectrum, samples, FFTW_ESTIMATE);
    fftw_plan segments = fftw_plan_dft_r2c_1d(m, segment, segmentSpectrum, FFTW_ESTIMATE);
    for (int i = 0; i < n; ++i)
      samples[i] = i < static_cast<int>(s.recording.size()) ? s.recording[static_cast<std::size_t>(i)] : 0;
    for (int i = 0; i < m; ++i) segment[i] = samples[i];
    for (int k = 0; k < 2; ++k) fftw_execute(forward);
    for (int k = 0; k < 2; ++k) fftw_execute(inverse);
    for (int k = 0; k < 9; ++k) fftw_execute(segments);
    benchmark::DoNotOptimize(samples[0]);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_destroy_plan(segments);
  }
  fftw_free(samples);
  fftw_free(spectrum);
  fftw_free(segment);
  fftw_free(segmentSpectrum);
}
BENCHMARK(BM_MeasureFftFloor)->Unit(benchmark::kMillisecond);

// The sweep as `mirto sweep` writes it, and the scene's recording of it, in a folder of their
// own; the measure command's arguments.
std::vector<std::string> measureCommand() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mirto-measure-bench-XXXXXX").string();
  const std::string folder = ::mkdtemp(pattern.data());
  const std::string sweep = folder + "/sweep.wav", recording = folder + "/recording.wav";
  if (mirto::bench::spawnAndWait({MIRTO_BINARY, "sweep", "-o", sweep}, true).exitStatus != 0) return {};
  std::ifstream in(sweep, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<float> played = channelSamples(decodeAudio(bytes), 1);
  // As the scene's: 0.2 s late at half its level, half a second more, noise 70 dB below.
  std::mt19937_64 generator(3);
  std::normal_distribution<double> noise(0.0, 0.25 * std::pow(10.0, -70.0 / 20));
  const auto lag = static_cast<std::size_t>(0.2 * scene().plan.rate);
  std::vector<float> recorded(lag + played.size() + static_cast<std::size_t>(0.5 * scene().plan.rate));
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    const double sound = i >= lag && i - lag < played.size() ? 0.5 * played[i - lag] : 0.0;
    recorded[i] = static_cast<float>(sound + noise(generator));
  }
  std::ofstream(recording, std::ios::binary) << encodeWav(recorded, scene().plan.rate, 32, "");
  return {MIRTO_BINARY, "measure", recording, "--sweep", sweep, "-o", folder + "/measured.dat"};
}

void BM_MeasureCommand(benchmark::State& state) {
  static const std::vector<std::string> argv = measureCommand();
  long peak = 0;
  for (auto _ : state) {
    const mirto::bench::Spawned spawned = argv.empty() ? mirto::bench::Spawned{}
                                                       : mirto::bench::spawnAndWait(argv, true);
    if (spawned.exitStatus != 0) {
      state.SkipWithError("mirto measure failed");
      return;
    }
    peak = spawned.peakKilobytes;
  }
  state.counters["peak_kib"] = static_cast<double>(peak);
}
BENCHMARK(BM_MeasureCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
