// mirto chart without -o on a terminal: the chart as one sixel image, decoded by libsixel and
// compared with the model's bitmap.
#include <gtest/gtest.h>

#include "cli/chart_image.h"
#include "files/file_fixtures.h"
#include "support/pty_session.h"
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

  struct Case {
    std::vector<std::string> scale;
    int across, down;
  };
  for (const Case& c : {Case{{}, 2, 4}, Case{{"--scale", "1x2"}, 1, 2}}) {
    testing::PtyOptions options;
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
  }
}

}  // namespace
}  // namespace mirto
