#include "measure/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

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
  static const SndfileLibrary* const library = loadSndfile().release();  // never destroyed, like the library
  if (!library) throw AudioFileError{"audio files need libsndfile (Debian package libsndfile1), which is missing"};
  return *library;
}

// A file in memory that libsndfile writes through its virtual I/O.
struct MemoryFile {
  std::string bytes;
  sf_count_t at = 0;
};

MemoryFile& fileOf(void* data) { return *static_cast<MemoryFile*>(data); }

// A seek of libsndfile's virtual I/O on a file of `length` bytes read at `at`: the new
// position, or -1 (and `at` kept) for one before the start.
sf_count_t seekWithin(sf_count_t& at, sf_count_t length, sf_count_t offset, int whence) {
  const sf_count_t base = whence == SEEK_CUR ? at : whence == SEEK_END ? length : 0;
  if (base + offset < 0) return -1;
  at = base + offset;
  return at;
}

sf_count_t lengthOf(void* data) { return static_cast<sf_count_t>(fileOf(data).bytes.size()); }

sf_count_t seekIn(sf_count_t offset, int whence, void* data) {
  return seekWithin(fileOf(data).at, lengthOf(data), offset, whence);
}

sf_count_t readIn(void* destination, sf_count_t count, void* data) {
  MemoryFile& file = fileOf(data);
  // A position past the end counts as nothing left. With 100 bytes and the position at 90, a
  // request for 20 copies 10 and returns 10.
  const sf_count_t left = std::max<sf_count_t>(0, lengthOf(data) - file.at);
  const sf_count_t taken = std::min(count, left);
  if (taken > 0) std::memcpy(destination, file.bytes.data() + file.at, static_cast<std::size_t>(taken));
  file.at += taken;
  return taken;
}

sf_count_t writeIn(const void* source, sf_count_t count, void* data) {
  MemoryFile& file = fileOf(data);
  const auto end = static_cast<std::size_t>(file.at + count);
  // The string grows only when the write reaches past its end, so going back to rewrite a header
  // leaves the bytes after it in place.
  if (file.bytes.size() < end) file.bytes.resize(end);
  std::memcpy(file.bytes.data() + file.at, source, static_cast<std::size_t>(count));
  file.at += count;
  return count;
}

sf_count_t tellIn(void* data) { return fileOf(data).at; }

// A file libsndfile reads through its virtual I/O from an AudioSource.
struct SourceFile {
  const AudioSource* source;
  sf_count_t at = 0;
};

SourceFile& sourceOf(void* data) { return *static_cast<SourceFile*>(data); }

sf_count_t sourceLength(void* data) { return static_cast<sf_count_t>(sourceOf(data).source->length); }

sf_count_t seekSource(sf_count_t offset, int whence, void* data) {
  return seekWithin(sourceOf(data).at, sourceLength(data), offset, whence);
}

sf_count_t readSource(void* destination, sf_count_t count, void* data) {
  SourceFile& file = sourceOf(data);
  if (count <= 0) return 0;
  const std::size_t got = file.source->readAt(static_cast<std::uint64_t>(file.at), static_cast<char*>(destination),
                                              static_cast<std::size_t>(count));
  file.at += static_cast<sf_count_t>(got);
  return static_cast<sf_count_t>(got);
}

sf_count_t writeNowhere(const void*, sf_count_t, void*) { return 0; }

sf_count_t tellSource(void* data) { return sourceOf(data).at; }

SF_VIRTUAL_IO memoryIo() { return {lengthOf, seekIn, readIn, writeIn, tellIn}; }
SF_VIRTUAL_IO sourceIo() { return {sourceLength, seekSource, readSource, writeNowhere, tellSource}; }

struct Closer {
  void operator()(SNDFILE* file) const { sndfile().close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, Closer>;

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

// The first sample of `block` that is not a finite number, as a refusal naming its time.
void refuseNonFinite(std::span<const float> block, std::size_t firstFrame, const AudioClip& clip) {
  const auto bad = std::find_if(block.begin(), block.end(), [](float sample) { return !std::isfinite(sample); });
  if (bad == block.end()) return;
  const auto index = static_cast<std::size_t>(bad - block.begin());
  const auto channels = static_cast<std::size_t>(clip.channels);
  const double at = static_cast<double>(firstFrame + index / channels) / clip.rate;
  std::string where = "at " + secondsText(at);
  if (channels > 1) where += " in channel " + std::to_string(index % channels + 1);
  throw AudioFileError{"holds a sample that is not a finite number " + where + ": the recording is damaged"};
}

[[noreturn]] void refuseTooLong(const AudioClip& clip, sf_count_t declared, std::size_t mostFrames) {
  const double most = static_cast<double>(mostFrames) / clip.rate;
  const bool known = declared > static_cast<sf_count_t>(mostFrames) && declared < SF_COUNT_MAX;
  const std::string length = known ? "lasts " + secondsText(static_cast<double>(declared) / clip.rate)
                                   : "lasts longer than " + secondsText(most);
  throw AudioFileError{length + ", more than the " + secondsText(most) + " that are measured", true};
}

// The frames of the open file, a block at a time, up to `mostFrames`.
void readFrames(const SndfileLibrary& library, SNDFILE* file, const SF_INFO& info, std::size_t mostFrames,
                AudioClip& clip) {
  constexpr std::size_t BLOCK_FRAMES = 16384;
  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<float> block(BLOCK_FRAMES * channels);
  std::size_t frames = 0;
  for (;;) {
    const std::size_t wanted = std::min(BLOCK_FRAMES, mostFrames - frames);
    if (wanted == 0) {
      if (library.readFrames(file, block.data(), 1) > 0) refuseTooLong(clip, info.frames, mostFrames);
      return;
    }
    const sf_count_t got = library.readFrames(file, block.data(), static_cast<sf_count_t>(wanted));
    if (got <= 0) return;
    const std::span<const float> taken(block.data(), static_cast<std::size_t>(got) * channels);
    refuseNonFinite(taken, frames, clip);
    clip.samples.insert(clip.samples.end(), taken.begin(), taken.end());
    frames += static_cast<std::size_t>(got);
  }
}

// Lists in a WAV file. libsndfile (1.2) reads the sub-chunks of a LIST or INFO chunk with
// 32-bit sums and spins without end where a sub-chunk's claimed size wraps its sum round, which
// sends it back to a sub-chunk it has read. Such a file is refused as damaged before libsndfile
// reads it, as is any list of the chunk walk whose sub-chunk claims more bytes than the list has.
//
// libsndfile does not always walk the chunks as their sizes say: it reads a "fact" chunk's four
// bytes even where its size is 0, it steps back into a list shorter than its four-byte type, it
// resynchronises on unknown bytes. So the lists it can meet are looked for at every byte outside
// the samples, and refused where it would spin. A list is read as libsndfile reads it: "INFO"
// and "adtl" are bare markers, a zero marker, "data" or "exif" ends the reading. Sizes are
// 32-bit, big-endian in a RIFX file; chunks padded to even.
struct ChunkHeader {
  std::string id;
  std::uint64_t size = 0;
};

std::optional<ChunkHeader> chunkAt(const AudioSource& source, std::uint64_t offset, bool bigEndian) {
  unsigned char header[8];
  if (source.readAt(offset, reinterpret_cast<char*>(header), 8) != 8) return std::nullopt;
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(header[bigEndian ? 7 - i : 4 + i]) << (8 * i);
  return ChunkHeader{std::string(reinterpret_cast<const char*>(header), 4), size};
}

// The chunks libsndfile reads as lists.
constexpr std::string_view LIST_IDS[] = {"LIST", "INFO"};

bool isList(std::string_view id) { return std::ranges::find(LIST_IDS, id) != std::end(LIST_IDS); }

bool endsListReading(std::string_view id) {
  return id == std::string_view("\0\0\0\0", 4) || id == "data" || id == "exif";
}

enum class ListReading { ToItsEnd, Overrun, WithoutEnd };

// How libsndfile reads the list from `begin` to `end`: to its end, or sent back by a wrapped
// sum; and whether a sub-chunk claims more than the list has (a missing pad byte at the end
// forgiven, as sloppy writers leave it out).
ListReading readList(const AudioSource& source, std::uint64_t begin, std::uint64_t end, bool bigEndian) {
  ListReading reading = ListReading::ToItsEnd;
  for (std::uint64_t at = begin; at < end;) {
    const std::optional<ChunkHeader> sub = chunkAt(source, at, bigEndian);
    if (!sub || endsListReading(sub->id)) break;
    if (sub->id == "INFO" || sub->id == "adtl") {
      at += 4;
      continue;
    }
    const std::uint64_t readAfterSize = at + 8 - begin;
    const auto paddedIn32Bits = static_cast<std::uint32_t>(sub->size + (sub->size & 1));
    if (readAfterSize + paddedIn32Bits > UINT32_MAX) return ListReading::WithoutEnd;
    if (at + 8 > end) break;  // a sub-chunk across the list's end: libsndfile stops there
    if (at + 8 + sub->size > end + 1) reading = ListReading::Overrun;
    at += 8 + paddedIn32Bits;
  }
  return reading;
}

// A list of up to eight bytes is only a type and a skip to libsndfile.
ListReading readListAt(const AudioSource& source, std::uint64_t at, bool bigEndian) {
  constexpr std::uint64_t SKIPPED_LIST_BYTES = 8;
  const std::optional<ChunkHeader> list = chunkAt(source, at, bigEndian);
  if (!list || list->size <= SKIPPED_LIST_BYTES) return ListReading::ToItsEnd;
  return readList(source, at + 8, std::min<std::uint64_t>(at + 8 + list->size, source.length), bigEndian);
}

[[noreturn]] void refuseList(std::string_view id) {
  throw AudioFileError{"is a damaged WAV file: its " + std::string(id) + " chunk holds more than its length says"};
}

struct ByteRange {
  std::uint64_t begin = 0, end = 0;
};

// Walks the chunks as their sizes say, refusing a damaged list on the way; where the samples
// of the first "data" chunk lie, if the walk found one.
std::optional<ByteRange> walkChunks(const AudioSource& source, bool bigEndian) {
  constexpr int MOST_CHUNKS = 4096;
  std::optional<ByteRange> samples;
  std::uint64_t at = 12;
  for (int n = 0; n < MOST_CHUNKS && at + 8 <= source.length; ++n) {
    const std::optional<ChunkHeader> chunk = chunkAt(source, at, bigEndian);
    if (!chunk) break;
    if (isList(chunk->id) && readListAt(source, at, bigEndian) != ListReading::ToItsEnd) refuseList(chunk->id);
    if (chunk->id == "data" && !samples) {
      samples = ByteRange{at + 8, std::min<std::uint64_t>(at + 8 + chunk->size, source.length)};
    }
    if (at + 8 + chunk->size > source.length) break;  // a data chunk of a stream: its length unknown
    at += 8 + chunk->size + (chunk->size & 1);
  }
  return samples;
}

// Refuses a list from `from` to `to` on which libsndfile would spin, read a block at a time.
void refuseSpinningLists(const AudioSource& source, std::uint64_t from, std::uint64_t to, bool bigEndian) {
  constexpr std::size_t BLOCK = 65536;
  constexpr std::size_t ID_BYTES = 4;
  std::string block(BLOCK, '\0');
  for (std::uint64_t at = from; at + ID_BYTES <= to; at += BLOCK - (ID_BYTES - 1)) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK, to - at));
    const std::string_view bytes(block.data(), source.readAt(at, block.data(), wanted));
    for (std::string_view id : LIST_IDS) {
      for (std::size_t found = bytes.find(id); found != std::string_view::npos; found = bytes.find(id, found + 1)) {
        if (readListAt(source, at + found, bigEndian) == ListReading::WithoutEnd) refuseList(id);
      }
    }
    if (bytes.size() < wanted) return;
  }
}

void refuseDamagedLists(const AudioSource& source) {
  char form[12];
  if (source.readAt(0, form, 12) != 12 || std::string_view(form + 8, 4) != "WAVE") return;
  const std::string_view kind(form, 4);
  if (kind != "RIFF" && kind != "RIFX" && kind != "RF64") return;
  const bool bigEndian = kind == "RIFX";
  // Where no data chunk was found, the whole file is searched.
  const ByteRange samples = walkChunks(source, bigEndian).value_or(ByteRange{source.length, source.length});
  refuseSpinningLists(source, 12, samples.begin, bigEndian);
  refuseSpinningLists(source, samples.end, source.length, bigEndian);
}

}  // namespace

AudioClip decodeAudio(const AudioSource& source, std::size_t mostFrames) {
  const SndfileLibrary& library = sndfile();
  refuseDamagedLists(source);
  SourceFile reading{&source, 0};
  SF_VIRTUAL_IO io = sourceIo();
  SF_INFO info{};
  SoundFile file(library.openVirtual(&io, SFM_READ, &info, &reading));
  if (!file) throw AudioFileError{std::string("not an audio file libsndfile reads (") + library.error(nullptr) + ")"};
  if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) throw AudioFileError{"holds no audio"};
  AudioClip clip;
  clip.rate = info.samplerate;
  clip.channels = info.channels;
  readFrames(library, file.get(), info, mostFrames, clip);
  clip.samples.shrink_to_fit();
  if (const char* comment = library.getString(file.get(), SF_STR_COMMENT)) clip.comment = comment;
  return clip;
}

AudioClip decodeAudio(std::string_view bytes, std::size_t mostFrames) {
  const AudioSource source{bytes.size(), [bytes](std::uint64_t offset, char* into, std::size_t count) {
                             if (offset >= bytes.size()) return std::size_t{0};
                             const std::size_t taken = std::min<std::size_t>(count, bytes.size() - offset);
                             std::memcpy(into, bytes.data() + offset, taken);
                             return taken;
                           }};
  return decodeAudio(source, mostFrames);
}

// The channel must lie between 1 and clip.channels. In a stereo clip, frame 3 of channel 2 is
// sample 3 * 2 + 1 = 7.
std::vector<float> channelSamples(const AudioClip& clip, int channel) {
  std::vector<float> samples(clip.frames());
  const auto stride = static_cast<std::size_t>(clip.channels);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = clip.samples[i * stride + static_cast<std::size_t>(channel - 1)];
  return samples;
}

std::string encodeWav(std::span<const float> samples, double rate, int bits, std::string_view comment, int channels) {
  const SndfileLibrary& library = sndfile();
  MemoryFile memory;
  SF_VIRTUAL_IO io = memoryIo();
  SF_INFO info{};
  info.samplerate = static_cast<int>(std::lround(rate));
  info.channels = channels;
  info.format = SF_FORMAT_WAV | (bits == 24 ? SF_FORMAT_PCM_24 : bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
  {
    SoundFile file(library.openVirtual(&io, SFM_WRITE, &info, &memory));
    if (!file) throw AudioFileError{std::string("libsndfile cannot write it (") + library.error(nullptr) + ")"};
    const std::string text(comment);
    library.setString(file.get(), SF_STR_COMMENT, text.c_str());
    // Integer samples are clipped at full scale rather than wrapped round.
    library.command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    if (library.writeFrames(file.get(), samples.data(), frames) != frames) {
      throw AudioFileError{std::string("libsndfile cannot write it (") + library.error(file.get()) + ")"};
    }
  }
  return std::move(memory.bytes);
}

}  // namespace mirto::measure
