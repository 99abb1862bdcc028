#include "measure/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "console/shared_library.h"

namespace mirto::measure {

namespace {

// The functions taken from libsndfile, loaded at the first use so that starting the program
// loads neither it nor the codec libraries it brings.
struct SndfileLibrary {
  decltype(&sf_open_virtual) openVirtual = nullptr;
  decltype(&sf_close) close = nullptr;
  decltype(&sf_strerror) error = nullptr;
  decltype(&sf_readf_float) readFrames = nullptr;
  decltype(&sf_writef_float) writeFrames = nullptr;
  decltype(&sf_get_string) getString = nullptr;
  decltype(&sf_set_string) setString = nullptr;
  decltype(&sf_command) command = nullptr;
};

std::unique_ptr<SndfileLibrary> loadSndfile() {
  SharedLibrary library{"libsndfile.so.1"};
  auto sndfile = std::make_unique<SndfileLibrary>();
  library.bind("sf_open_virtual", sndfile->openVirtual);
  library.bind("sf_close", sndfile->close);
  library.bind("sf_strerror", sndfile->error);
  library.bind("sf_readf_float", sndfile->readFrames);
  library.bind("sf_writef_float", sndfile->writeFrames);
  library.bind("sf_get_string", sndfile->getString);
  library.bind("sf_set_string", sndfile->setString);
  library.bind("sf_command", sndfile->command);
  return library.complete() ? std::move(sndfile) : nullptr;
}

const SndfileLibrary& sndfile() {
  static const std::unique_ptr<SndfileLibrary> library = loadSndfile();
  if (!library) throw AudioFileError{"audio files need libsndfile (Debian package libsndfile1), which is missing"};
  return *library;
}

// A file in memory that libsndfile reads and writes through its virtual I/O.
struct MemoryFile {
  std::string bytes;
  sf_count_t at = 0;
};

MemoryFile& fileOf(void* data) { return *static_cast<MemoryFile*>(data); }

sf_count_t lengthOf(void* data) { return static_cast<sf_count_t>(fileOf(data).bytes.size()); }

sf_count_t seekIn(sf_count_t offset, int whence, void* data) {
  MemoryFile& file = fileOf(data);
  const sf_count_t base = whence == SEEK_CUR ? file.at : whence == SEEK_END ? lengthOf(data) : 0;
  if (base + offset < 0) return -1;
  file.at = base + offset;
  return file.at;
}

sf_count_t readIn(void* destination, sf_count_t count, void* data) {
  MemoryFile& file = fileOf(data);
  const sf_count_t left = std::max<sf_count_t>(0, lengthOf(data) - file.at);
  const sf_count_t taken = std::min(count, left);
  if (taken > 0) std::memcpy(destination, file.bytes.data() + file.at, static_cast<std::size_t>(taken));
  file.at += taken;
  return taken;
}

sf_count_t writeIn(const void* source, sf_count_t count, void* data) {
  MemoryFile& file = fileOf(data);
  const auto end = static_cast<std::size_t>(file.at + count);
  if (file.bytes.size() < end) file.bytes.resize(end);
  std::memcpy(file.bytes.data() + file.at, source, static_cast<std::size_t>(count));
  file.at += count;
  return count;
}

sf_count_t tellIn(void* data) { return fileOf(data).at; }

SF_VIRTUAL_IO memoryIo() { return {lengthOf, seekIn, readIn, writeIn, tellIn}; }

struct Closer {
  void operator()(SNDFILE* file) const { sndfile().close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, Closer>;

}  // namespace

AudioClip decodeAudio(std::string_view bytes) {
  const SndfileLibrary& library = sndfile();
  MemoryFile memory{std::string(bytes), 0};
  SF_VIRTUAL_IO io = memoryIo();
  SF_INFO info{};
  SoundFile file(library.openVirtual(&io, SFM_READ, &info, &memory));
  if (!file) throw AudioFileError{std::string("not an audio file libsndfile reads (") + library.error(nullptr) + ")"};
  if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) throw AudioFileError{"holds no audio"};
  AudioClip clip;
  clip.rate = info.samplerate;
  clip.channels = info.channels;
  clip.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  const sf_count_t read = library.readFrames(file.get(), clip.samples.data(), info.frames);
  clip.samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(read, 0)) *
                      static_cast<std::size_t>(info.channels));
  if (const char* comment = library.getString(file.get(), SF_STR_COMMENT)) clip.comment = comment;
  return clip;
}

std::vector<float> channelSamples(const AudioClip& clip, int channel) {
  std::vector<float> samples(clip.frames());
  const auto stride = static_cast<std::size_t>(clip.channels);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = clip.samples[i * stride + static_cast<std::size_t>(channel - 1)];
  return samples;
}

std::string encodeWav(std::span<const float> samples, double rate, int bits, std::string_view comment) {
  const SndfileLibrary& library = sndfile();
  MemoryFile memory;
  SF_VIRTUAL_IO io = memoryIo();
  SF_INFO info{};
  info.samplerate = static_cast<int>(std::lround(rate));
  info.channels = 1;
  info.format = SF_FORMAT_WAV | (bits == 24 ? SF_FORMAT_PCM_24 : bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
  {
    SoundFile file(library.openVirtual(&io, SFM_WRITE, &info, &memory));
    if (!file) throw AudioFileError{std::string("libsndfile cannot write it (") + library.error(nullptr) + ")"};
    const std::string text(comment);
    library.setString(file.get(), SF_STR_COMMENT, text.c_str());
    // Integer samples are clipped at full scale rather than wrapped round.
    library.command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto frames = static_cast<sf_count_t>(samples.size());
    if (library.writeFrames(file.get(), samples.data(), frames) != frames) {
      throw AudioFileError{std::string("libsndfile cannot write it (") + library.error(file.get()) + ")"};
    }
  }
  return std::move(memory.bytes);
}

}  // namespace mirto::measure
