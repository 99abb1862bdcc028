// What measure makes of any bytes it reads: a sweep's description, an audio file through the
// audio seam, a microphone's calibration. Each ends with a value within its rules or with a
// refusal in words, never a crash, a non-finite number or memory beyond what was allowed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "cli/response_import.h"
#include "measure/audio_file.h"
#include "measure/sweep.h"
#include "support/fuzz_check.h"

namespace {

using namespace mirto;

void readDescription(FuzzedDataProvider& input) {
  const double rate = input.ConsumeIntegralInRange(0, 800000);
  const std::size_t samples = input.ConsumeIntegralInRange<std::size_t>(0, 1u << 30);
  const std::string text = input.ConsumeRemainingBytesAsString();
  const auto plan = measure::parseSweepDescription(text, rate, samples);
  if (!plan) return;
  // Only a sweep that `mirto sweep` would make of its options, at the file's rate and length.
  FUZZ_CHECK(!measure::sweepProblem(*plan));
  FUZZ_CHECK(plan->rate == rate && plan->totalSamples == samples);
  FUZZ_CHECK(std::isfinite(plan->from) && std::isfinite(plan->to) && std::isfinite(plan->levelDbfs));
}

void decodeAudio(FuzzedDataProvider& input) {
  const std::size_t mostFrames = input.ConsumeIntegralInRange<std::size_t>(1, 1u << 16);
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  try {
    const measure::AudioClip clip = measure::decodeAudio(bytes, mostFrames);
    FUZZ_CHECK(clip.channels >= 1 && clip.rate >= 1);
    FUZZ_CHECK(clip.samples.size() % static_cast<std::size_t>(clip.channels) == 0);
    FUZZ_CHECK(clip.frames() <= mostFrames);
    for (float sample : clip.samples) FUZZ_CHECK(std::isfinite(sample));
  } catch (const measure::AudioFileError& error) {
    FUZZ_CHECK(!error.reason.empty());
  }
}

void readCalibration(FuzzedDataProvider& input) {
  const std::string text = input.ConsumeRemainingBytesAsString();
  try {
    for (const ResponsePoint& point : cli::readMeasurement(text).points)
      FUZZ_CHECK(std::isfinite(point.frequency) && std::isfinite(point.level));
  } catch (const cli::ImportRefusal& refusal) {
    FUZZ_CHECK(!refusal.reason.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: readDescription(input); break;
    case 1: decodeAudio(input); break;
    default: readCalibration(input); break;
  }
  return 0;
}
