#include "measure/audio_file.h"

#include <gtest/gtest.h>

#include <cstdint>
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

TEST(AudioFile, AListOfWellFormedSubChunksIsRead) {
  const std::string name = chunk("INAM", "amplifier", 9);
  const std::string list = chunk("LIST", "INFO" + name, static_cast<std::uint32_t>(4 + name.size()));
  const AudioClip clip = decodeAudio(wavWith(list));
  EXPECT_EQ(clip.frames(), 480U);
  EXPECT_FLOAT_EQ(clip.samples.front(), 0.25F);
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

TEST(AudioFile, AListWhoseSubChunkClaimsMoreThanTheListHoldsIsRefusedAsDamaged) {
  expectRefusedAsDamaged(SPINNING_WAV);
  const std::string lying = "\xFF\xFF\xFF\xFF" + littleEndian32(0xFFFFFFF0) + std::string(24, '\xFF');
  expectRefusedAsDamaged(
      wavWith(chunk("LIST", "\xFF\xFF\xFF\xFF" + lying, static_cast<std::uint32_t>(4 + lying.size()))));
  // A list of length 0, too short for its own type "INFO", followed by a sub-chunk that claims
  // four gigabytes: libsndfile reads the sub-chunk anyway and spins.
  const std::string comment = "ICMT" + littleEndian32(0xFF00003A) + std::string(58, '\xFF');
  expectRefusedAsDamaged(wavWith("LIST" + littleEndian32(0) + "INFO" + comment));
}

}  // namespace
}  // namespace mirto::measure
