// What measure reads of an audio file: only the span the sweep and the latency allow, whatever
// the file declares or holds; no sample that is not a number; and the loopback taken from a
// channel of the same recording, never the device's own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "audio_fixtures.h"
#include "files/file_fixtures.h"
#include "support/run_binary.h"

#if defined(__SANITIZE_ADDRESS__)
#define MIRTO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIRTO_UNDER_ASAN 1
#endif
#endif

namespace mirto {
namespace {

using testing::CommandResult;
using testing::placed;
using testing::runBinary;
using testing::writeAudioFixture;

constexpr int RATE = 48000;

std::vector<double> bandLevels(const std::string& dataFile) {
  const CommandResult run = runBinary({"export", dataFile});
  std::vector<double> levels;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  for (int b = 0; b < 13 && std::getline(lines, line); ++b)
    levels.push_back(std::stod(line.substr(line.find(',', line.find(',') + 1) + 1)));
  return levels;
}

struct MeasuredAudio : ::testing::Test {
  void SetUp() override {
    const CommandResult run = runBinary({"sweep", "-o", "sweep.wav", "--seconds", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    sweep = testing::readAudioFixture("sweep.wav").samples;
    ASSERT_EQ(sweep.size(), 3u * RATE);
  }
  testing::TempDirectory directory;
  std::vector<float> sweep;
};

// Two channels, frame by frame.
std::vector<float> interleaved(const std::vector<float>& first, const std::vector<float>& second) {
  std::vector<float> both;
  for (std::size_t i = 0; i < first.size(); ++i) both.insert(both.end(), {first[i], second[i]});
  return both;
}

// The usual wiring of a two-input card: the loopback in channel 1, the device in channel 2,
// recorded together. A reference is a loopback's channel of the same file or of another;
// a mono reference is its only channel.
TEST_F(MeasuredAudio, TheLoopbackComesFromAChannelOfTheSameRecordingOrAnotherFile) {
  const std::vector<float> card = placed(sweep, RATE, 0.2, 0.8, 0.3);
  const std::vector<float> device = placed(sweep, RATE, 0.2, 0.5, 0.3);
  writeAudioFixture("both.wav", interleaved(card, device), RATE, 2);
  writeAudioFixture("card.wav", card, RATE);
  writeAudioFixture("card2.wav", interleaved(device, card), RATE, 2);
  const std::vector<std::string> measure{"measure", "both.wav", "--sweep",   "sweep.wav",
                                         "-o",      "m.dat",    "--channel", "2"};
  const std::vector<std::vector<std::string>> references{
      {"--reference-channel", "1"},
      {"--reference", "both.wav", "--reference-channel", "1"},
      {"--reference", "card.wav"},
      {"--reference", "card2.wav"},
  };
  for (const auto& reference : references) {
    SCOPED_TRACE(reference.back());
    std::vector<std::string> arguments = measure;
    arguments.insert(arguments.end(), reference.begin(), reference.end());
    const CommandResult run = runBinary(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    for (double level : bandLevels("m.dat")) EXPECT_NEAR(level, 20 * std::log10(0.5 / 0.8), 0.01);
  }
}

// A 16-bit WAV whose header declares `frames` frames of silence, as large on disk as it says
// without taking the disk's room: its data is a hole.
void writeDeclaredWav(const std::string& path, std::uint32_t frames) {
  writeAudioFixture(path, std::vector<float>(16, 0.0f), RATE, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  const std::uint32_t data = frames * 2, riff = data + 36;
  const auto put = [&](std::streamoff at, std::uint32_t value) {
    file.seekp(at);
    for (int i = 0; i < 4; ++i) file.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  put(4, riff);
  put(40, data);
  file.close();
  std::filesystem::resize_file(path, 44 + static_cast<std::uintmax_t>(data));
}

// A FLAC file of `samples` whose header declares 2^30 frames.
void writeOverDeclaredFlac(const std::string& path, const std::vector<float>& samples) {
  writeAudioFixture(path, samples, RATE, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  // "fLaC", the block header, then STREAMINFO: its bytes 13 to 17 end in the 36-bit frame count.
  char low = 0;
  file.seekg(21);
  file.get(low);
  file.seekp(21);
  file.put(static_cast<char>(low & 0xF0));
  for (const char byte : {'\x40', '\0', '\0', '\0'}) file.put(byte);
}

TEST_F(MeasuredAudio, OnlyTheSpanTheSweepAndTheLatencyAllowIsReadWhateverTheHeaderDeclares) {
  writeAudioFixture("long.wav", placed(sweep, RATE, 0.3, 0.5, 16.7), RATE);
  writeDeclaredWav("huge.wav", 480'000'000);  // 960 MB, 10,000 s
  writeOverDeclaredFlac("declared.flac", placed(sweep, RATE, 0.2, 0.5, 0.3));
  writeDeclaredWav("over.wav", 540'000'000);  // 1.08 GB
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"long.wav"},
       1,
       "mirto: long.wav: lasts 20.000 s, more than the 13.000 s that are measured: cut it to the sweep and a few "
       "seconds around it, or raise --max-latency\n"},
      {{"long.wav", "--max-latency", "9"}, 0, ""},
      {{"huge.wav"}, 1, "mirto: huge.wav: lasts 10000.000 s, more than the 13.000 s that are measured: cut it"},
      {{"declared.flac"}, 0, ""},
      {{"over.wav"}, 1, "mirto: over.wav: larger than 1024 MiB\n"},
      {{"/dev/zero"}, 1, "mirto: /dev/zero: not an audio file libsndfile reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    std::vector<std::string> arguments{"measure", "--sweep", "sweep.wav", "-o", "m.dat"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandResult run = runBinary(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
    if (c.status == 0) {
      for (double level : bandLevels("m.dat")) EXPECT_NEAR(level, 20 * std::log10(0.5), 0.01);
      std::filesystem::remove("m.dat");
    }
  }
}

// Under a limit of the address space: an input sized by its header or held whole would take
// gigabytes; memory running out is one line and status 1, not an abort.
TEST_F(MeasuredAudio, AHugeFileOrAnOverDeclaredOneTakesNoMoreMemoryThanTheSpanNeeds) {
#ifdef MIRTO_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under a limit of the address space";
#else
  writeDeclaredWav("huge.wav", 480'000'000);
  writeOverDeclaredFlac("declared.flac", placed(sweep, RATE, 0.2, 0.5, 0.3));
  writeAudioFixture("minutes.wav", placed(sweep, RATE, 0.2, 0.5, 116.8), RATE, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const struct {
    const char* arguments;
    int kilobytes;
    int status;
    const char* message;
  } cases[] = {
      {"huge.wav", 600'000, 1, "mirto: huge.wav: lasts 10000.000 s"},
      {"declared.flac", 600'000, 0, ""},
      {"minutes.wav --max-latency 60", 50'000, 1, "mirto: not enough memory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string command = "ulimit -v " + std::to_string(c.kilobytes) + "; exec '" + std::string(MIRTO_BINARY) +
                                "' measure " + c.arguments + " --sweep sweep.wav -o m.dat 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    std::ifstream err("err.txt");
    const std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_EQ(WEXITSTATUS(status), c.status) << message;
    EXPECT_TRUE(message.starts_with(c.message)) << message;
  }
#endif
}

TEST_F(MeasuredAudio, ASampleThatIsNoNumberOrTheDeviceAsItsOwnReferenceIsRefused) {
  std::vector<float> nan = placed(sweep, RATE, 0.2, 0.5, 0.3);
  nan[60000] = std::numeric_limits<float>::quiet_NaN();
  writeAudioFixture("nan.wav", nan, RATE);
  std::vector<float> infinite = interleaved(placed(sweep, RATE, 0.2, 0.5, 0.3), placed(sweep, RATE, 0.2, 0.5, 0.3));
  infinite[2 * 24000 + 1] = std::numeric_limits<float>::infinity();
  writeAudioFixture("infinite.wav", infinite, RATE, 2);
  const std::vector<float> card = placed(sweep, RATE, 0.2, 0.8, 0.3);
  writeAudioFixture("both.wav", interleaved(card, placed(sweep, RATE, 0.2, 0.5, 0.3)), RATE, 2);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"nan.wav"},
       1,
       "mirto: nan.wav: holds a sample that is not a finite number at 1.250 s: the recording is damaged\n"},
      {{"infinite.wav", "--channel", "1"},
       1,
       "mirto: infinite.wav: holds a sample that is not a finite number at 0.500 s in channel 2"},
      {{"both.wav", "--channel", "2", "--reference", "both.wav"},
       1,
       "mirto: both.wav: is the recording measured and its channel 2 the device's own: name the loopback's with "
       "--reference-channel N\n"},
      {{"both.wav", "--channel", "2", "--reference-channel", "2"},
       2,
       "mirto: --reference-channel names the channel measured; the loopback is another channel\n"},
      {{"both.wav", "--channel", "2", "--reference-channel", "3"},
       1,
       "mirto: both.wav: has 2 channels, no channel 3\n"},
      {{"both.wav", "--max-latency", "61"}, 2, "mirto: --max-latency takes seconds from 0 to 60\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments{"measure", "--sweep", "sweep.wav", "-o", "m.dat"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandResult run = runBinary(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists("m.dat"));
}

// The live recording kept is an output like -o: checked against every input and output before
// anything is played or written.
TEST(SavedRecording, IsNeverAnInputOrTheDataFile) {
  testing::TempDirectory directory;
  testing::writeBytes("cal.txt", "20;0\n20000;0\n");
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--save-recording", "cal.txt", "--calibration", "cal.txt"},
       "mirto: cal.txt: is the input cal.txt itself; name another output with --save-recording\n"},
      {{"--save-recording", "m.dat", "-o", "m.dat"},
       "mirto: m.dat: is the data file -o names too; name another file with --save-recording\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"measure", "--live", "--seconds", "2"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // No sound server to reach: the refusal comes before the device is asked for.
    const CommandResult run = runBinary(arguments, {"PULSE_SERVER=unix:" + directory.path().string() + "/none"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(directory.names(), std::vector<std::string>{"cal.txt"});
  }
}

}  // namespace
}  // namespace mirto
