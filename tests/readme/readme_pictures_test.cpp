// The README's pictures against what the program draws today: its text screens against the same
// session in a pseudo-terminal, the overlay chart against `mirto chart` run again, and the
// chart as xterm shows it against the model's picture at the scale of its window. The pictures
// are made by scripts/readme-pictures; a test here fails when one of them has gone stale.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "chart/response_chart.h"
#include "cli/chart_image.h"
#include "files/file_fixtures.h"
#include "support/pty_session.h"
#include "support/run_binary.h"

namespace mirto {
namespace {

using testing::PtyOptions;
using testing::PtySession;

std::string sourceFile(const std::string& path) {
  std::ifstream in(std::string(MIRTO_SOURCE_DIR) + "/" + path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every "<!-- screen NAME -->" block of the README, its lines without trailing blanks.
std::map<std::string, std::vector<std::string>> readmeScreens() {
  const std::string readme = sourceFile("README.md");
  const std::regex block(R"(<!-- screen (\S+) -->\n```text\n([\s\S]*?)```\n<!-- /screen -->)");
  std::map<std::string, std::vector<std::string>> screens;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), block); it != std::sregex_iterator(); ++it) {
    std::istringstream lines((*it)[2].str());
    std::vector<std::string>& rows = screens[(*it)[1].str()];
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
  }
  return screens;
}

std::string withoutTrailingBlanks(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The screen as tmux's capture gives it: each row without its trailing blanks, no blank rows
// at the end.
std::vector<std::string> shownRows(PtySession& session) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r) rows.push_back(withoutTrailingBlanks(session.row(r)));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The date and the time a data file carries are those of its saving, the free bytes those of
// the disk the test runs on.
std::string withoutClockAndDisk(const std::string& row) {
  static const std::regex DATE(R"(\d\d-\d\d-\d{4})"), TIME(R"(\d\d:\d\d:\d\d)"), FREE(R"(\d+ Bytes free)");
  return std::regex_replace(std::regex_replace(std::regex_replace(row, DATE, "MM-DD-YYYY"), TIME, "HH:MM:SS"), FREE,
                            "N Bytes free");
}

void expectScreen(const std::map<std::string, std::vector<std::string>>& readme, const std::string& name,
                  PtySession& session) {
  SCOPED_TRACE("README screen " + name);
  const auto found = readme.find(name);
  ASSERT_NE(found, readme.end()) << "the README has no such screen";
  const std::vector<std::string> shown = shownRows(session);
  EXPECT_EQ(found->second.size(), shown.size()) << "rows";
  for (std::size_t r = 0; r < std::min(shown.size(), found->second.size()); ++r)
    EXPECT_EQ(withoutClockAndDisk(found->second[r]), withoutClockAndDisk(shown[r])) << "row " << r + 1;
}

bool shows(PtySession& s, const std::string& text) {
  for (int r = 1; r <= 25; ++r)
    if (s.row(r).find(text) != std::string::npos) return true;
  return false;
}

void waitFor(PtySession& session, const std::string& text) {
  ASSERT_TRUE(session.waitForScreen([&](PtySession& s) { return shows(s, text); })) << text;
}

void line(PtySession& session, const std::string& text) { session.send(text + "\r"); }

// The measurement scripts/readme-pictures types in.
constexpr const char* RESPONSES[] = {"0.5",   "0.25", "0",     "0",  "0",    "0",   "0",
                                     "-0.25", "-0.5", "-0.75", "-1", "-1.5", "-2.5"};
constexpr const char* TYPED_TITLE = "Test amplifier, channel A";
// What the title prompt keeps of it: the line up to its comma, as the prompt reads a field.
constexpr const char* TITLE = "Test amplifier";

// The session of scripts/readme-pictures, up to the screens that need no printer.
TEST(ReadmePictures, TextScreensAreWhatTheProgramShows) {
  const auto readme = readmeScreens();
  PtyOptions options;
  options.environment = {"LANG=C.UTF-8"};
  PtySession session(options);
  waitFor(session, "Enter Selection");
  expectScreen(readme, "menu", session);
  session.send("1");
  waitFor(session, "Enter Plot Title");
  line(session, TYPED_TITLE);
  for (const char* response : RESPONSES) line(session, response);
  waitFor(session, "Do you need to add text to Printout");
  expectScreen(readme, "entry", session);
  session.send("Y");
  waitFor(session, "Printed Text:");
  line(session, "Amplifier: test unit, channel A");
  line(session, "Measured at 1 W into 8 ohms");
  for (int n = 0; n < 13; ++n) line(session, "");
  waitFor(session, "Enter Selection");
  session.send("2");
  waitFor(session, "Enter Output File Type");
  session.send("p");
  waitFor(session, "Enter File Name with Extension");
  line(session, "amp-a.dat");
  waitFor(session, "Is this information Correct");
  expectScreen(readme, "save", session);
  session.send("y");
  waitFor(session, "Enter Selection");
  session.send("3");
  waitFor(session, "Enter File to Load");
  line(session, "amp-a.dat");
  waitFor(session, "Press any key.");
  expectScreen(readme, "load", session);
  session.send(" ");
  waitFor(session, "Enter Selection");
  session.send("4");
  waitFor(session, "1,000");
  expectScreen(readme, "chart-cells", session);
  session.send("x");
  waitFor(session, "Enter Selection");
  session.send("3");
  waitFor(session, "Enter File to Load");
  line(session, "missing.dat");
  waitFor(session, "Press any key.");
  expectScreen(readme, "load-error", session);
  session.send(" ");
  waitFor(session, "Enter Selection");
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
}

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  int grey(int x, int y) const { return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + 1]; }
};

std::optional<Picture> pngPicture(const std::string& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Picture picture;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return std::nullopt;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  return picture;
}

// doc/chart-xterm.png: xterm -ti vt340 with 10x20 cells, an 80x25 window of 800x500 pixels in its border, the
// chart of the measurement above enlarged twice down to 640x400 at its top left, the curve
// white over the light grey grid, nothing else lit.
TEST(ReadmePictures, TheXtermChartIsTheModelsPictureWithItsCurveWhite) {
  const auto picture = pngPicture(sourceFile("doc/chart-xterm.png"));
  ASSERT_TRUE(picture) << "doc/chart-xterm.png is no PNG file";
  // The window's cells, inside xterm's own border.
  const int border = (picture->width - 800) / 2;
  ASSERT_GE(border, 0);
  ASSERT_EQ(picture->width, 800 + 2 * border);
  ASSERT_EQ(picture->height, 500 + 2 * border);
  MeasurementSet set;
  fillBandMantissas(set);
  set.title = TITLE;
  for (int b = 1; b <= BAND_COUNT; ++b) set.response(b) = std::stof(RESPONSES[b - 1]);
  const Screen model = cli::chartScreen(set);
  int wrong = 0;
  for (int y = 0; y < picture->height; ++y) {
    for (int x = 0; x < picture->width; ++x) {
      const int px = x - border, py = y - border;
      const bool inside = px >= 0 && py >= 0 && px < GRAPHICS_WIDTH && py < 2 * GRAPHICS_HEIGHT;
      const bool lit = inside && model.pixel(px, py / 2);
      const bool curve = lit && model.ink(px, py / 2) != PLAIN_INK;
      const int level = picture->grey(x, y);
      const bool right = !lit ? level < 64 : curve ? level >= 230 : level >= 140 && level <= 200;
      if (!right && ++wrong <= 5) {
        ADD_FAILURE() << "(" << x << "," << y << ") is " << level << ", should be "
                      << (!lit    ? "dark"
                          : curve ? "white"
                                  : "grey");
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// doc/chart-overlay.png: the two channels imported and drawn on one chart, as the script does.
TEST(ReadmePictures, TheOverlayChartIsWhatMirtoChartWritesToday) {
  testing::TempDirectory directory;
  testing::writeBytes("left.csv",
                      "# frequency level\n31.5,-2.1\n63,-0.9\n125,-0.3\n250,0\n500,0.1\n1000,0\n2000,0.2\n4000,0.4\n"
                      "8000,0.3\n10000,-0.2\n12500,-0.8\n16000,-1.9\n20000,-3.4\n");
  testing::writeBytes("right.csv",
                      "# frequency level\n31.5,-2.6\n63,-1.3\n125,-0.4\n250,0.1\n500,0.2\n1000,0\n2000,-0.4\n"
                      "4000,-1.1\n8000,-0.6\n10000,0.8\n12500,1.6\n16000,0.4\n20000,-1.2\n");
  ASSERT_EQ(testing::runBinary({"import", "left.csv", "-o", "left.dat", "--title", "Amplifier A, left"}).status, 0);
  ASSERT_EQ(testing::runBinary({"import", "right.csv", "-o", "right.dat", "--title", "Amplifier A, right"}).status, 0);
  ASSERT_EQ(testing::runBinary({"chart", "left.dat", "right.dat", "-o", "overlay.png"}).status, 0);
  std::ifstream drawn("overlay.png", std::ios::binary);
  const auto today = pngPicture(std::string(std::istreambuf_iterator<char>(drawn), {}));
  const auto readme = pngPicture(sourceFile("doc/chart-overlay.png"));
  ASSERT_TRUE(today && readme);
  ASSERT_EQ(readme->width, today->width);
  ASSERT_EQ(readme->height, today->height);
  EXPECT_TRUE(readme->rgb == today->rgb) << "doc/chart-overlay.png differs from what mirto chart draws";
}

}  // namespace
}  // namespace mirto
