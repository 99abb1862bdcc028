// WAV and FLAC fixtures written and read through libsndfile itself, for the measuring tests.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace mirto::testing {

struct AudioFixture {
  int rate = 0;
  int channels = 0;
  int format = 0;
  std::string comment;
  std::vector<float> samples;  // interleaved
};

inline AudioFixture readAudioFixture(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  AudioFixture audio;
  if (file == nullptr) return audio;
  audio.rate = info.samplerate;
  audio.channels = info.channels;
  audio.format = info.format;
  audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(file, audio.samples.data(), info.frames);
  if (const char* comment = sf_get_string(file, SF_STR_COMMENT)) audio.comment = comment;
  sf_close(file);
  return audio;
}

inline void writeAudioFixture(const std::string& path, const std::vector<float>& samples, int rate, int channels = 1,
                              int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return;
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
  sf_close(file);
}

// `lead` seconds of silence, the samples times `gain`, `tail` seconds of silence, and white
// noise of the given RMS over all of it.
inline std::vector<float> placed(const std::vector<float>& samples, int rate, double lead, double gain, double tail,
                                 double noiseRms = 0) {
  std::vector<float> out(static_cast<std::size_t>(lead * rate), 0.0f);
  for (float s : samples) out.push_back(static_cast<float>(s * gain));
  out.resize(out.size() + static_cast<std::size_t>(tail * rate), 0.0f);
  std::mt19937_64 generator(5);
  std::normal_distribution<double> noise(0.0, noiseRms > 0 ? noiseRms : 1.0);
  if (noiseRms > 0) {
    for (float& s : out) s = static_cast<float>(s + noise(generator));
  }
  return out;
}

}  // namespace mirto::testing
