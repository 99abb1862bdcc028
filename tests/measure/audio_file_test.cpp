#include "measure/audio_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mirto::measure {
namespace {

std::string littleEndian32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
  return bytes;
}

std::string chunk(const std::string& id, const std::string& body, std::uint32_t declared) {
  return id + littleEndian32(declared) + body + (body.size() % 2 != 0 ? std::string(1, '\0') : "");
}

// A short float WAV with `extra` appended after its chunks, the RIFF size grown to match.
std::string wavWith(const std::string& extra) {
  const std::vector<float> samples(480, 0.25F);
  std::string wav = encodeWav(samples, 48000, 32, "", 1) + extra;
  const std::string riffSize = littleEndian32(static_cast<std::uint32_t>(wav.size() - 8));
  wav.replace(4, 4, riffSize);
  return wav;
}

// Lists libsndfile reads to their end: well formed, empty, one of eight bytes, which it takes as
// a type and a skip whatever the bytes after it claim, and one whose last sub-chunk runs across
// its end without a size that sends libsndfile back.
std::string bigEndian32(std::uint32_t value) {
  std::string bytes = littleEndian32(value);
  return {bytes.rbegin(), bytes.rend()};
}

// The same short WAV as a RIFX file, every size and sample big-endian, with `extra` appended.
std::string bigEndianWavWith(const std::string& extra) {
  const std::string format =
      std::string("\0\x03\0\x01", 4) + bigEndian32(48000) + bigEndian32(48000 * 4) + std::string("\0\x04\0\x20", 4);
  std::string samples;
  for (int i = 0; i < 480; ++i) samples += std::string("\x3E\x80\0\0", 4);  // 0.25
  const std::string body = "WAVEfmt " + bigEndian32(16) + format + "data" + bigEndian32(480 * 4) + samples + extra;
  return "RIFX" + bigEndian32(static_cast<std::uint32_t>(body.size())) + body;
}

// The same short WAV as an RF64 file, its sizes in a ds64 chunk, with `list` before the data.
std::string rf64WithListBeforeTheData(const std::string& list) {
  auto littleEndian64 = [](std::uint64_t value) {
    return littleEndian32(static_cast<std::uint32_t>(value)) + littleEndian32(static_cast<std::uint32_t>(value >> 32));
  };
  const std::string format = std::string("\x03\0\x01\0", 4) + littleEndian32(48000) + littleEndian32(48000 * 4) +
                             std::string("\x04\0\x20\0", 4);
  std::string samples;
  for (int i = 0; i < 480; ++i) samples += std::string("\0\0\x80\x3E", 4);  // 0.25
  const std::string chunks =
      "fmt " + littleEndian32(16) + format + list + "data" + littleEndian32(0xFFFFFFFF) + samples;
  const std::uint64_t riffSize = 4 + 36 + chunks.size();
  const std::string sizes =
      littleEndian64(riffSize) + littleEndian64(samples.size()) + littleEndian64(480) + littleEndian32(0);
  return "RF64" + littleEndian32(0xFFFFFFFF) + "WAVEds64" + littleEndian32(28) + sizes + chunks;
}

// A 16-bit WAV file whose samples are `sampleBytes`.
std::string pcm16WavHolding(const std::string& sampleBytes) {
  const std::string format = std::string("\x01\0\x01\0", 4) + littleEndian32(48000) + littleEndian32(48000 * 2) +
                             std::string("\x02\0\x10\0", 4);
  const std::string body = "WAVEfmt " + littleEndian32(16) + format + "data" +
                           littleEndian32(static_cast<std::uint32_t>(sampleBytes.size())) + sampleBytes;
  return "RIFF" + littleEndian32(static_cast<std::uint32_t>(body.size())) + body;
}

TEST(AudioFile, ListsThatLibsndfileReadsToTheirEndAreRead) {
  const std::string name = chunk("INAM", "amplifier", 9);
  const std::vector<std::string> lists = {
      chunk("LIST", "INFO" + name, static_cast<std::uint32_t>(4 + name.size())),
      chunk("LIST", "INFO", 4),
      "LIST" + littleEndian32(8) + "INFOabcd" + littleEndian32(0xFFFFFFF8),
      "LIST" + littleEndian32(10) + "INFOabcd" + littleEndian32(16),
  };
  for (const std::string& list : lists) {
    const AudioClip clip = decodeAudio(wavWith(list));
    EXPECT_EQ(clip.frames(), 480U);
    EXPECT_FLOAT_EQ(clip.samples.front(), 0.25F);
  }
  const std::string name32 = "INAM" + bigEndian32(9) + "amplifier" + std::string(1, '\0');
  for (const std::string& file :
       {bigEndianWavWith("LIST" + bigEndian32(4 + 18) + "INFO" + name32), rf64WithListBeforeTheData(lists.front())}) {
    const AudioClip clip = decodeAudio(file);
    EXPECT_EQ(clip.frames(), 480U);
    EXPECT_FLOAT_EQ(clip.samples.front(), 0.25F);
  }
  // Samples that spell a list libsndfile would read without end are samples, not a list.
  const std::string spelt = "INFO" + littleEndian32(24) + "abcd" + littleEndian32(0) + "efgh" +
                            littleEndian32(0xFFFFFFEF) + std::string(8, '\xFF');
  EXPECT_EQ(decodeAudio(pcm16WavHolding(spelt)).frames(), spelt.size() / 2);
}

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// A WAV file the fuzz target found, on which libsndfile spins without end: its LIST chunk holds
// sub-chunks of 0xFF bytes that claim more than the list has.
const std::string SPINNING_WAV = fromHex(
    "52494646d606000057415645666d7420100000000300010080bb000000ee020004002000646163740400000090010000"
    "4c49535446ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "fffffffffffffffffffffffffffffffffffffffffffffffffffffffff7ffffffffffffffffffffffffffffffffffffff"
    "30303020487a2c202d3132206442465300005045414bed7a5b28fe713e89d1da3e1269433e910a64e4cc92140cc2bed0"
    "14660476");

void expectRefusedAsDamaged(const std::string& bytes) {
  try {
    decodeAudio(bytes);
    FAIL() << "a damaged list was read";
  } catch (const AudioFileError& error) {
    EXPECT_NE(error.reason.find("damaged"), std::string::npos) << error.reason;
  }
}

// A damaged list is refused: one whose sub-chunk claims more than the list has, and each that
// libsndfile would read without end, its 32-bit sum of a list's bytes wrapped round by a
// sub-chunk's size so that it steps back to a sub-chunk it has read. The fuzz target found the
// first and the last: a "fact" chunk of size 0, whose four bytes libsndfile reads all the same,
// puts the list where a walk by the chunks' sizes never looks.
TEST(AudioFile, ADamagedListIsRefused) {
  const std::string lying = "\xFF\xFF\xFF\xFF" + littleEndian32(0xFFFFFFF0) + std::string(24, '\xFF');
  const std::string comment = "ICMT" + littleEndian32(0xFF00003A) + std::string(58, '\xFF');
  const std::string wrapping =
      "abcd" + littleEndian32(0) + "efgh" + littleEndian32(0xFFFFFFEF) + std::string(8, '\xFF');
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"sub-chunks of 0xFF bytes", SPINNING_WAV},
      {"a list claiming less than its sub-chunk",
       wavWith(chunk("LIST", "\xFF\xFF\xFF\xFF" + lying, static_cast<std::uint32_t>(4 + lying.size())))},
      {"a list of length 0, libsndfile stepping back into it", wavWith("LIST" + littleEndian32(0) + "INFO" + comment)},
      {"an INFO chunk outside a list, read as one", wavWith(chunk("INFO", wrapping, 24))},
      {"a list whose type is read as a sub-chunk", wavWith(chunk("LIST", wrapping, 24))},
      {"a sub-chunk across the list's end",
       wavWith("LIST" + littleEndian32(10) + "INFOabcd" + littleEndian32(0xFFFFFFF8) + std::string(8, '\xFF'))},
      {"an RF64 file's list", rf64WithListBeforeTheData(chunk("LIST", wrapping, 24))},
      {"a RIFX file's list, its sizes big-endian",
       bigEndianWavWith("LIST" + bigEndian32(24) + "abcd" + bigEndian32(0) + "efgh" + bigEndian32(0xFFFFFFEF) +
                        std::string(8, '\xFF'))},
      {"a list after a fact chunk of size 0",
       fromHex("52494646d606000057415645666d7420100000000300010080bb000000ee020004002000666163740000000090010000"
               "4c49535400000000494e464f49434d543a0000ffffffffffffffffffefffffff")},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    expectRefusedAsDamaged(bytes);
  }
}

}  // namespace
}  // namespace mirto::measure
