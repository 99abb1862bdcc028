// Audio files through libsndfile, which the program loads when it first reads or writes one:
// the bytes of a file decoded to samples, and samples encoded as a WAV file's bytes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirto::measure {

struct AudioClip {
  double rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved, full scale at +-1
  std::string comment;         // the file's comment text, where it has one
  std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// Why audio could not be read or written, in words for the user.
struct AudioFileError {
  std::string reason;
};

// WAV, FLAC, AIFF and every other format libsndfile reads.
AudioClip decodeAudio(std::string_view bytes);

// Channel `channel` (1-based) of the clip.
std::vector<float> channelSamples(const AudioClip& clip, int channel);

// A mono WAV file of 32-bit float (bits 32), or 24-bit or 16-bit integer (bits 24, 16) samples.
std::string encodeWav(std::span<const float> samples, double rate, int bits, std::string_view comment);

}  // namespace mirto::measure
