// mirto chart without -o on a terminal: the terminal asked once, the chart as one sixel image
// (decoded by libsixel) or one kitty image (decoded by the protocol's definition) compared
// with the model, or as characters where the terminal answers neither.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli/chart_image.h"
#include "files/file_fixtures.h"
#include "support/pty_session.h"
#include "support/kitty_image.h"
#include "support/sixel_image.h"

namespace mirto {
namespace {

TEST(ChartOnATerminal, IsOneSixelImageOfTheModelAtTheScale) {
  testing::TempDirectory directory;
  MeasurementSet set;
  fillBandMantissas(set);
  set.title = "On the terminal";
  std::string file = "[MIRTODATA]   03-14-1989    09:05:30\r\n" + set.title + "\r\n";
  const char* responses[BAND_COUNT] = {"-4", "-3", "-2", "-1", "0", "1", "2", "3", "4", "3", "2", "1", "0"};
  const char* mantissas[BAND_COUNT] = {"3.15", "6.3", "1.25", "2.5", "5", "1", "2", "4", "8", "1", "1.25", "1.6", "2"};
  for (int b = 1; b <= BAND_COUNT; ++b) {
    file += std::string(" ") + mantissas[b - 1] + "  " + responses[b - 1] + "\r\n";
    set.response(b) = static_cast<float>(std::stod(responses[b - 1]));
  }
  for (int n = 1; n <= PRINTED_TEXT_LINES; ++n) file += "\r\n";
  testing::writeBytes("term.dat", file);

  // The picture's factors: --scale's (2x4 unless given) where they fit the graphics area and
  // leave the window's last row for the prompt, else both divided down to fit.
  struct Case {
    const char* what;
    std::vector<std::string> scale;
    int rows, cellWidth, cellHeight;
    std::string area;  // the XTSMGRAPHICS reply; empty: the window's pixels
    int across, down;
  } cases[] = {
      {"1280x832: room for 2x4 above the prompt", {}, 26, 16, 32, "", 2, 4},
      {"1280x800: 2x4 would take the prompt's row", {}, 25, 16, 32, "", 1, 2},
      {"xterm's 1000x1000 graphic in a 1360x850 window", {}, 25, 17, 34, "\x1b[?2;0;1000;1000S", 1, 2},
      {"--scale 1x2 in 640x425", {"--scale", "1x2"}, 25, 8, 17, "", 1, 2},
      {"--scale 3x3 in 1280x850", {"--scale", "3x3"}, 25, 16, 34, "", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::PtyOptions options;
    options.answerSixel = true;
    options.answerKitty = true;
    options.rows = c.rows;
    options.cellWidth = c.cellWidth;
    options.cellHeight = c.cellHeight;
    options.graphicsAreaReply = c.area;
    options.workingDirectory = directory.path().string();
    options.command = {MIRTO_BINARY, "chart", "term.dat"};
    options.command.insert(options.command.end(), c.scale.begin(), c.scale.end());
    testing::PtySession session(options);
    ASSERT_EQ(session.waitForExit(), 0);
    const auto images = testing::sixelImages(session.output());
    ASSERT_EQ(images.size(), 1u);
    const testing::SixelImage image = testing::decodeSixel(images[0]);
    ASSERT_EQ(image.width, GRAPHICS_WIDTH * c.across);
    ASSERT_EQ(image.height, GRAPHICS_HEIGHT * c.down);
    const Screen model = cli::chartScreen(set);
    int differences = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        if (image.on(x, y) != model.pixel(x / c.across, y / c.down) && ++differences <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        }
      }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(session.deviceAttributeQueries(), 1);
  }
}

// Odd bands stand at 1 and even ones at -1. The set built in the next test repeats this pattern
// and the title, so the two must change together.
std::string termFile() {
  std::string file = "[MIRTODATA]   03-14-1989    09:05:30\r\nKitty\r\n";
  const char* mantissas[BAND_COUNT] = {"3.15", "6.3", "1.25", "2.5", "5", "1", "2", "4", "8", "1", "1.25", "1.6", "2"};
  for (int b = 1; b <= BAND_COUNT; ++b)
    file += std::string(" ") + mantissas[b - 1] + "  " + (b % 2 ? "1" : "-1") + "\r\n";
  for (int n = 1; n <= PRINTED_TEXT_LINES; ++n) file += "\r\n";
  return file;
}

TEST(ChartOnATerminal, KittyWhereOnlyKittyAnswersCellsWhereNothingDoes) {
  testing::TempDirectory directory;
  testing::writeBytes("term.dat", termFile());
  const MeasurementSet set = [] {
    MeasurementSet s;
    fillBandMantissas(s);
    for (int b = 1; b <= BAND_COUNT; ++b) s.response(b) = b % 2 ? 1.0f : -1.0f;
    s.title = "Kitty";
    return s;
  }();
  const Screen model = cli::chartScreen(set);
  for (bool kitty : {true, false}) {
    SCOPED_TRACE(kitty ? "kitty" : "neither");
    testing::PtyOptions options;
    options.answerKitty = kitty;
    // 1280x832 pixels: 640x400 above the prompt's row; 26 rows: the cell chart's 25 lines and the prompt.
    options.rows = 26;
    options.cellWidth = 16;
    options.cellHeight = 32;
    options.workingDirectory = directory.path().string();
    options.command = {MIRTO_BINARY, "chart", "term.dat", "--scale", "1x2"};
    testing::PtySession session(options);
    ASSERT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.kittyQueries(), 1);
    EXPECT_TRUE(testing::sixelImages(session.output()).empty());
    const auto images = testing::kittyImages(session.output());
    if (!kitty) {
      EXPECT_TRUE(images.empty());
      // The cell chart in the scrolling text: the frame's top left corner and the title.
      EXPECT_NE(session.output().find("\u250c"), std::string::npos);
      EXPECT_NE(session.output().find("Kitty"), std::string::npos);
      continue;
    }
    ASSERT_EQ(images.size(), 1u);
    const testing::KittyImage& image = images.front();
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    int differences = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const int mx = x, my = y / 2;
        const std::uint32_t expected = !model.pixel(mx, my)             ? 0x000000
                                       : model.ink(mx, my) == PLAIN_INK ? 0xAAAAAA
                                                                        : 0xFFFFFF;
        if (image.at(x, y) != expected && ++differences <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
      }
    }
    EXPECT_EQ(differences, 0);
  }
}

// The chart in characters: its 25 lines where the window has a row left for the prompt, else
// 24 (two rows without text drawn as one), from the heading to the scale under the chart.
TEST(ChartOnATerminal, InCharactersFitsTheWindowsRowsAboveThePrompt) {
  testing::TempDirectory directory;
  testing::writeBytes("term.dat", termFile());
  for (int rows : {26, 25}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    testing::PtyOptions options;
    options.rows = rows;
    options.workingDirectory = directory.path().string();
    options.command = {MIRTO_BINARY, "chart", "term.dat"};
    testing::PtySession session(options);
    ASSERT_EQ(session.waitForExit(), 0) << session.errorOutput();
    // The lines as written after the query (libvterm would show the kitty query's text, which
    // terminals that do not take it ignore).
    const std::string& output = session.output();
    const std::size_t query = output.find("\x1b[c");
    ASSERT_NE(query, std::string::npos);
    std::vector<std::string> lines;
    std::istringstream written(output.substr(query + 3));
    for (std::string line; std::getline(written, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(rows - 1));
    EXPECT_NE(lines.front().find("Frequency Response"), std::string::npos) << lines.front();
    EXPECT_NE(lines.back().find("10,000"), std::string::npos) << lines.back();
  }
}

// A terminal without cursor addressing is not even asked; a cell chart that would not fit is not
// written: one line and status 1 instead.
TEST(ChartOnATerminal, IsRefusedWithOneLineWhereItCannotBeShownWhole) {
  testing::TempDirectory directory;
  testing::writeBytes("term.dat", termFile());
  struct Case {
    const char* what;
    std::string term;  // empty: the harness's xterm-256color
    int rows, columns;
    bool asked;
    std::string reason;
  } cases[] = {
      {"TERM=dumb", "TERM=dumb", 25, 80, false, "TERM=dumb"},
      {"TERM empty", "TERM=", 25, 80, false, "TERM is not set"},
      {"cells in 70x20", "", 20, 70, true, "needs a window of 80x25 cells; this one has 70x20"},
      {"cells in 80x24", "", 24, 80, true, "needs a window of 80x25 cells; this one has 80x24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::PtyOptions options;
    options.rows = c.rows;
    options.columns = c.columns;
    if (!c.term.empty()) options.environment.push_back(c.term);
    options.workingDirectory = directory.path().string();
    options.command = {MIRTO_BINARY, "chart", "term.dat"};
    testing::PtySession session(options);
    EXPECT_EQ(session.waitForExit(), 1);
    EXPECT_EQ(session.deviceAttributeQueries(), c.asked ? 1 : 0);
    EXPECT_EQ(session.output().find("\u250c"), std::string::npos) << "a chart was written";
    const std::string& error = session.errorOutput();
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
  }
}

// A signal while the terminal is asked (a terminal that answers nothing keeps it waiting)
// ends the program with the terminal's modes as they were, and by that signal.
TEST(ChartOnATerminal, ASignalDuringTheQueryLeavesTheTerminalsModesAsTheyWere) {
  testing::TempDirectory directory;
  testing::writeBytes("term.dat", termFile());
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    testing::PtyOptions options;
    options.answerNothing = true;
    options.workingDirectory = directory.path().string();
    options.command = {MIRTO_BINARY, "chart", "term.dat"};
    testing::PtySession session(options);
    ASSERT_TRUE(session.waitForScreen([](testing::PtySession& s) { return s.deviceAttributeQueries() == 1; }));
    kill(session.pid(), signal);
    EXPECT_EQ(session.waitForExit(), 128 + signal);
    EXPECT_EQ(session.termiosAfterExit(), session.termiosAtStart());
  }
}

}  // namespace
}  // namespace mirto
