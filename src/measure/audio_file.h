// Audio files through libsndfile, which the program loads when it first reads or writes one:
// the bytes of a file decoded to samples, and samples encoded as a WAV file's bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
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
  bool tooLong = false;  // it holds more frames than the reader was to take
};

// Where an audio file's bytes come from: their length and a read at an offset, so that a large
// file is read only as far as it is decoded.
struct AudioSource {
  std::uint64_t length = 0;
  std::function<std::size_t(std::uint64_t offset, char* into, std::size_t count)> readAt;
};

inline constexpr std::size_t ANY_LENGTH = std::numeric_limits<std::size_t>::max();

// WAV, FLAC, AIFF and every other format libsndfile reads, decoded a block at a time: the
// frame count a header declares is never trusted. AudioFileError for bytes that are no audio,
// a sample that is not a finite number (naming its time), and more than `mostFrames` frames
// (tooLong, naming the file's length).
AudioClip decodeAudio(const AudioSource& source, std::size_t mostFrames = ANY_LENGTH);
AudioClip decodeAudio(std::string_view bytes, std::size_t mostFrames = ANY_LENGTH);

// Channel `channel` (1-based) of the clip.
std::vector<float> channelSamples(const AudioClip& clip, int channel);

// A WAV file of 32-bit float (bits 32), or 24-bit or 16-bit integer (bits 24, 16) samples,
// interleaved when there are several channels.
std::string encodeWav(std::span<const float> samples, double rate, int bits, std::string_view comment,
                      int channels = 1);

}  // namespace mirto::measure
