// Measuring live through a sound server of the test's own, whose null sink hands back what is
// played: the binary plays the sweep and records it in one full-duplex stream.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "audio_fixtures.h"
#include "files/file_fixtures.h"
#include "pulse_loopback.h"
#include "support/pty_session.h"
#include "support/run_binary.h"

namespace mirto {
namespace {

using testing::CommandResult;
using testing::runBinary;

// Runs the binary's live measurement against a private sound server and checks the data file, the
// terminal display and the errors. The directory is declared before the loopback, so it is already
// the current directory when the server starts and is removed only after the server object is
// gone. Each test hands the loopback's environment to the binary, which leads it to that server;
// bandLevels then reads the result back through the export command.
struct LiveMeasuring : ::testing::Test {
  void SetUp() override {
    if (!loopback.failure().empty()) GTEST_SKIP() << "no sound server of the test's own: " << loopback.failure();
  }
  testing::TempDirectory directory;
  testing::PulseLoopback loopback;
};

// The export's exit status is not checked here: a failed or short export shows as fewer than 13
// levels, so callers must check the size before they index.
std::vector<double> bandLevels(const std::string& dataFile) {
  const CommandResult run = runBinary({"export", dataFile});
  std::vector<double> levels;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  for (int b = 0; b < 13 && std::getline(lines, line); ++b) {
    // The level is the third field. In a row shaped "a,b,-0.5" the commas are at 1 and 3, so
    // `second` is 4 and the text from there to the next comma, or to the end of the line, is
    // "-0.5".
    const std::size_t second = line.find(',', line.find(',') + 1) + 1;
    levels.push_back(std::stod(line.substr(second, line.find(',', second) - second)));
  }
  return levels;
}

TEST_F(LiveMeasuring, TheLoopbackIsFlatAtEveryBand) {
  const CommandResult run = runBinary({"measure", "--live", "--seconds", "3", "-o", "live.dat", "--save-recording",
                                       "live.wav", "--title", "Loopback"},
                                      loopback.clientEnvironment());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.starts_with("mirto: the live recording: peak -12.0 dBFS, ")) << run.err;
  EXPECT_TRUE(run.err.ends_with(" ms; 13 bands written to live.dat\n")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  const std::vector<double> levels = bandLevels("live.dat");
  ASSERT_EQ(levels.size(), 13u);
  for (std::size_t b = 0; b < levels.size(); ++b) EXPECT_NEAR(levels[b], 0, 0.1) << "band " << b + 1;
  const testing::AudioFixture saved = testing::readAudioFixture("live.wav");
  EXPECT_EQ(saved.rate, 48000);
  EXPECT_EQ(saved.channels, 1);
  EXPECT_GT(saved.samples.size(), 4u * 48000) << "the sweep's file and the lag at least";
}

// On a terminal (standard error too, as a shell started it), a progress bar with the input's
// level while it records, then the chart.
TEST_F(LiveMeasuring, OnATerminalItShowsItsProgressAndThenTheChart) {
  testing::PtyOptions options;
  options.workingDirectory = directory.path().string();
  options.environment = loopback.clientEnvironment();
  options.answerSixel = true;
  // `exec` puts the binary in the shell's place, so the session waits on the binary itself, and
  // 2>&1 sends the progress display to the terminal as well.
  options.command = {"/bin/sh", "-c",
                     std::string("exec '") + MIRTO_BINARY + "' measure --live --seconds 2 -o live.dat 2>&1"};
  testing::PtySession session(options);
  ASSERT_TRUE(session.waitForScreen(
      [](testing::PtySession& s) {
        for (int row = 1; row <= 25; ++row) {
          if (s.row(row).find("Measuring [") != std::string::npos && s.row(row).find("dBFS") != std::string::npos)
            return true;
        }
        return false;
      },
      std::chrono::seconds(20)));
  EXPECT_EQ(session.waitForExit(std::chrono::seconds(30)), 0) << session.output();
  // The sweep's default level is -12 dBFS, and the loopback returns it unchanged.
  EXPECT_NE(session.output().find("input  -12.0 dBFS"), std::string::npos) << "the sweep's peak came back";
  EXPECT_NE(session.output().find("] 100 %  input  -99.9 dBFS"), std::string::npos)
      << "the silence after it, to the end";
  EXPECT_NE(session.output().find("\x1bP"), std::string::npos) << "a sixel image of the chart";
  EXPECT_EQ(directory.names(), std::vector<std::string>{"live.dat"});
}

// The data file is written before the chart is drawn: a window too small for the chart in
// characters is told in a warning, and the measurement still succeeds.
TEST_F(LiveMeasuring, AWindowTooSmallForTheChartLeavesTheMeasurementDone) {
  testing::PtyOptions options;
  options.workingDirectory = directory.path().string();
  options.environment = loopback.clientEnvironment();
  options.rows = 20;
  options.columns = 70;
  options.command = {"/bin/sh", "-c",
                     std::string("exec '") + MIRTO_BINARY + "' measure --live --seconds 2 -o live.dat 2>&1"};
  testing::PtySession session(options);
  EXPECT_EQ(session.waitForExit(std::chrono::seconds(40)), 0) << session.output();
  EXPECT_NE(session.output().find("mirto: warning: "), std::string::npos) << session.output();
  EXPECT_EQ(directory.names(), std::vector<std::string>{"live.dat"});
}

TEST_F(LiveMeasuring, ADeviceThatIsNotThereIsNamedAndNothingIsWritten) {
  const CommandResult run =
      runBinary({"measure", "--live", "--seconds", "2", "-o", "live.dat", "--device", "Speakers 9"},
                loopback.clientEnvironment());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "mirto: no sound device named 'Speakers 9'\n");
  EXPECT_TRUE(directory.names().empty());
}

// One line per device: its name as --device takes it, its channels and its default rate.
TEST_F(LiveMeasuring, DevicesListsEachDeviceWithItsChannelsAndRate) {
  const CommandResult run = runBinary({"devices"}, loopback.clientEnvironment());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::istringstream lines(run.out);
  int defaults = 0, count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_TRUE(std::regex_match(line, std::regex("'[^']+': [0-9]+ input and [0-9]+ output channels, [0-9]+ Hz"
                                                  "(, the default (input and output|input|output))?")))
        << line;
    if (line.starts_with("'default': ")) {
      EXPECT_TRUE(line.ends_with(", the default input and output")) << line;
      ++defaults;
    }
  }
  EXPECT_GT(count, 0);
  EXPECT_EQ(defaults, 1) << run.out;
}

TEST_F(LiveMeasuring, NoSoundServerToReachIsAnError) {
  std::vector<std::string> environment = loopback.clientEnvironment();
  // This overwrites the last entry, so the test relies on clientEnvironment() ending with its
  // PULSE_SERVER setting. The socket named lies in the fresh directory, where nothing listens.
  environment.back() = "PULSE_SERVER=unix:" + directory.path().string() + "/no-such-socket";
  const CommandResult run = runBinary({"measure", "--live", "--seconds", "2", "-o", "live.dat"}, environment);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "mirto: no sound device found: is the sound system running?\n");
  EXPECT_TRUE(directory.names().empty());
}

// A short sweep loses nothing to a device that wakes slowly: a silence is played before it.
// With the loopback as the reference channel of the same input, and the recording kept with
// both channels.
TEST_F(LiveMeasuring, AShortSweepAndTheLoopbackInTheSecondChannelAreFlat) {
  const std::vector<std::vector<std::string>> runs{
      {"--seconds", "2"},
      {"--seconds", "2", "--channel", "1", "--reference-channel", "2", "--save-recording", "both.wav"},
  };
  for (const auto& options : runs) {
    SCOPED_TRACE(options.size());
    std::vector<std::string> arguments{"measure", "--live", "-o", "live.dat"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const CommandResult run = runBinary(arguments, loopback.clientEnvironment());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> levels = bandLevels("live.dat");
    ASSERT_EQ(levels.size(), 13u);
    for (std::size_t b = 0; b < levels.size(); ++b) EXPECT_NEAR(levels[b], 0, 0.1) << "band " << b + 1;
  }
  EXPECT_EQ(testing::readAudioFixture("both.wav").channels, 2);
}

// A stereo device measured in one run: the sweep played on both outputs, each input channel
// into its own data file. The sink's left and right volumes stand for the two channels' gains;
// the server's volume is cubic, so a volume v passes (v / 100 %)^3 of the amplitude.
TEST_F(LiveMeasuring, BothChannelsOfAStereoDeviceInOneRunEachAtItsGain) {
  testing::PulseLoopback stereo(
      {"module-null-sink sink_name=stereo rate=48000 channels=2 format=float32le norewinds=1"});
  ASSERT_EQ(stereo.failure(), "");
  ASSERT_EQ(stereo.control({"set-default-sink", "stereo"}), 0);
  ASSERT_EQ(stereo.control({"set-default-source", "stereo.monitor"}), 0);
  ASSERT_EQ(stereo.control({"set-sink-volume", "stereo", "100%", "50%"}), 0);
  const double gains[] = {0, 20 * std::log10(std::pow(0.50, 3))};
  const CommandResult run = runBinary({"measure", "--live", "--seconds", "2", "--channel", "1,2", "-o", "left.dat",
                                       "-o", "right.dat", "--title", "Amplifier"},
                                      stereo.clientEnvironment());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("13 bands written to left.dat\n"), std::string::npos) << run.err;
  EXPECT_TRUE(run.err.ends_with("13 bands written to right.dat\n")) << run.err;
  const char* files[] = {"left.dat", "right.dat"};
  for (int channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(files[channel]);
    const std::vector<double> levels = bandLevels(files[channel]);
    ASSERT_EQ(levels.size(), 13u);
    for (std::size_t b = 0; b < levels.size(); ++b) EXPECT_NEAR(levels[b], gains[channel], 0.1) << "band " << b + 1;
    const CommandResult shown = runBinary({"export", files[channel]});
    EXPECT_NE(shown.out.find("Amplifier, channel " + std::to_string(channel + 1)), std::string::npos) << shown.out;
  }
  // With the loopback beside them: the second channel against the first cancels the path up
  // to the right's own gain.
  const CommandResult against = runBinary({"measure", "--live", "--seconds", "2", "--channel", "2",
                                           "--reference-channel", "1", "-o", "right.dat"},
                                          stereo.clientEnvironment());
  ASSERT_EQ(against.status, 0) << against.err;
  const std::vector<double> relative = bandLevels("right.dat");
  ASSERT_EQ(relative.size(), 13u);
  for (std::size_t b = 0; b < relative.size(); ++b) EXPECT_NEAR(relative[b], gains[1], 0.1) << "band " << b + 1;
}

// A path of 2.7 s latency, as a network speaker has: the recording goes on until the sweep's
// end has come back, up to --max-latency, and a shorter allowance is refused saying to raise it.
// The loopback module resamples, which the loopback channel of the same input cancels.
TEST_F(LiveMeasuring, ALongLatencyIsWaitedForUpToTheLatencyAllowed) {
  testing::PulseLoopback delayed(
      {"module-null-sink sink_name=delayed rate=48000 channels=1 format=float32le norewinds=1",
       "module-loopback source=loop.monitor sink=delayed latency_msec=2700 adjust_time=0"});
  ASSERT_EQ(delayed.failure(), "");
  ASSERT_EQ(delayed.control({"set-default-sink", "loop"}), 0);
  ASSERT_EQ(delayed.control({"set-default-source", "delayed.monitor"}), 0);
  const CommandResult refused =
      runBinary({"measure", "--live", "--seconds", "2", "-o", "live.dat", "--max-latency", "1"},
                delayed.clientEnvironment());
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("had not come back within --max-latency 1 s: raise it"), std::string::npos) << refused.err;
  EXPECT_TRUE(directory.names().empty());
  const CommandResult run = runBinary({"measure", "--live", "--seconds", "2", "-o", "live.dat", "--save-recording",
                                       "delayed.wav", "--reference-channel", "2"},
                                      delayed.clientEnvironment());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<double> levels = bandLevels("live.dat");
  ASSERT_EQ(levels.size(), 13u);
  for (std::size_t b = 0; b < levels.size(); ++b) EXPECT_NEAR(levels[b], 0, 0.1) << "band " << b + 1;
  const double seconds = static_cast<double>(testing::readAudioFixture("delayed.wav").samples.size()) / 2 / 48000;
  EXPECT_GT(seconds, 0.5 + 3 + 2.7) << "the silence, the sweep's file and the latency";
  EXPECT_LT(seconds, 0.5 + 3 + 5) << "not past the latency allowed";
}

// A server running at 44100 Hz resamples the 48000 Hz sweep: a warning says so and what cancels
// it; a sweep at the server's rate, or the loopback channel, measures without one.
TEST_F(LiveMeasuring, AServerThatResamplesTheSweepIsNamedInAWarning) {
  // Both rates of the server at 44100 Hz: it cannot switch its sink to the stream's rate.
  testing::PulseLoopback server({"module-null-sink sink_name=cd rate=44100 channels=1 format=float32le norewinds=1"},
                                "default-sample-rate = 44100\nalternate-sample-rate = 44100\n");
  ASSERT_EQ(server.failure(), "");
  ASSERT_EQ(server.control({"set-default-sink", "cd"}), 0);
  ASSERT_EQ(server.control({"set-default-source", "cd.monitor"}), 0);
  const CommandResult resampled =
      runBinary({"measure", "--live", "--seconds", "2", "-o", "resampled.dat"}, server.clientEnvironment());
  ASSERT_EQ(resampled.status, 0) << resampled.err;
  EXPECT_TRUE(resampled.err.starts_with("mirto: warning: the sound path passes nothing above 22050 Hz"))
      << resampled.err;
  const std::vector<std::vector<std::string>> clean{{"--rate", "44100"}, {"--reference-channel", "2"}};
  for (const auto& options : clean) {
    std::vector<std::string> arguments{"measure", "--live", "--seconds", "2", "-o", "clean.dat"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const CommandResult run = runBinary(arguments, server.clientEnvironment());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("mirto: warning:"), std::string::npos) << options.front() << ": " << run.err;
    EXPECT_TRUE(run.err.ends_with("; 13 bands written to clean.dat\n")) << run.err;
  }
}

// The sound server failing under a live measurement, before or while it records: each is an
// error naming the device within seconds, never a hang, and no data file.
struct ServerFault {
  const char* name;
  double after;  // seconds into the run; negative: before it starts
  std::function<void(testing::PulseLoopback&)> fault;
  const char* message;  // a pattern of the one line on standard error
};

void stopServer(testing::PulseLoopback& loopback) { kill(loopback.daemon(), SIGSTOP); }

const ServerFault SERVER_FAULTS[] = {
    {"killed", 1.5, [](testing::PulseLoopback& l) { kill(l.daemon(), SIGKILL); },
     "mirto: the sound device '.*' stopped after [0-9]+\\.[0-9] s of 3\\.5 s\n"},
    {"stopped before", -1, stopServer, "mirto: the sound system did not answer within 6\\.0 s: is it running\\?\n"},
    {"stopped during", 1.5, stopServer, "mirto: the sound device '.*' stopped after [0-9]+\\.[0-9] s of 3\\.5 s\n"},
    {"its sink suspended", 1.5,
     [](testing::PulseLoopback& l) {
       l.control({"suspend-sink", "loop", "1"});
     },
     "mirto: the sound device '.*' stopped after [0-9]+\\.[0-9] s of 3\\.5 s\n"},
};

TEST_F(LiveMeasuring, AServerThatFailsIsAnErrorWithinSecondsNeverAHang) {
  for (const ServerFault& fault : SERVER_FAULTS) {
    SCOPED_TRACE(fault.name);
    testing::PulseLoopback server;
    ASSERT_EQ(server.failure(), "");
    if (fault.after < 0) fault.fault(server);
    std::thread later([&] {
      if (fault.after < 0) return;
      std::this_thread::sleep_for(std::chrono::duration<double>(fault.after));
      fault.fault(server);
    });
    const auto start = std::chrono::steady_clock::now();
    const CommandResult run =
        runBinary({"measure", "--live", "--seconds", "2", "-o", "live.dat"}, server.clientEnvironment());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    later.join();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(fault.message))) << run.err;
    EXPECT_LT(seconds, 12) << "given up within seconds";
    EXPECT_TRUE(directory.names().empty());
  }
}

}  // namespace
}  // namespace mirto
